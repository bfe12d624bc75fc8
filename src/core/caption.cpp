#include "core/caption.h"

#include <algorithm>
#include <cmath>

#include "core/constants.h"
#include "core/path_name.h"

namespace tavrelle {

std::string_view caption_mode_code(CaptionMode mode) {
    switch (mode) {
        case CaptionMode::file_name:
            return "file_name";
        case CaptionMode::base_name_only:
            return "base_name_only";
        case CaptionMode::taken_time:
            return "taken_time";
        case CaptionMode::file_name_and_taken_time:
            return "file_name_and_taken_time";
        case CaptionMode::none:
            break;
    }
    return "none";
}

CaptionMode caption_mode_from_code(std::string_view code) {
    if (code == "file_name") return CaptionMode::file_name;
    if (code == "base_name_only") return CaptionMode::base_name_only;
    if (code == "taken_time") return CaptionMode::taken_time;
    if (code == "file_name_and_taken_time") return CaptionMode::file_name_and_taken_time;
    return CaptionMode::none;
}

SlotFrames split_slot(const RectDefinition& slot, const CaptionSetting& caption) {
    if (caption.mode == CaptionMode::none) return {slot, std::nullopt};
    RectDefinition picture = slot;
    picture.h = slot.h - caption.height_mm;
    RectDefinition band = slot;
    // The band starts where the picture ends: a slot with y 10 and h 50 and a 5 mm caption gives a
    // picture of h 45 and a band at y 55.
    band.y = picture.y + picture.h;
    band.h = caption.height_mm;
    return {picture, band};
}

std::string caption_text(std::string_view path, CaptionMode mode,
                         const std::optional<TakenTime>& taken) {
    const std::string_view name = last_component(path);
    switch (mode) {
        case CaptionMode::file_name:
            return std::string(name);
        case CaptionMode::base_name_only:
            return std::string(name.substr(0, name.size() - name_suffix(name).size()));
        case CaptionMode::taken_time:
            return taken ? format_taken_time(*taken) : std::string();
        case CaptionMode::file_name_and_taken_time:
            return taken ? std::string(name) + '\n' + format_taken_time(*taken) : std::string(name);
        case CaptionMode::none:
            break;
    }
    return {};
}

double caption_height_for_lines(int lines, double size_pt) {
    if (lines <= 0) return 0;
    return lines * CAPTION_LEADING * size_pt * MM_PER_POINT;
}

int caption_lines_fitting(double height_mm, double size_pt) {
    const double em = size_pt * MM_PER_POINT;
    if (!(std::isfinite(height_mm) && std::isfinite(em) && em > 0 && height_mm > 0)) return 0;
    // Heights typed to a tenth of a millimetre land a hair off the rule's products.
    const double lines = std::floor(height_mm * (1.0 + 1e-9) / (CAPTION_LEADING * em));
    return lines >= 1e6 ? 1'000'000 : static_cast<int>(lines);
}

CaptionFaults caption_faults(const std::vector<RectDefinition>& slots,
                             const CaptionSetting& caption) {
    CaptionFaults faults;
    if (caption.mode == CaptionMode::none) return faults;
    const auto positive = [](double value) { return std::isfinite(value) && value > 0; };
    faults.size_out_of_range =
        !(caption.size_pt >= MIN_CAPTION_SIZE_PT && caption.size_pt <= MAX_CAPTION_SIZE_PT);
    faults.height_not_positive = !positive(caption.height_mm);
    faults.height_fills_slot =
        !faults.height_not_positive &&
        std::any_of(slots.begin(), slots.end(),
                    [&](const RectDefinition& slot) { return !positive(slot.h - caption.height_mm); });
    return faults;
}

bool is_usable_with_caption(const std::vector<RectDefinition>& slots,
                            const CaptionSetting& caption) {
    return !caption_faults(slots, caption).any();
}

}  // namespace tavrelle
