#pragma once

// Plug-ins of our own: parts of this program built as libraries of their own (the PDF reader, the
// built-in document's script engine) and loaded when first needed, so that starting the program
// waits for none of them nor for the libraries they bring (Poppler, Qt Qml).

#include <QtGlobal>

namespace tavrelle {

// The address of `function` in the module `name` (a library named like a CMake target), loaded
// on the first call with every symbol resolved: from the program's own folder, else from where
// the build put it. Null when the module or the function is not there. Any thread.
QFunctionPointer program_module_function(const char* name, const char* function);

}  // namespace tavrelle
