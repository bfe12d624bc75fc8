/*
 * Works out a picture's rectangle in its frame and draws pictures turned by quarter turns.
 * fit_picture first settles whether to turn, then scales, centres, and for content_aware shifts
 * the result along each axis with covering_offset. Its rectangle already has the turned
 * proportions, which is the form draw_turned_image expects.
 */
#include "imaging/picture_fit.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tavrelle::imaging {

// For a frame 0 to 100, size 200 and fraction 0.9, the wanted start is 50 - 180 = -130, clamped to
// -100 so that no gap opens at the far edge. A size below high - low would reverse the clamp's
// bounds, which std::clamp does not allow.
double covering_offset(double low, double high, double size, double fraction) {
    const double wanted = (low + high) / 2 - fraction * size;
    return std::clamp(wanted, high - size, low);
}

namespace {

// 1 for landscape, -1 for portrait, 0 for square or no area. The host's fit script applies the
// same rule with the same tolerance (indesign_connector.cpp).
int orientation_of(QSizeF size) {
    const double w = size.width(), h = size.height();
    if (!(w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h))) return 0;
    if (w > h * 1.000001) return 1;
    if (h > w * 1.000001) return -1;
    return 0;
}

}  // namespace

bool turns_to_frame(QSizeF picture, QSizeF frame) {
    // The product is negative only for 1 and -1; a square side gives 0.
    return orientation_of(picture) * orientation_of(frame) < 0;
}

std::pair<double, double> turned_point(std::pair<double, double> point, int quarters) {
    // The double modulo brings negative turns into 0 to 3, so -1 becomes 3. One turn takes (0.2,
    // 0.3) to (0.7, 0.2).
    for (int turn = 0; turn < ((quarters % 4) + 4) % 4; ++turn)
        point = {1.0 - point.second, point.first};
    return point;
}

void draw_turned_image(QPainter& painter, const QRectF& shown, const QImage& image, int quarters) {
    const int turns = ((quarters % 4) + 4) % 4;
    if (turns == 0) {
        painter.drawImage(shown, image);
        return;
    }
    const bool sideways = turns % 2 == 1;
    // The rectangle is drawn in rotated axes, so an odd turn needs the sides exchanged to fill
    // `shown`.
    const double w = sideways ? shown.height() : shown.width();
    const double h = sideways ? shown.width() : shown.height();
    painter.save();
    painter.translate(shown.center());
    painter.rotate(90.0 * turns);  // clockwise on a y-down device
    painter.drawImage(QRectF(-w / 2, -h / 2, w, h), image);
    painter.restore();
}

PictureFit fit_picture(QSizeF natural_pt, const QRectF& frame, double units_per_pt, FitMode mode,
                       std::pair<double, double> detail, bool turn_to_frame) {
    const bool turned = turn_to_frame && turns_to_frame(natural_pt, frame.size());
    // Size and detail point must turn together, or the crop would aim at the wrong spot.
    if (turned) {
        natural_pt.transpose();
        detail = turned_point(detail, 1);
    }
    const double natural_w = natural_pt.width(), natural_h = natural_pt.height();
    const double frame_w = frame.width(), frame_h = frame.height();
    // Written so that NaN fails as well.
    if (!(natural_w > 0 && natural_h > 0 && frame_w > 0 && frame_h > 0)) return {};
    // Infinite sides pass the test above but make this product infinite.
    if (!std::isfinite(natural_w * natural_h * frame_w * frame_h)) return {};

    double w = 0, h = 0;
    if (mode == FitMode::actual_size) {
        if (!(units_per_pt > 0 && std::isfinite(units_per_pt))) return {};
        w = natural_w * units_per_pt;
        h = natural_h * units_per_pt;
    } else {
        const double across = frame_w / natural_w, down = frame_h / natural_h;
        // A 200 by 100 picture in a 100 by 100 frame gets scale 0.5 for center and 1 for fill.
        const double scale =
            mode == FitMode::center ? std::min(across, down) : std::max(across, down);
        w = natural_w * scale;
        h = natural_h * scale;
    }
    QRectF picture(frame.center().x() - w / 2, frame.center().y() - h / 2, w, h);
    if (mode == FitMode::content_aware) {
        picture.moveLeft(covering_offset(frame.left(), frame.right(), w, detail.first));
        picture.moveTop(covering_offset(frame.top(), frame.bottom(), h, detail.second));
    }
    return {picture, picture.intersected(frame), turned};
}

}  // namespace tavrelle::imaging
