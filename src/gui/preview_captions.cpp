/*
 * Draws the caption bands of the preview and works out the picture frames and line count that go
 * with them. picture_frames and draw_caption_bands both divide a slot with split_slot, so frame
 * and band fit together. Drawing turns slot lengths into scene positions through the paper's
 * scale, takes one measure for the font size from CaptionFonts, and shortens each line to its
 * band. caption_lines_needed stands apart: it counts wrapped lines at a fixed size and does not
 * use the scale.
 */
#include "gui/preview_captions.h"

#include <QBrush>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QPen>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "core/constants.h"
#include "core/image_list.h"
#include "gui/widget_style.h"

namespace tavrelle {
namespace {

constexpr double CAPTION_INSET = 4.0;  // the caption keeps clear of the band's sides
// Sizes come and go as the canvas is resized; a bound keeps the measures from piling up.
constexpr std::size_t MAX_REMEMBERED_SIZES = 32;

bool finite(double a, double b, double c, double d) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

}  // namespace

// Clearing the full store ends the references handed out before, so a reference holds only until a
// later call for a new size clears it. Sizes below 1 are raised because QFont needs a pixel size
// above 0.
TextMeasure& CaptionFonts::at_pixel_size(int pixels) {
    pixels = std::max(pixels, 1);
    if (const auto found = measures_.find(pixels); found != measures_.end()) return found->second;
    if (measures_.size() >= MAX_REMEMBERED_SIZES) measures_.clear();
    QFont font = default_font(8);
    font.setPixelSize(pixels);
    return measures_.try_emplace(pixels, font).first->second;
}

std::vector<RectDefinition> picture_frames(const std::vector<RectDefinition>& slot_list,
                                           const CaptionSetting& caption) {
    if (caption.mode == CaptionMode::none) return slot_list;
    std::vector<RectDefinition> frames;
    frames.reserve(slot_list.size());
    for (const RectDefinition& slot : slot_list)
        frames.push_back(split_slot(slot, caption).picture);
    return frames;
}

int caption_pixel_size(double size_pt, double scale) {
    const double pixels = size_pt * MM_PER_POINT * scale;
    // NaN, infinity and sizes under one pixel become 1, and the cap at a million keeps the rounded
    // value within int: 8.4 gives 8, 0.3 gives 1.
    if (!std::isfinite(pixels) || pixels < 1.0) return 1;
    return static_cast<int>(std::lround(std::min(pixels, 1.0e6)));
}

// Adds up the widths of single characters until the next would pass the room left by the ellipsis.
// With width 100, an ellipsis of 10 and six characters of 20 each, the room is 90, so four
// characters (80) and the ellipsis remain. The result is empty when even the ellipsis does not
// fit.
QString elide_to_width(const QString& text, double width, TextMeasure& measure) {
    if (measure.width(text) <= width) return text;
    const QString ellipsis = QStringLiteral("…");
    const double room = width - measure.width(ellipsis);
    if (!(room >= 0)) return {};
    double used = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        // A surrogate pair is taken as one step, so the cut does not fall between its halves.
        const qsizetype length =
            text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate()
                ? 2
                : 1;
        const double w = measure.width(QStringView(text).mid(end, length));
        if (used + w > room) break;
        used += w;
        end += length;
    }
    return text.left(end) + ellipsis;
}

int caption_lines_needed(const std::vector<RectDefinition>& slot_list,
                         const std::vector<std::string>& images, const CaptionSetting& caption) {
    if (caption.mode == CaptionMode::none || slot_list.empty()) return 0;
    // Measured at a size of its own and the width scaled to it: wrapping scales with the size.
    constexpr double REFERENCE_PIXELS = 100;
    const double em_mm = caption.size_pt * MM_PER_POINT;
    if (!(std::isfinite(em_mm) && em_mm > 0)) return 0;
    QFont font;  // the document's default font: the application's
    font.setPixelSize(static_cast<int>(REFERENCE_PIXELS));
    const QFontMetricsF metrics(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const auto lines_of = [&](const QString& line, double width) {
        if (metrics.horizontalAdvance(line) <= width) return 1;
        QTextLayout layout(line, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine each = layout.createLine(); each.isValid(); each = layout.createLine())
            each.setLineWidth(width);
        layout.endLayout();
        return std::max(1, layout.lineCount());
    };
    const TakenTime any_time{2000, 12, 31, 23, 59, 0};
    // This floor holds without images too: two lines for name and time, else one.
    int most = caption.mode == CaptionMode::file_name_and_taken_time ? 2 : 1;
    for (std::size_t i = 0; i < images.size(); ++i) {
        // Image i is measured against slot i modulo the slot count: with 4 slots, image 5 uses
        // slot 1. A slot 50 mm wide with an em of 5 mm holds 10 ems, so its width here is 1000.
        const double width = slot_list[i % slot_list.size()].w / em_mm * REFERENCE_PIXELS;
        if (!(std::isfinite(width) && width > 0)) continue;
        int lines = 0;
        for (const QString& line :
             QString::fromStdString(caption_text(images[i], caption.mode, any_time)).split(u'\n'))
            lines += lines_of(line, width);
        most = std::max(most, lines);
    }
    return most;
}

void draw_caption_bands(QGraphicsScene& scene, const PaperGeometry& paper,
                        const std::vector<RectDefinition>& slot_list,
                        const std::vector<std::string>& images, const CaptionSetting& caption,
                        CaptionFonts& fonts, const TakenTimeOf& taken_time) {
    if (caption.mode == CaptionMode::none) return;
    const QPen filled_pen(QColor(0x80, 0x9f, 0xff)), empty_pen(QColor(0xbb, 0xbb, 0xbb));
    const QBrush band_brush(QColor(0xfa, 0xfa, 0xfa));
    const QColor text_colour(0x33, 0x33, 0x33);
    TextMeasure& measure = fonts.at_pixel_size(caption_pixel_size(caption.size_pt, paper.scale));

    for (std::size_t i = 0; i < slot_list.size(); ++i) {
        const std::optional<RectDefinition> band = split_slot(slot_list[i], caption).caption;
        if (!band) continue;
        const double x1 = paper.left + band->x * paper.scale;
        const double y1 = paper.top + band->y * paper.scale;
        const double x2 = x1 + band->w * paper.scale;
        const double y2 = y1 + band->h * paper.scale;
        if (!finite(x1, y1, x2, y2)) continue;
        const bool filled = i < images.size();
        scene.addRect(QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized(),
                      filled ? filled_pen : empty_pen, band_brush);
        if (!filled) continue;

        std::optional<TakenTime> taken;
        // taken_time may be an empty function; caption_text then gets no time.
        if (shows_taken_time(caption.mode) && taken_time) taken = taken_time(images[i]);
        QStringList lines;
        for (const QString& line :
             QString::fromStdString(caption_text(images[i], caption.mode, taken)).split(u'\n')) {
            // The inset comes off the whole width, not each side: a band 100 wide leaves 96 for
            // the text.
            const QString shown =
                elide_to_width(QString::fromStdString(shown_name(line.toStdString())),
                               std::abs(x2 - x1) - CAPTION_INSET, measure);
            if (!shown.isEmpty()) lines << shown;
        }
        if (lines.isEmpty()) continue;
        auto* label = new PreviewLabel(lines, measure, text_colour);
        const QRectF box = label->boundingRect();
        label->setPos((x1 + x2 - box.width()) / 2.0, (y1 + y2 - box.height()) / 2.0);
        // The scene takes ownership of the label here.
        scene.addItem(label);
    }
}

}  // namespace tavrelle
