#pragma once

// Texts of failures that the connector, the window and the COM backend each write when a host
// misbehaves; they stand here once so that the user reads them alike whoever noticed.

#include <string>
#include <string_view>

namespace tavrelle::host {

// A member that answered with no object where the object model promises one.
inline std::string no_object_text(std::string_view member) {
    return std::string(member) + ": オブジェクトが返されませんでした。";
}

// A page's Bounds that are not four finite numbers.
inline constexpr std::string_view BOUNDS_NOT_FOUR_NUMBERS_TEXT =
    "Bounds: 4つの数値ではありません。";

}  // namespace tavrelle::host
