#include "gui/preview_scene.h"

#include <QApplication>
#include <QBrush>
#include <QFont>
#include <QFontMetricsF>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QPen>
#include <QStringList>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "gui/image_list.h"

namespace tavrelle {
namespace {

constexpr double PAPER_PADDING = 15.0;
constexpr double TWO_LINE_LABEL_HEIGHT = 20.0;
constexpr double LABEL_WRAP_INSET = 4.0;
constexpr double NOTICE_OFFSET = 10.0;

bool all_finite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

void add_box(QGraphicsScene& scene, double x1, double y1, double x2, double y2, const QPen& pen,
             const QBrush& brush) {
    if (!all_finite({x1, y1, x2, y2})) return;
    // Corners may come in either order when the canvas is smaller than the paper padding.
    scene.addRect(QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized(), pen, brush);
}

// A text item whose bounding box is centred on (cx, cy).
void add_centred_text(QGraphicsScene& scene, const QString& text, const QFont& font,
                      const QColor& colour, double cx, double cy) {
    if (!all_finite({cx, cy})) return;
    auto* item = scene.addSimpleText(text, font);
    item->setBrush(colour);
    const QRectF box = item->boundingRect();
    item->setPos(cx - box.width() / 2.0, cy - box.height() / 2.0);
}

// Breaks each line of text that is wider than width at a space, or inside a word that alone is too
// wide; a width of zero or less means no wrapping.
QString wrap_text(const QString& text, const QFont& font, const QFontMetricsF& metrics,
                  double width) {
    if (!(width > 0.0)) return text;
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        if (metrics.horizontalAdvance(paragraph) <= width) {
            lines.push_back(paragraph);
            continue;
        }
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            QString piece = paragraph.mid(line.textStart(), line.textLength());
            while (piece.endsWith(QLatin1Char(' '))) piece.chop(1);
            lines.push_back(piece);
        }
        layout.endLayout();
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

PaperGeometry paper_geometry(double canvas_w, double canvas_h, double page_w, double page_h) {
    const double scale =
        std::min((canvas_w - 2 * PAPER_PADDING) / page_w, (canvas_h - 2 * PAPER_PADDING) / page_h);
    const double left = (canvas_w - page_w * scale) / 2.0;
    const double top = (canvas_h - page_h * scale) / 2.0;
    return {scale, left, top, left + page_w * scale, top + page_h * scale};
}

void draw_paper(QGraphicsScene& scene, const PaperGeometry& paper) {
    add_box(scene, paper.left, paper.top, paper.right, paper.bottom, QPen(Qt::black),
            QBrush(Qt::white));
}

void draw_margin_outline(QGraphicsScene& scene, const PaperGeometry& paper,
                         const std::array<double, 4>& margins) {
    QPen pen{QColor(0xdd, 0xdd, 0xdd)};
    pen.setDashPattern({2.0, 2.0});
    const auto [top, bottom, left, right] = margins;
    add_box(scene, paper.left + left * paper.scale, paper.top + top * paper.scale,
            paper.right - right * paper.scale, paper.bottom - bottom * paper.scale, pen,
            Qt::NoBrush);
}

void draw_slots(QGraphicsScene& scene, const PaperGeometry& paper,
                const std::vector<RectDefinition>& slot_list,
                const std::vector<std::string>& images) {
    const QFont two_line_font(QStringLiteral("Arial"), 8);
    const QFont one_line_font(QStringLiteral("Arial"), 7);
    const QFontMetricsF two_line_metrics(two_line_font);
    const QFontMetricsF one_line_metrics(one_line_font);
    const QPen filled_pen(Qt::blue), empty_pen(QColor(0x99, 0x99, 0x99));
    const QBrush filled_brush(QColor(0xd0, 0xe0, 0xff)), empty_brush(QColor(0xee, 0xee, 0xee));
    const QColor label_colour(0x33, 0x33, 0x33);
    const QString empty_name = QStringLiteral("(空き)");

    for (std::size_t i = 0; i < slot_list.size(); ++i) {
        const RectDefinition& slot = slot_list[i];
        const double x1 = paper.left + slot.x * paper.scale;
        const double y1 = paper.top + slot.y * paper.scale;
        const double x2 = x1 + slot.w * paper.scale;
        const double y2 = y1 + slot.h * paper.scale;
        const bool filled = i < images.size();
        add_box(scene, x1, y1, x2, y2, filled ? filled_pen : empty_pen,
                filled ? filled_brush : empty_brush);

        const QString number = QLatin1Char('#') + QString::number(i + 1);
        const bool two_lines = y2 - y1 > TWO_LINE_LABEL_HEIGHT;
        QString label = number;
        if (two_lines) {
            const QString name =
                filled ? QString::fromStdString(std::string(base_name(images[i]))) : empty_name;
            label += QLatin1Char('\n') + name;
        }
        const QFont& font = two_lines ? two_line_font : one_line_font;
        const QFontMetricsF& metrics = two_lines ? two_line_metrics : one_line_metrics;
        add_centred_text(scene, wrap_text(label, font, metrics, x2 - x1 - LABEL_WRAP_INSET), font,
                         label_colour, (x1 + x2) / 2.0, (y1 + y2) / 2.0);
    }
}

std::size_t notice_page_count(std::size_t slot_count, std::size_t image_count) {
    if (slot_count == 0 || image_count <= slot_count) return 0;
    return (image_count + slot_count - 1) / slot_count;
}

void draw_page_notice(QGraphicsScene& scene, double canvas_w, double canvas_h, std::size_t pages) {
    QFont font = QApplication::font();
    font.setPointSize(10);
    font.setBold(true);
    add_centred_text(
        scene,
        QStringLiteral("ℹ️ %1ページにわたって自動生成されます").arg(pages),
        font, Qt::blue, canvas_w / 2.0, canvas_h - NOTICE_OFFSET);
}

}  // namespace tavrelle
