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

}  // namespace tavrelle
