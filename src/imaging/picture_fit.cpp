/*
 * Scales a picture by one factor for both axes, centres it on the frame and intersects the two for
 * the part that shows. In the content-aware mode covering_offset then shifts each axis, which
 * relies on the covering scale chosen before it. Sizes that cannot be used end early with an empty
 * fit.
 */
#include "imaging/picture_fit.h"

#include <algorithm>
#include <cmath>

namespace tavrelle::imaging {

double covering_offset(double low, double high, double size, double fraction) {
    const double wanted = (low + high) / 2 - fraction * size;
    // Frame 0 to 100, size 200, fraction 0.9: wanted is 50 - 180 = -130, held at 100 - 200 = -100
    // so that no gap opens at the high end.
    return std::clamp(wanted, high - size, low);
}

PictureFit fit_picture(QSizeF natural_pt, const QRectF& frame, double units_per_pt, FitMode mode,
                       std::pair<double, double> detail) {
    const double natural_w = natural_pt.width(), natural_h = natural_pt.height();
    const double frame_w = frame.width(), frame_h = frame.height();
    // Written so that NaN fails as well.
    if (!(natural_w > 0 && natural_h > 0 && frame_w > 0 && frame_h > 0)) return {};
    if (!std::isfinite(natural_w * natural_h * frame_w * frame_h)) return {};

    double w = 0, h = 0;
    if (mode == FitMode::actual_size) {
        if (!(units_per_pt > 0 && std::isfinite(units_per_pt))) return {};
        w = natural_w * units_per_pt;
        h = natural_h * units_per_pt;
    } else {
        const double across = frame_w / natural_w, down = frame_h / natural_h;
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
    return {picture, picture.intersected(frame)};
}

}  // namespace tavrelle::imaging
