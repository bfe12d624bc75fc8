#pragma once

// Captions under the pictures: the setting, how a slot is shared between the picture and its
// caption, and the caption's text. Standard C++ only (no ICU), so that the connector and the COM
// backend's cross build can use it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/layout_calculator.h"
#include "core/taken_time.h"

namespace tavrelle {

// What the caption under each picture says.
enum class CaptionMode {
    none,                      // no caption: the slot is the picture frame, as without the feature
    file_name,                 // the file name, suffix included
    base_name_only,            // the file name without its suffix
    taken_time,                // when the photo was taken, "yyyy/MM/dd HH:mm"
    file_name_and_taken_time,  // the file name, and below it when the photo was taken
};

// Whether the mode's caption shows when the photo was taken.
constexpr bool shows_taken_time(CaptionMode mode) {
    return mode == CaptionMode::taken_time || mode == CaptionMode::file_name_and_taken_time;
}

inline constexpr double DEFAULT_CAPTION_HEIGHT_MM = 5.0;
inline constexpr double DEFAULT_CAPTION_SIZE_PT = 8.0;
// The point sizes the host accepts for text.
inline constexpr double MIN_CAPTION_SIZE_PT = 0.1;
inline constexpr double MAX_CAPTION_SIZE_PT = 1296.0;

// The line spacing of a caption as a multiple of its size: the host's automatic leading.
inline constexpr double CAPTION_LEADING = 1.2;

// The band height in mm that `lines` lines of a caption need at size_pt, each line
// CAPTION_LEADING em (size_pt) tall: room for a Japanese face's glyphs whole, descenders too.
// 0 for no lines.
double caption_height_for_lines(int lines, double size_pt);

// How many whole lines of a caption at size_pt fit a band height_mm tall, by the rule of
// caption_height_for_lines (a rounding error's worth of height counts as enough); 0 when not even
// one does or either is no positive number.
int caption_lines_fitting(double height_mm, double size_pt);

struct CaptionSetting {
    CaptionMode mode = CaptionMode::none;
    double height_mm = DEFAULT_CAPTION_HEIGHT_MM;  // the caption band at the bottom of each slot
    double size_pt = DEFAULT_CAPTION_SIZE_PT;      // the caption's point size
};

// The mode's code for a setting held as text ("none", "file_name", "base_name_only",
// "taken_time", "file_name_and_taken_time"), and back;
// any other text is none, as an unknown fit mode is "center".
std::string_view caption_mode_code(CaptionMode mode);
CaptionMode caption_mode_from_code(std::string_view code);

// The frames one slot holds: the picture above, the caption band below it (none without a
// caption). Both keep the slot's r and c; nothing is checked (see is_usable_with_caption).
struct SlotFrames {
    RectDefinition picture;
    std::optional<RectDefinition> caption;
};
SlotFrames split_slot(const RectDefinition& slot, const CaptionSetting& caption);

// The caption of the image at `path` (UTF-8, native separators): its last path component, or
// that without the suffix (from the last dot on, unless that dot is the name's first or last
// character), or `taken` as format_taken_time writes it, or the name and the time on two lines
// (joined by "\n"; the name alone without a time); empty for CaptionMode::none and for the time
// alone without one. `taken` is read only by the modes that show it.
std::string caption_text(std::string_view path, CaptionMode mode,
                         const std::optional<TakenTime>& taken = std::nullopt);

// Whether the caption leaves every slot a picture frame: always with CaptionMode::none;
// otherwise the caption height is finite and above 0, the size lies from MIN_CAPTION_SIZE_PT to
// MAX_CAPTION_SIZE_PT, and every slot's picture height (its height less the caption height) is
// finite and above 0. A layout that fails this is unusable, like one that fails the usable-layout
// rule.
bool is_usable_with_caption(const std::vector<RectDefinition>& slots,
                            const CaptionSetting& caption);

// Why is_usable_with_caption refuses a caption, field by field; all false when it does not.
struct CaptionFaults {
    bool height_not_positive = false;  // the height is not finite and above 0
    bool height_fills_slot = false;    // some slot is no taller than the band
    bool size_out_of_range = false;    // the size lies outside MIN/MAX_CAPTION_SIZE_PT
    bool any() const { return height_not_positive || height_fills_slot || size_out_of_range; }
};
CaptionFaults caption_faults(const std::vector<RectDefinition>& slots,
                             const CaptionSetting& caption);

}  // namespace tavrelle
