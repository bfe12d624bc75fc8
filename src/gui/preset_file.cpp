/*
 * Turns a preset into JSON and back, refusing a file that does not hold a usable one. Tables of
 * keys and member pointers drive both directions, so writing and reading stay in step. Reading
 * goes from the outside in: JSON syntax, format and version, each setting's presence and kind, and
 * last the bounds that compare settings with one another. The first failure throws PresetError
 * through refuse, so the caller gets a complete preset or none.
 */
#include "gui/preset_file.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/caption.h"
#include "core/constants.h"

namespace tavrelle {
namespace {

const QString FORMAT_KEY = QStringLiteral("format");
// Reading compares this text exactly, so a change to it would turn away the files already saved.
const QString FORMAT = QStringLiteral("InDesign Tavrelle preset");
const QString VERSION_KEY = QStringLiteral("version");
const QString TURN_KEY = QStringLiteral("turn_to_frame");

// A row added here is written and also demanded on reading, so files saved before it would be
// refused for lacking the key.
struct NumberKey {
    const char* key;
    double Preset::*member;
    bool positive;  // must be above 0
};
const NumberKey NUMBER_KEYS[] = {
    {"page_width_mm", &Preset::page_w_mm, true},
    {"page_height_mm", &Preset::page_h_mm, true},
    {"margin_top_mm", &Preset::margin_top, false},
    {"margin_bottom_mm", &Preset::margin_bottom, false},
    {"margin_left_mm", &Preset::margin_left, false},
    {"margin_right_mm", &Preset::margin_right, false},
    {"gap_mm", &Preset::padding_mm, false},
    {"caption_height_mm", &Preset::caption_height_mm, false},
    {"caption_size_pt", &Preset::caption_size_pt, false},
};

struct TextKey {
    const char* key;
    QString Preset::*member;
    QStringList allowed;  // empty: any text
};
// A function, so that the texts are made once the program runs.
const std::vector<TextKey>& text_keys() {
    static const std::vector<TextKey> keys = {
        {"rows", &Preset::row_config_str, {}},
        {"height_mode",
         &Preset::height_mode,
         {QStringLiteral("auto"), QStringLiteral("uniform"), QStringLiteral("manual")}},
        {"row_ratios", &Preset::manual_ratio_str, {}},
        {"fit_mode",
         &Preset::fit_mode,
         {QStringLiteral("fill"), QStringLiteral("center"), QStringLiteral("actual_size"),
          QStringLiteral("content_aware")}},
        {"caption", &Preset::caption_mode,
         [] {
             // Made from the modes themselves, so the texts accepted are the ones
             // caption_mode_code gives; a mode left out of this list is refused on reading.
             QStringList codes;
             for (const CaptionMode mode :
                  {CaptionMode::none, CaptionMode::file_name, CaptionMode::base_name_only,
                   CaptionMode::taken_time, CaptionMode::file_name_and_taken_time}) {
                 codes << QString::fromUtf8(caption_mode_code(mode));
             }
             return codes;
         }()},
    };
    return keys;
}

// Does not return, so the checks below go straight on to use the value they have tested.
[[noreturn]] void refuse(const QString& text) {
    throw PresetError(text.toStdString());
}

// A length as the window shows one.
QString mm_text(double value) {
    return QString::number(value, 'f', 1);
}

// A length that may not be longer than a side of the preset's page.
struct SideBound {
    const char* key;
    double Preset::*member;
    double Preset::*side;
    const char* side_name;
};
const SideBound SIDE_BOUNDS[] = {
    {"margin_top_mm", &Preset::margin_top, &Preset::page_h_mm, "高さ"},
    {"margin_bottom_mm", &Preset::margin_bottom, &Preset::page_h_mm, "高さ"},
    {"margin_left_mm", &Preset::margin_left, &Preset::page_w_mm, "幅"},
    {"margin_right_mm", &Preset::margin_right, &Preset::page_w_mm, "幅"},
    {"caption_height_mm", &Preset::caption_height_mm, &Preset::page_h_mm, "高さ"},
};

// Refuses what the host would not take, or what lays out nothing on any page it makes.
void check_bounds(const Preset& preset) {
    for (const auto& [key, member] : {std::pair{"page_width_mm", &Preset::page_w_mm},
                                      std::pair{"page_height_mm", &Preset::page_h_mm}}) {
        if (preset.*member > MAX_PAGE_SIDE_MM) {
            refuse(QStringLiteral(
                       "「%1」の値 (%2 mm) は、InDesignのページの上限 %3 mm を超えています。")
                       .arg(QString::fromLatin1(key), QString::number(preset.*member),
                            mm_text(MAX_PAGE_SIDE_MM)));
        }
    }
    const auto over = [](const char* key, double value, const QString& side_name, double side) {
        refuse(
            QStringLiteral("「%1」の値 (%2 mm) が、ページの%3 (%4 mm) を超えています。")
                .arg(QString::fromLatin1(key), QString::number(value), side_name, mm_text(side)));
    };
    for (const SideBound& bound : SIDE_BOUNDS) {
        // The length counts without its sign, so negative margins pass within the same limit: on a
        // side of 210 mm, -210 and 210 pass and -211 is refused.
        if (std::abs(preset.*bound.member) > preset.*bound.side)
            over(bound.key, preset.*bound.member, QString::fromUtf8(bound.side_name),
                 preset.*bound.side);
    }
    // The one gap is held against the longer side: on 210 × 297 mm a gap of 250 passes although it
    // is wider than the page.
    const double longer = std::max(preset.page_w_mm, preset.page_h_mm);
    if (std::abs(preset.padding_mm) > longer)
        over("gap_mm", preset.padding_mm, QStringLiteral("長辺"), longer);
    if (!(preset.caption_size_pt >= MIN_CAPTION_SIZE_PT &&
          preset.caption_size_pt <= MAX_CAPTION_SIZE_PT)) {
        refuse(QStringLiteral("「caption_size_pt」の値 (%1 pt) は %2〜%3 pt でなければなりません。")
                   .arg(QString::number(preset.caption_size_pt),
                        QString::number(MIN_CAPTION_SIZE_PT),
                        QString::number(MAX_CAPTION_SIZE_PT)));
    }
}

}  // namespace

QByteArray preset_to_json(const Preset& preset) {
    QJsonObject object;
    object.insert(FORMAT_KEY, FORMAT);
    object.insert(VERSION_KEY, PRESET_VERSION);
    for (const NumberKey& key : NUMBER_KEYS) {
        // To a millionth of the unit: what converting the host's units leaves past that
        // (210.00000000000003 for an A4 width) is noise, not a size anyone chose.
        const double value = preset.*key.member;
        const double rounded = std::round(value * 1e6) / 1e6;
        // Multiplying can overflow: 1e303 times 1e6 is infinite, and then the value goes in
        // unrounded.
        object.insert(QLatin1String(key.key), std::isfinite(rounded) ? rounded : value);
    }
    for (const TextKey& key : text_keys()) {
        object.insert(QLatin1String(key.key), preset.*key.member);
    }
    object.insert(TURN_KEY, preset.turn_to_frame);
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

Preset preset_from_json(const QByteArray& bytes) {
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    const QString not_ours = QStringLiteral("InDesign Tavrelle の設定ファイルではありません。");
    if (parse.error != QJsonParseError::NoError || !document.isObject()) refuse(not_ours);
    const QJsonObject object = document.object();
    // toString gives an empty text for a missing key or another type, so this one comparison
    // covers those too.
    if (object.value(FORMAT_KEY).toString() != FORMAT) refuse(not_ours);
    const QJsonValue version = object.value(VERSION_KEY);
    // 0, 1.5 and a version written as a string are refused as not ours, while 2 gets past here to
    // the message about a later version. Both checks come before the settings, so that a later
    // file is not blamed for a missing key.
    if (!version.isDouble() || version.toDouble() < 1 ||
        version.toDouble() != std::floor(version.toDouble())) {
        refuse(not_ours);
    }
    if (version.toDouble() > PRESET_VERSION) {
        refuse(QStringLiteral("この設定ファイルは新しい版のものです (版 %1)。")
                   .arg(version.toDouble()));
    }

    const auto missing = [&](const QString& name) {
        refuse(QStringLiteral("設定ファイルに「%1」がありません。").arg(name));
    };
    Preset preset;
    for (const NumberKey& key : NUMBER_KEYS) {
        const QJsonValue value = object.value(QLatin1String(key.key));
        const QString name = QString::fromLatin1(key.key);
        if (value.isUndefined()) missing(name);
        // A JSON null is present, not undefined, so it is refused here as no number.
        if (!value.isDouble() || !std::isfinite(value.toDouble())) {
            refuse(QStringLiteral("「%1」の値が数値ではありません。").arg(name));
        }
        if (key.positive && !(value.toDouble() > 0)) {
            refuse(QStringLiteral("「%1」の値は 0 より大きい数値でなければなりません。").arg(name));
        }
        preset.*key.member = value.toDouble();
    }
    for (const TextKey& key : text_keys()) {
        const QJsonValue value = object.value(QLatin1String(key.key));
        const QString name = QString::fromLatin1(key.key);
        if (value.isUndefined()) missing(name);
        if (!value.isString())
            refuse(QStringLiteral("「%1」の値が文字列ではありません。").arg(name));
        // The match is exact, including case. Rows and ratios have an empty list, so any string is
        // taken for them.
        if (!key.allowed.isEmpty() && !key.allowed.contains(value.toString())) {
            // Both texts go in with one arg call, so a %1 inside the file's own value is not taken
            // for a place to fill.
            refuse(QStringLiteral("「%1」の値「%2」は使えません。").arg(name, value.toString()));
        }
        preset.*key.member = value.toString();
    }
    const QJsonValue turn = object.value(TURN_KEY);
    if (!turn.isUndefined() && !turn.isBool()) {
        refuse(QStringLiteral("「%1」の値は true か false でなければなりません。").arg(TURN_KEY));
    }
    preset.turn_to_frame = turn.toBool(false);
    // Needs the whole preset filled in, since it sets margins, gap and caption height against the
    // page sides.
    check_bounds(preset);
    return preset;
}

QString preset_page_notice(const Preset& preset, double page_w_mm, double page_h_mm) {
    const QString saved_w = mm_text(preset.page_w_mm), saved_h = mm_text(preset.page_h_mm);
    const QString now_w = mm_text(page_w_mm), now_h = mm_text(page_h_mm);
    // The rounded texts are compared, not the numbers: 210.04 and 210.0 both read 210.0 and give
    // no notice, while 210.06 reads 210.1 and does. 210 × 297 against 297 × 210 gives one too.
    if (saved_w == now_w && saved_h == now_h) return {};
    return QStringLiteral(
               "この設定は %1 × %2 mm のページで保存されました。現在のページ (%3 × %4 mm) "
               "に配置します。")
        .arg(saved_w, saved_h, now_w, now_h);
}

}  // namespace tavrelle
