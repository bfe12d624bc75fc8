#include <gtest/gtest.h>

#include "core/layout_calculator.h"

namespace tavrelle {
namespace {

TEST(LayoutCalculator, WorkedExample) {
    const auto slots = calculate_grid_layout(210, 297, {15, 15, 15, 15}, 3, "5, 2", "auto", "1, 2");
    ASSERT_EQ(slots.size(), 7u);
    EXPECT_DOUBLE_EQ(slots[6].x, 106.5);
}

}  // namespace
}  // namespace tavrelle
