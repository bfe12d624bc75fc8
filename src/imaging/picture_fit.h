#pragma once

// Where a picture lies in its frame after a fit, worked out once for every place that shows one:
// the built-in document's content-aware crop and the preview's thumbnails.

#include <QRectF>
#include <QSizeF>

class QImage;
class QPainter;

#include <utility>

namespace tavrelle::imaging {

// The four ways a placed picture is fitted to its frame.
enum class FitMode {
    fill,           // scaled proportionally until it covers the frame, centred, cropped
    center,         // scaled proportionally until it fits inside the frame, centred
    actual_size,    // 100 % of its natural size, centred, cropped
    content_aware,  // scaled as for fill, the crop placed on the picture's most detailed area
};

// Where a picture of `size` goes along one axis of a frame [low, high] so that the point at
// `fraction` of it lies as near the frame's middle as the frame allows while it still covers it.
// Expects size >= high - low (a picture that covers the frame).
double covering_offset(double low, double high, double size, double fraction);

struct PictureFit {
    QRectF picture;       // where the whole, unclipped picture lies, in the frame's units
    QRectF clip;          // the part of the frame it shows in: picture ∩ frame
    bool turned = false;  // turned a quarter clockwise: picture is the turned picture's place
    bool empty() const { return clip.isEmpty(); }
};

// Whether a picture of this shown size is turned to a frame of this size by "向きを合わせて回転":
// one is landscape and the other portrait. A square picture or frame (the sides within a
// millionth of each other) is never turned; neither is anything without an area.
bool turns_to_frame(QSizeF picture, QSizeF frame);

// A point given as fractions of a picture's width and height, after the picture was turned by
// `quarters` quarter turns clockwise (any integer; negative turns are anticlockwise).
std::pair<double, double> turned_point(std::pair<double, double> point, int quarters);

// Draws image over `shown`, turned by `quarters` quarter turns clockwise: shown is where the
// turned picture lies (for an odd number of turns, its width is the image's height).
void draw_turned_image(QPainter& painter, const QRectF& shown, const QImage& image, int quarters);

// The fit of a picture whose natural size is natural_pt (points) in frame, whose units are
// units_per_pt to the point (only actual_size needs them). detail is the picture's detail
// centre as fractions of its width and height (imaging/file_detail.h), used by content_aware
// only. Nothing shows (empty()) when the picture or the frame has no area or a size is not a
// number, as the host leaves such content unscaled. With turn_to_frame, a picture that
// turns_to_frame is turned a quarter clockwise before it is fitted (turned in the result).
PictureFit fit_picture(QSizeF natural_pt, const QRectF& frame, double units_per_pt, FitMode mode,
                       std::pair<double, double> detail = {0.5, 0.5}, bool turn_to_frame = false);

}  // namespace tavrelle::imaging
