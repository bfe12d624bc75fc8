// Makes the document window the built-in application's presenter (BuiltinApplication::present)
// before main() runs. This file is an INTERFACE source of tavrelle_builtin_ui, compiled into every
// program that links the target, since a static library's unreferenced object files are left out.

#include "automation/builtin/builtin_application.h"
#include "automation/builtin/ui/document_window.h"

namespace {

[[maybe_unused]] const bool installed = [] {
    tavrelle::host::BuiltinApplication::set_presenter(&tavrelle::host::show_document_window);
    return true;
}();

}  // namespace
