#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

// Presets: the settings of sections 2 to 6 and the page size, kept in a small JSON file of ours
// so that a job's settings can be taken up again; the page size is only reported (the page is the
// document's). Qt Core only.
namespace tavrelle {

// Every setting a preset holds, numbers as numbers and the others as the texts the window keeps.
struct Preset {
    double page_w_mm = 0, page_h_mm = 0;
    double margin_top = 0, margin_bottom = 0, margin_left = 0, margin_right = 0, padding_mm = 0;
    QString row_config_str, height_mode, manual_ratio_str, fit_mode, caption_mode;
    double caption_height_mm = 0, caption_size_pt = 0;
    // "向きを合わせて回転"; a file without it (written before the option) holds it off.
    bool turn_to_frame = false;
};

// A preset file that is refused; what() is the text shown to the user (UTF-8).
struct PresetError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr int PRESET_VERSION = 1;

// The file's bytes: an object naming our format and PRESET_VERSION, and one key per setting.
QByteArray preset_to_json(const Preset& preset);

// The preset a file holds. Throws PresetError when the bytes are no JSON object of our format,
// come from a later version, lack a setting, or hold one of the wrong kind: a number that is not a
// JSON number (or not finite), a text that is not a string, a page side not above 0, or a mode that
// the window has no button for, or a turn that is not true or false; or a value beyond what the
// host takes: a page side over MAX_PAGE_SIDE_MM, a margin, gap or caption height longer than its
// side of the preset's page, a caption size outside MIN/MAX_CAPTION_SIZE_PT. Keys it does not know
// are ignored.
Preset preset_from_json(const QByteArray& bytes);

// The page belongs to the document, so a preset is laid out on the page in use: what to tell the
// user when the preset was saved for a page of another size (as the window shows sizes, to 0.1
// mm), else the empty text.
QString preset_page_notice(const Preset& preset, double page_w_mm, double page_h_mm);

}  // namespace tavrelle
