#pragma once

// The parts of a path's name that the image list and the captions read. Header-only standard C++,
// so that a layer without ICU (the captions, the COM tests' cross build) uses the same rules.

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace tavrelle {

// '/' everywhere, and the system's own separator where it has another ('\' on Windows).
template <class Char>
constexpr bool is_path_separator(Char c) {
    return c == Char('/') || c == Char(std::filesystem::path::preferred_separator);
}

// The last component of a path: what follows its last separator, or the whole path.
template <class Char>
std::basic_string_view<Char> last_component(std::basic_string_view<Char> path) {
    for (std::size_t i = path.size(); i > 0; --i) {
        if (is_path_separator(path[i - 1])) return path.substr(i);
    }
    return path;
}

// The suffix of an entry name: from its last dot on, unless that dot is the first or the last
// character of the name; empty when there is none.
template <class Char>
std::basic_string_view<Char> name_suffix(std::basic_string_view<Char> name) {
    const std::size_t dot = name.rfind(Char('.'));
    if (dot == name.npos || dot == 0 || dot + 1 == name.size()) return {};
    return name.substr(dot);
}

}  // namespace tavrelle
