#pragma once

#include <QString>
#include <map>
#include <string>
#include <vector>

#include "core/caption.h"
#include "core/layout_calculator.h"
#include "gui/preview_label.h"
#include "gui/preview_scene.h"

class QGraphicsScene;

// The captions of the layout preview: under each slot's picture frame, the band that the caption's
// text frame takes on the page, with the caption of the image that lands there.
namespace tavrelle {

// The caption's text style at each pixel size a redraw asks for, with what it has measured so far.
// Keep one for the window's life.
class CaptionFonts {
  public:
    // The default family at pixels pixels (at least 1).
    TextMeasure& at_pixel_size(int pixels);

  private:
    std::map<int, TextMeasure> measures_;
};

// The picture frame of each slot: the slot less its caption band (split_slot); the slots as they
// are without a caption.
std::vector<RectDefinition> picture_frames(const std::vector<RectDefinition>& slot_list,
                                           const CaptionSetting& caption);

// The caption's type size in canvas pixels: size_pt as it prints on the page (MM_PER_POINT
// each), at the paper's scale, rounded to a whole pixel and at least 1.
int caption_pixel_size(double size_pt, double scale);

// text as it fits in width: whole when it does, else cut after its last whole character (a
// surrogate pair stays together) that leaves room for a trailing "…"; empty when not even "…"
// fits.
QString elide_to_width(const QString& text, double width, TextMeasure& measure);

// The most lines that a caption of images takes in its slot's band (image i in slot i modulo the
// slots), wrapped at the band's width in the document's default font as the built-in document
// wraps it, at word boundaries or inside a word wider than the band. A caption that shows when
// the photo was taken counts that line, known or not; at least the lines the mode shows without
// any image. 0 without a caption or without slots.
int caption_lines_needed(const std::vector<RectDefinition>& slot_list,
                         const std::vector<std::string>& images, const CaptionSetting& caption);

// For every slot, its caption band: a light box with a thin outline (blue where an image lands,
// grey where none does) and the caption of image i, centred, each of its lines elided to the
// band. A caption that shows when the photo was taken asks taken_time (none: without the time).
// Nothing without a caption.
void draw_caption_bands(QGraphicsScene& scene, const PaperGeometry& paper,
                        const std::vector<RectDefinition>& slot_list,
                        const std::vector<std::string>& images, const CaptionSetting& caption,
                        CaptionFonts& fonts, const TakenTimeOf& taken_time = {});

}  // namespace tavrelle
