/*
 * Converts a page layout in millimetres into scene items in canvas pixels. paper_geometry comes
 * first, because the paper, margin and slot steps place their items by its scale and corners; the
 * page notice is placed by the canvas size alone. Items stack in the order they are added, so the
 * paper has to be drawn before the margins and slots or it would cover them.
 */
#include "gui/preview_scene.h"

#include <QBrush>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPen>
#include <algorithm>
#include <cmath>

#include "core/image_list.h"
#include "core/placement_plan.h"
#include "gui/widget_style.h"

namespace tavrelle {
namespace {

constexpr double PAPER_PADDING = 15.0;
constexpr double TWO_LINE_LABEL_HEIGHT = 20.0;
constexpr double LABEL_WRAP_INSET = 4.0;
constexpr double NOTICE_OFFSET = 10.0;

bool all_finite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

QGraphicsRectItem* add_box(QGraphicsScene& scene, double x1, double y1, double x2, double y2,
                           const QPen& pen, const QBrush& brush) {
    // A 0 by 0 page, for example, gives an infinite scale and NaN corners. The null result tells
    // draw_slots that there is no box to hand on.
    if (!all_finite({x1, y1, x2, y2})) return nullptr;
    // Corners may come in either order when the canvas is smaller than the paper padding.
    return scene.addRect(QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized(), pen, brush);
}

// A label whose bounding box is centred on (cx, cy).
PreviewLabel* add_centred_text(QGraphicsScene& scene, const QStringList& lines,
                               TextMeasure& measure, const QColor& colour, double cx, double cy) {
    if (!all_finite({cx, cy})) return nullptr;
    auto* label = new PreviewLabel(lines, measure, colour);
    const QRectF box = label->boundingRect();
    label->setPos(cx - box.width() / 2.0, cy - box.height() / 2.0);
    // From here on the scene owns the label; the returned pointer is only for further changes
    // while the label stays there.
    scene.addItem(label);
    return label;
}

}  // namespace

PaperGeometry paper_geometry(double canvas_w, double canvas_h, double page_w, double page_h) {
    // The tighter direction decides. A 430 x 330 canvas and a 200 x 300 page give min(400 / 200,
    // 300 / 300) = 1, so left is 115 and top is 15. A canvas side under 30 px makes the scale
    // negative, which swaps the corners.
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
    // Right and bottom margins run inwards from their edges, hence the subtraction.
    add_box(scene, paper.left + left * paper.scale, paper.top + top * paper.scale,
            paper.right - right * paper.scale, paper.bottom - bottom * paper.scale, pen,
            Qt::NoBrush);
}

PreviewFonts::PreviewFonts()
    : two_line_label(family_font(QStringLiteral("Arial"), 8)),
      one_line_label(family_font(QStringLiteral("Arial"), 7)),
      notice(default_font(10, true)) {}

void draw_slots(QGraphicsScene& scene, const PaperGeometry& paper,
                const std::vector<RectDefinition>& slot_list,
                const std::vector<std::string>& images, PreviewFonts& fonts,
                const SlotPictures& pictures, std::string_view folder) {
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
        // Slot i takes image i, so only the first page is previewed: with 4 slots and 6 images,
        // the last two are not drawn.
        const bool filled = i < images.size();
        QGraphicsRectItem* box = add_box(scene, x1, y1, x2, y2, filled ? filled_pen : empty_pen,
                                         filled ? filled_brush : empty_brush);

        // A 12 mm slot at scale 1.5 is 18 px high and shows its number alone. A negative height
        // also ends up here as one line.
        const bool two_lines = y2 - y1 > TWO_LINE_LABEL_HEIGHT;
        QString label = QLatin1Char('#') + QString::number(i + 1);
        if (two_lines) {
            label += QLatin1Char('\n');
            label += filled ? QString::fromStdString(shown_name(name_below(images[i], folder)))
                            : empty_name;
        }
        TextMeasure& measure = two_lines ? fonts.two_line_label : fonts.one_line_label;
        // The inset leaves 2 px free on each side of the centred text. In a slot 4 px wide or less
        // the wrap width is not positive, so the label stays unwrapped.
        PreviewLabel* text =
            add_centred_text(scene, measure.wrap(label, x2 - x1 - LABEL_WRAP_INSET), measure,
                             label_colour, (x1 + x2) / 2.0, (y1 + y2) / 2.0);
        // The whole slot holds the picture.
        if (filled && pictures && box && text) pictures(i, *box, *text, box->rect());
    }
}

// Doubles as a flag: 8 images in 4 slots return 2, while 4 images fit one page and return 0.
std::size_t notice_page_count(std::size_t slot_count, std::size_t image_count) {
    if (slot_count == 0) return 0;
    const std::size_t pages = page_count(image_count, slot_count);
    return pages > 1 ? pages : 0;
}

void draw_page_notice(QGraphicsScene& scene, double canvas_w, double canvas_h, std::size_t pages,
                      PreviewFonts& fonts) {
    // On a canvas 330 px high the centre is at y = 320, inside the 15 px strip kept free below the
    // paper.
    add_centred_text(
        scene,
        {QStringLiteral("ℹ️ %1ページにわたって自動生成されます").arg(pages)},
        fonts.notice, Qt::blue, canvas_w / 2.0, canvas_h - NOTICE_OFFSET);
}

}  // namespace tavrelle
