#pragma once

// Text for the console of a windowed program (the command line's host check). Windows only; this
// header needs no Windows header.

#include <string_view>

namespace tavrelle {

// Writes utf8 to the program's standard output when it goes to a file or a pipe, else to the
// console of the program that started this one (a windowed program has none of its own); false
// when there is neither.
bool write_to_console(std::string_view utf8);

}  // namespace tavrelle
