#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/layout_calculator.h"
#include "gui/preview_label.h"

class QGraphicsRectItem;
class QRectF;
class QGraphicsScene;

// The drawing steps of the layout preview, each adding items to a scene whose coordinates are the
// canvas's pixels. None of them fails or draws an item whose geometry is not finite.
namespace tavrelle {

// Where one page lands on a canvas: pixels per millimetre and the paper's corners.
struct PaperGeometry {
    double scale, left, top, right, bottom;
};

// The three text styles of the preview, with what they have measured so far. Make it once the
// application exists and keep it for the window's life.
struct PreviewFonts {
    PreviewFonts();
    TextMeasure two_line_label;  // "Arial" 8
    TextMeasure one_line_label;  // "Arial" 7
    TextMeasure notice;          // bold 10 of the default family
};

// A canvas narrower or lower than this gets no drawing.
inline constexpr int SMALLEST_CANVAS_SIDE = 10;

// The page scaled to fit the canvas less 15 px on each side, centred.
PaperGeometry paper_geometry(double canvas_w, double canvas_h, double page_w, double page_h);

void draw_paper(QGraphicsScene& scene, const PaperGeometry& paper);

// The dashed outline of the margin area; margins are top, bottom, left, right in millimetres.
void draw_margin_outline(QGraphicsScene& scene, const PaperGeometry& paper,
                         const std::array<double, 4>& margins);

// What draws the picture of image i (from 0) into its slot's box, under the slot's label, fitted
// into picture_rect: the part of the slot that holds the picture, in canvas pixels.
using SlotPictures = std::function<void(std::size_t image, QGraphicsRectItem& box,
                                        PreviewLabel& label, const QRectF& picture_rect)>;

// Every slot as a box with its number and the name of the image that fills it (the part of its
// path below folder, name_below), or "(空き)"; each filled slot is then handed to pictures when
// there are any.
void draw_slots(QGraphicsScene& scene, const PaperGeometry& paper,
                const std::vector<RectDefinition>& slot_list,
                const std::vector<std::string>& images, PreviewFonts& fonts,
                const SlotPictures& pictures = {}, std::string_view folder = {});

// The number of pages the images need, or 0 when no notice is due (no slots, or one page
// enough).
std::size_t notice_page_count(std::size_t slot_count, std::size_t image_count);

// The notice of how many pages the run makes, centred 10 px above the canvas's bottom edge.
void draw_page_notice(QGraphicsScene& scene, double canvas_w, double canvas_h, std::size_t pages,
                      PreviewFonts& fonts);

}  // namespace tavrelle
