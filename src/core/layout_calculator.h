#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tavrelle {

// One frame slot of a page, in millimetres from the page's top-left corner (y grows downwards).
// r is the row's index among all rows of the row text, rows without slots included; c the slot's
// index within its row.
struct RectDefinition {
    double x, y, w, h;
    int r, c;
};

// The seven inputs of the layout engine, as one snapshot of the window's settings.
struct LayoutSettings {
    double page_w, page_h;
    std::array<double, 4> margins;  // top, bottom, left, right
    double padding;
    std::string row_config_str, height_mode, manual_ratio_str;
};

// A row count above this, or rows adding up to more, give no usable layout.
constexpr std::size_t MAX_SLOTS_PER_PAGE = 10000;

// The slots of one page, row by row and left to right. Never fails on text: unusable row pieces are
// skipped, unreadable ratios fall back to equal heights, and settings without room, rows or a
// convertible count give the empty list. Slot values are returned as computed, unchecked.
std::vector<RectDefinition> calculate_grid_layout(double page_w, double page_h,
                                                  const std::array<double, 4>& margins,
                                                  double padding, std::string_view row_config_str,
                                                  std::string_view height_mode,
                                                  std::string_view manual_ratio_str);

std::vector<RectDefinition> calculate_grid_layout(const LayoutSettings& settings);

// Why the settings give no usable layout (is_usable_layout), named by the field to mend; the
// first reason found, in the order below, or none when the layout is usable.
enum class LayoutFault {
    none,
    rows_full_width_comma,  // no row was read, and the text holds the full-width comma "，"
    rows_no_count,          // no row was read: no piece is a count
    rows_zero_count,        // the rows hold no slot: every count is 0
    rows_not_a_digit,       // a count holds a digit without a decimal value (①, ²)
    rows_too_many,          // more than MAX_SLOTS_PER_PAGE slots
    margins_too_wide,       // the left and right margins leave no width
    margins_too_tall,       // the top and bottom margins leave no height
    gap_too_tall,           // the gaps between the rows leave them no height
    gap_too_wide,           // the gaps in a row leave its slots no width
    ratios_not_positive,    // a manual ratio gives a row no height (0, negative, inf or nan)
};
LayoutFault layout_fault(const LayoutSettings& settings);

}  // namespace tavrelle
