#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "core/layout_calculator.h"

class QGraphicsScene;

// The drawing steps of the layout preview, each adding items to a scene whose coordinates are the
// canvas's pixels. None of them fails or draws an item whose geometry is not finite.
namespace tavrelle {

// Where one page lands on a canvas: pixels per millimetre and the paper's corners.
struct PaperGeometry {
    double scale, left, top, right, bottom;
};

// A canvas narrower or lower than this gets no drawing.
inline constexpr int SMALLEST_CANVAS_SIDE = 10;

// The page scaled to fit the canvas less 15 px on each side, centred.
PaperGeometry paper_geometry(double canvas_w, double canvas_h, double page_w, double page_h);

void draw_paper(QGraphicsScene& scene, const PaperGeometry& paper);

// The dashed outline of the margin area; margins are top, bottom, left, right in millimetres.
void draw_margin_outline(QGraphicsScene& scene, const PaperGeometry& paper,
                         const std::array<double, 4>& margins);

// Every slot as a box with its number and the name of the image that fills it, or "(空き)".
void draw_slots(QGraphicsScene& scene, const PaperGeometry& paper,
                const std::vector<RectDefinition>& slot_list,
                const std::vector<std::string>& images);

// The number of pages the images need, or 0 when no notice is due (no slots, or one page
// enough).
std::size_t notice_page_count(std::size_t slot_count, std::size_t image_count);

// The notice of how many pages the run makes, centred 10 px above the canvas's bottom edge.
void draw_page_notice(QGraphicsScene& scene, double canvas_w, double canvas_h, std::size_t pages);

}  // namespace tavrelle
