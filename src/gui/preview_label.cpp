/*
 * Measures, wraps and paints short texts, caching the costly parts. TextMeasure holds the caches
 * for one font: widths are sums of single character advances, and wrapping and label sizes both
 * rest on those sums. PreviewLabel takes its font, line height, widths and prepared lines from a
 * measure when constructed and keeps no reference to it, so the measure may be destroyed while
 * labels live on.
 */
#include "gui/preview_label.h"

#include <QPainter>
#include <algorithm>
#include <vector>

namespace tavrelle {
namespace {

// Advances are remembered per character; a bound keeps a long session from growing without end.
constexpr qsizetype MAX_REMEMBERED_ADVANCES = 4096;
constexpr qsizetype MAX_REMEMBERED_LINES = 8192;
// How far a label's band reaches beyond its lines, in pixels.
constexpr double BAND_PADDING_X = 2.0;
constexpr double BAND_PADDING_Y = 1.0;

// One character (a surrogate pair counts as one) and where it stands in its text.
struct Unit {
    // Position and length count UTF-16 code units of the text, not characters.
    qsizetype start, length;
    double width;
};

}  // namespace

TextMeasure::TextMeasure(const QFont& font) : font_(font), metrics_(font) {}

// The character is measured alone, so kerning between neighbours never enters a width. A full
// cache is emptied as a whole, which costs new measuring but changes no result.
double TextMeasure::advance(QStringView character) {
    const QString key = character.toString();
    const auto found = advances_.constFind(key);
    if (found != advances_.constEnd()) return *found;
    if (advances_.size() >= MAX_REMEMBERED_ADVANCES) advances_.clear();
    const double value = metrics_.horizontalAdvance(key);
    advances_.insert(key, value);
    return value;
}

double TextMeasure::width(QStringView text) {
    double total = 0;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate without its partner counts as a character of its own, so the loop moves on
        // even in malformed text.
        const qsizetype length =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2
                                                                                             : 1;
        total += advance(text.mid(i, length));
        i += length;
    }
    return total;
}

// Takes each paragraph greedily. With 10 px characters and a limit of 45, "aa bbb" fits four
// units, "aa b", then goes back to the break after the space: the lines are "aa" and "bbb".
QStringList TextMeasure::wrap(const QString& text, double wrap_width) {
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    // The negated test sends NaN this way too.
    if (!(wrap_width > 0)) return paragraphs;
    QStringList lines;
    std::vector<Unit> units;
    for (const QString& paragraph : paragraphs) {
        units.clear();
        double total = 0;
        for (qsizetype i = 0; i < paragraph.size();) {
            const qsizetype length = paragraph[i].isHighSurrogate() && i + 1 < paragraph.size() &&
                                             paragraph[i + 1].isLowSurrogate()
                                         ? 2
                                         : 1;
            const double w = advance(QStringView(paragraph).mid(i, length));
            units.push_back({i, length, w});
            total += w;
            i += length;
        }
        // A paragraph that fits is kept untouched, trailing spaces included; an empty one stays as
        // a blank line.
        if (total <= wrap_width) {
            lines.push_back(paragraph);
            continue;
        }
        const auto is_space = [&](std::size_t u) { return paragraph[units[u].start] == u' '; };
        std::size_t u = 0;
        while (u < units.size()) {
            const std::size_t first = u;
            std::size_t after_space = first;  // a break after the last space seen, if > first
            double used = 0;
            std::size_t end = first;
            // The first unit is taken whatever its width, so each line holds at least one and the
            // outer loop comes to an end.
            while (end < units.size() && (end == first || used + units[end].width <= wrap_width)) {
                used += units[end].width;
                if (is_space(end)) after_space = end + 1;
                ++end;
            }
            std::size_t cut = end;
            // Go back to the last space only if text remains and the break would split a word.
            // When the unit that did not fit is itself a space, the word before it is already
            // complete.
            if (end < units.size() && !is_space(end) && after_space > first) cut = after_space;
            const qsizetype from = units[first].start;
            // Turns the unit index back into an offset in the paragraph; past the last unit that
            // is the paragraph's end.
            const qsizetype to = cut < units.size() ? units[cut].start : paragraph.size();
            QString line = paragraph.mid(from, to - from);
            while (line.endsWith(QLatin1Char(' '))) line.chop(1);
            lines.push_back(line);
            u = cut;
            while (u < units.size() && is_space(u)) ++u;  // a broken line's spaces go with it
        }
    }
    return lines;
}

// Prepared with the same font that the label sets on its painter; painting with another font would
// force a new layout.
QStaticText TextMeasure::laid_out(const QString& line) {
    const auto found = laid_out_.constFind(line);
    if (found != laid_out_.constEnd()) return *found;
    if (laid_out_.size() >= MAX_REMEMBERED_LINES) laid_out_.clear();
    QStaticText text(line);
    text.setTextFormat(Qt::PlainText);
    text.setPerformanceHint(QStaticText::AggressiveCaching);
    text.prepare(QTransform(), font_);
    laid_out_.insert(line, text);
    return text;
}

PreviewLabel::PreviewLabel(const QStringList& lines, TextMeasure& measure, const QColor& colour)
    : lines_(lines), font_(measure.font()), colour_(colour), line_height_(measure.line_height()) {
    double widest = 0;
    for (const QString& line : lines_) {
        widest = std::max(widest, measure.width(line));
        laid_out_.push_back(measure.laid_out(line));
    }
    // The lines' top left corner is the item's origin; without lines the box is empty.
    bounds_ = QRectF(0, 0, widest, line_height_ * static_cast<double>(lines_.size()));
}

void PreviewLabel::set_band(const QColor& colour) {
    // Has to come before band_ changes: boundingRect depends on band_, and the scene must be told
    // while the old bounds still hold.
    prepareGeometryChange();
    band_ = colour;
}

QRectF PreviewLabel::boundingRect() const {
    if (!band_.isValid()) return bounds_;
    // Grows evenly on both sides: lines of 40 by 12 give a box of 44 by 14 starting at (-2, -1).
    return bounds_.adjusted(-BAND_PADDING_X, -BAND_PADDING_Y, BAND_PADDING_X, BAND_PADDING_Y);
}

void PreviewLabel::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    if (band_.isValid()) painter->fillRect(boundingRect(), band_);
    painter->setFont(font_);
    painter->setPen(colour_);
    double top = 0;
    for (const QStaticText& line : laid_out_) {
        // The point given to drawStaticText is the text's top left corner, not its baseline, so
        // the first line starts at 0.
        painter->drawStaticText(QPointF(0, top), line);
        top += line_height_;
    }
}

}  // namespace tavrelle
