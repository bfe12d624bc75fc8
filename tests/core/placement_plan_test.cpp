// Where image k lands, how many pages N images fill, and which layouts can take images at all.

#include "core/placement_plan.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace tavrelle {
namespace {

// Pages count from 1 and slots from 0. With 7 slots, index 6 is the last on page 1 and index 7
// opens page 2 at slot 0 (7 / 7 + 1 = 2, 7 % 7 = 0). With a single slot the page is index + 1.
TEST(PlacementPlan, PageAndSlotOfEachImage) {
    const struct {
        std::size_t index, slot_count, page, slot;
    } cases[] = {
        {0, 7, 1, 0},  {6, 7, 1, 6}, {7, 7, 2, 0}, {8, 7, 2, 1},
        {14, 7, 3, 0}, {0, 1, 1, 0}, {5, 1, 6, 0}, {9999, 10000, 1, 9999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " of " + std::to_string(c.slot_count));
        const SlotPlace place = slot_of(c.index, c.slot_count);
        EXPECT_EQ(place.page, c.page);
        EXPECT_EQ(place.slot, c.slot);
    }
}

TEST(PlacementPlan, PageCountIsThePageOfTheLastImage) {
    // Zero images are checked apart from the loop, because images - 1 would wrap around in an
    // unsigned type.
    EXPECT_EQ(page_count(0, 7), 0u);
    for (const std::size_t slot_count : {1u, 2u, 7u, 100u}) {
        // Runs one image past three full pages, so each change of page is crossed: with 7 slots,
        // image 22 is the first on page 4.
        for (std::size_t images = 1; images <= 3 * slot_count + 1; ++images) {
            SCOPED_TRACE(std::to_string(images) + " into " + std::to_string(slot_count));
            EXPECT_EQ(page_count(images, slot_count), slot_of(images - 1, slot_count).page);
        }
    }
}

// An A4 page in mm whose 15 mm margins leave 180 × 267 for the slots. The initializer is
// positional, so its order must follow the members of LayoutSettings.
LayoutSettings a4(std::string rows, double gap = 3.0, std::string mode = "auto",
                  std::string ratios = "1, 2") {
    return {210.0,           297.0,           {15.0, 15.0, 15.0, 15.0}, gap,
            std::move(rows), std::move(mode), std::move(ratios)};
}

TEST(PlacementPlan, UsableLayoutHasSlotsOfFiniteSizeAboveZero) {
    // The widths follow from the 180 mm between the margins: ten slots with gap 30 need 9 × 30 =
    // 270 mm for gaps alone, while two slots with gap -3 are (180 + 3) / 2 = 91.5 mm wide and
    // overlap.
    const struct {
        const char* what;
        LayoutSettings settings;
        bool usable;
    } cases[] = {
        {"the initial settings", a4("5, 2"), true},
        {"manual 1, 2", a4("5, 2", 3, "manual"), true},
        {"rows with an empty row", a4("3, 0, 2"), true},
        {"overlapping slots of a negative gap", a4("2", -3), true},
        {"no slot", a4("x"), false},
        {"gap 200: slots of negative width", a4("5, 2", 200), false},
        {"ten slots in a row with gap 30", a4("10", 30), false},
        {"ratios 0, 0: rows of height 0", a4("5, 2", 3, "manual", "0, 0"), false},
        {"ratios -1, 2: a negative height", a4("5, 2", 3, "manual", "-1, 2"), false},
        {"ratios 1, -1: sum 0", a4("5, 2", 3, "manual", "1, -1"), false},
        {"ratio inf", a4("5, 2", 3, "manual", "1, inf"), false},
        {"ratio nan", a4("5, 2", 3, "manual", "nan, 1"), false},
        {"auto with a row of 0: a slot-less band of height 0", a4("0, 3"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(is_usable_layout(calculate_grid_layout(c.settings)), c.usable);
    }
}

TEST(PlacementPlan, OneBadSlotMakesTheLayoutUnusable) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const RectDefinition good = {15, 15, 50, 40, 0, 0};
    // Shows that the good slot passes alone, so a rejection below is due to the bad one.
    EXPECT_TRUE(is_usable_layout({good}));
    // NaN compares false with everything, so a test such as w <= 0 alone would let it through.
    const RectDefinition bad[] = {
        {15, 15, 0, 40, 0, 1},   {15, 15, 50, 0, 0, 1},   {15, 15, -1, 40, 0, 1},
        {15, 15, 50, -1, 0, 1},  {inf, 15, 50, 40, 0, 1}, {15, -inf, 50, 40, 0, 1},
        {15, 15, nan, 40, 0, 1}, {15, 15, 50, inf, 0, 1}, {nan, 15, 50, 40, 0, 1},
    };
    for (const RectDefinition& slot : bad) {
        SCOPED_TRACE(std::to_string(slot.x) + " " + std::to_string(slot.y) + " " +
                     std::to_string(slot.w) + " " + std::to_string(slot.h));
        // The bad slot stands between good ones, so looking at only the first or last slot would
        // not find it.
        EXPECT_FALSE(is_usable_layout({good, slot, good}));
    }
}

}  // namespace
}  // namespace tavrelle
