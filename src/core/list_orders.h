#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/taken_time.h"

// The orders of the image list beside code point (sort_code_point in image_list.h), as plain
// functions on the list of UTF-8 paths.
namespace tavrelle {

// A natural order that cannot be had: ICU's collator could not be opened. what() is the text shown
// to the user.
struct OrderError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Sorts with ICU's Japanese collator with numeric ordering: IMG_2 before IMG_10, full-width digits
// as the numbers they are, case and width as tie-breakers after the letters themselves; paths the
// collator finds equal stay in code-point order. Folder by folder like sort_code_point: the folder
// part of the paths first, then the names. Throws OrderError (nothing moved) when the collator
// cannot be opened.
void sort_natural(std::vector<std::string>& paths);

// Sorts by taken_time, the earliest first and across folders, asking it once per path; equal
// times, and the paths without one (after all others), in the order of sort_code_point.
void sort_by_taken_time(std::vector<std::string>& paths, const TakenTimeOf& taken_time);

}  // namespace tavrelle
