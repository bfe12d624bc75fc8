/*
 * Checks the rules for captions: the codes of the modes, the split of a slot into picture and
 * caption band, the text made from a path and a taken time, and whether a setting fits a set of
 * slots. Tables of cases give their name or path to SCOPED_TRACE, so a failure tells which row
 * broke. Values that are merely copied are compared exactly, while sums and differences are mostly
 * allowed a rounding error. The tests share no changing state and can run in any order.
 */
#include "core/caption.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "near.h"

namespace tavrelle {
namespace {

using testing::is_near;
using testing::ROUNDING;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// The defaults repeat those of CaptionSetting, so a case names just the value it is about.
CaptionSetting caption(CaptionMode mode, double height_mm = 5.0, double size_pt = 8.0) {
    return {mode, height_mm, size_pt};
}

TEST(Caption, DefaultsAreNoCaptionFiveMillimetresEightPoints) {
    const CaptionSetting setting;
    EXPECT_EQ(setting.mode, CaptionMode::none);
    EXPECT_EQ(setting.height_mm, 5.0);
    EXPECT_EQ(setting.size_pt, 8.0);
}

// The list of modes is written out by hand, so a new mode has to be added here to be covered.
// Matching is exact: another case or a leading space already makes a code unknown.
TEST(Caption, ModeCodesRoundTripAndUnknownTextIsNone) {
    for (const CaptionMode mode :
         {CaptionMode::none, CaptionMode::file_name, CaptionMode::base_name_only,
          CaptionMode::taken_time, CaptionMode::file_name_and_taken_time}) {
        EXPECT_EQ(caption_mode_from_code(caption_mode_code(mode)), mode);
    }
    // The round trip would still pass if both functions changed a code together; this line pins
    // the text itself.
    EXPECT_EQ(caption_mode_code(CaptionMode::base_name_only), "base_name_only");
    for (const char* other : {"", "File_name", " file_name", "ファイル名"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(caption_mode_from_code(other), CaptionMode::none);
    }
}

// In the first case the slot starts at y 15 and is 40 high. With a caption of 5 the picture runs
// from 15 to 50 and the band from 50 to 55, the slot's bottom edge.
TEST(Caption, SlotSplitsIntoPictureAboveAndCaptionBandBelow) {
    const struct {
        const char* name;
        RectDefinition slot;
        double height_mm;
    } cases[] = {
        {"first slot of an A4 grid", {15, 15, 50, 40, 0, 0}, 5.0},
        {"slot of a later row", {70.25, 148.5, 43.3, 60.1, 3, 2}, 7.5},
        {"caption of a tenth of a millimetre", {0, 0, 10, 10, 1, 0}, 0.1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RectDefinition& slot = c.slot;
        const SlotFrames frames = split_slot(slot, caption(CaptionMode::file_name, c.height_mm));
        // Must be an ASSERT: the band is dereferenced below, and an EXPECT would go on with an
        // empty optional.
        ASSERT_TRUE(frames.caption);
        const RectDefinition& picture = frames.picture;
        const RectDefinition& band = *frames.caption;
        // Both keep the slot's left edge, width, row and column.
        for (const RectDefinition& part : {picture, band}) {
            EXPECT_EQ(part.x, slot.x);
            EXPECT_EQ(part.w, slot.w);
            EXPECT_EQ(part.r, slot.r);
            EXPECT_EQ(part.c, slot.c);
        }
        EXPECT_EQ(picture.y, slot.y);
        // The height comes from a subtraction, which may round: 10 - 0.1 has no exact double. The
        // band's height is the setting itself and is compared exactly.
        EXPECT_TRUE(is_near(picture.h, slot.h - c.height_mm, ROUNDING));
        EXPECT_EQ(band.h, c.height_mm);
        // The band starts where the picture ends and ends at the slot's bottom edge.
        EXPECT_EQ(band.y, picture.y + picture.h);
        EXPECT_TRUE(is_near(band.y + band.h, slot.y + slot.h, ROUNDING));
    }

    // With mode none the height is ignored: 99 is more than the slot's 40, yet the picture keeps
    // the whole slot.
    const RectDefinition slot = {15, 15, 50, 40, 0, 0};
    const SlotFrames plain = split_slot(slot, caption(CaptionMode::none, 99.0));
    EXPECT_FALSE(plain.caption);
    EXPECT_EQ(plain.picture.y, slot.y);
    EXPECT_EQ(plain.picture.h, slot.h);
}

TEST(Caption, TextIsTheFileNameWithOrWithoutItsSuffix) {
    // A backslash separates folders on Windows alone. Elsewhere it is an ordinary character of the
    // name, so the last case expects the whole string there, less its suffix in the base name.
    const bool backslash_separates = std::filesystem::path::preferred_separator == '\\';
    const struct {
        const char* path;
        std::string file_name, base_name;
    } cases[] = {
        {"/photos/img1.jpg", "img1.jpg", "img1"},
        {"/写真/花火_01.JPG", "花火_01.JPG", "花火_01"},
        {"/写真/𠮷野家.tiff", "𠮷野家.tiff", "𠮷野家"},
        {"/photos/a.b.TIF", "a.b.TIF", "a.b"},
        {"/photos/.jpg", ".jpg", ".jpg"},  // a leading dot starts no suffix
        {"/photos/a.", "a.", "a."},        // nor does a trailing one
        {"/photos/noext", "noext", "noext"},
        {"/photo.d/plain", "plain", "plain"},  // a dot in a folder's name is no suffix
        {"img.png", "img.png", "img"},
        {"C:\\写真\\𠮷.jpg", backslash_separates ? "𠮷.jpg" : "C:\\写真\\𠮷.jpg",
         backslash_separates ? "𠮷" : "C:\\写真\\𠮷"},
    };
    // Just the last suffix goes, so a.b.TIF becomes a.b. Mode none gives an empty text for each of
    // these paths.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(caption_text(c.path, CaptionMode::file_name), c.file_name);
        EXPECT_EQ(caption_text(c.path, CaptionMode::base_name_only), c.base_name);
        EXPECT_EQ(caption_text(c.path, CaptionMode::none), "");
    }
}

TEST(Caption, TakenTimeAloneOrBelowTheName) {
    // The 59 seconds show that the time is cut to the minute and not rounded: 09:05:59 stays
    // 09:05. Month, day and hour of one digit also check the padding with zeros.
    const TakenTime taken{2024, 5, 1, 9, 5, 59};
    const struct {
        const char* name;
        CaptionMode mode;
        std::optional<TakenTime> taken;
        std::string text;
    } cases[] = {
        {"time", CaptionMode::taken_time, taken, "2024/05/01 09:05"},
        {"name and time", CaptionMode::file_name_and_taken_time, taken,
         "花火.JPG\n2024/05/01 09:05"},
        {"no time", CaptionMode::taken_time, std::nullopt, ""},
        {"name, no time", CaptionMode::file_name_and_taken_time, std::nullopt, "花火.JPG"},
        {"a name-only mode ignores the time", CaptionMode::file_name, taken, "花火.JPG"},
        {"year 9", CaptionMode::taken_time, TakenTime{9, 12, 31, 23, 0, 0}, "0009/12/31 23:00"},
    };
    // Without a time the combined mode gives the bare name, with no line break left at its end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(caption_text("/写真/花火.JPG", c.mode, c.taken), c.text);
    }
    EXPECT_TRUE(shows_taken_time(CaptionMode::taken_time));
    EXPECT_TRUE(shows_taken_time(CaptionMode::file_name_and_taken_time));
    EXPECT_FALSE(shows_taken_time(CaptionMode::file_name));
}

TEST(Caption, UsableOnlyWhileEverySlotKeepsRoomForItsPicture) {
    // The heights are 40 and 20, and the smaller one decides: a caption of 19.99 leaves 0.01 for
    // the picture, while 20 leaves nothing. The smaller slot comes second, so the case with 30
    // would catch a check that looks at the first slot alone.
    const std::vector<RectDefinition> slots = {{15, 15, 50, 40, 0, 0}, {15, 60, 50, 20, 1, 0}};
    const struct {
        const char* name;
        std::vector<RectDefinition> slots;
        CaptionSetting setting;
        bool usable;
    } cases[] = {
        {"no caption, whatever its height", slots, caption(CaptionMode::none, 500, NaN), true},
        {"defaults", slots, caption(CaptionMode::file_name), true},
        {"just below the lowest slot", slots, caption(CaptionMode::base_name_only, 19.99), true},
        {"as high as the lowest slot", slots, caption(CaptionMode::file_name, 20), false},
        {"higher than the lowest slot", slots, caption(CaptionMode::file_name, 30), false},
        {"height 0", slots, caption(CaptionMode::file_name, 0), false},
        {"negative height", slots, caption(CaptionMode::file_name, -5), false},
        {"height not a number", slots, caption(CaptionMode::file_name, NaN), false},
        {"infinite height", slots, caption(CaptionMode::file_name, INF), false},
        {"size 0", slots, caption(CaptionMode::file_name, 5, 0), false},
        {"size below the host's smallest", slots, caption(CaptionMode::file_name, 5, 0.09), false},
        {"the host's smallest size", slots, caption(CaptionMode::file_name, 5, 0.1), true},
        {"the host's largest size", slots, caption(CaptionMode::file_name, 5, 1296), true},
        {"size above the host's largest", slots, caption(CaptionMode::file_name, 5, 1296.5), false},
        {"size not a number", slots, caption(CaptionMode::file_name, 5, NaN), false},
        {"infinite slot", {{0, 0, 10, INF, 0, 0}}, caption(CaptionMode::file_name), false},
        {"no slots", {}, caption(CaptionMode::file_name), true},
    };
    // Both size limits are included: 0.1 and 1296 pass, 0.09 and 1296.5 do not. An infinite slot
    // is refused although 5 is less than its height. Mode none passes even with a height of 500
    // and a size that is not a number, and an empty list of slots passes with a valid setting.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_usable_with_caption(c.slots, c.setting), c.usable);
    }
}

}  // namespace
}  // namespace tavrelle
