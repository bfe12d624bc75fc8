/*
 * Finds where an image's detail lies by averaging pixel positions weighted by Sobel gradient
 * strength. The image is first reduced to a small greyscale copy, which bounds the cost.
 */
#include "imaging/image_detail.h"

#include <cmath>
#include <vector>

namespace tavrelle::imaging {

std::pair<double, double> detail_centre(const QImage& image) {
    if (image.isNull()) return {0.5, 0.5};
    QImage grey = image;
    if (grey.width() > DETAIL_ANALYSIS_SIDE || grey.height() > DETAIL_ANALYSIS_SIDE)
        grey = grey.scaled(DETAIL_ANALYSIS_SIDE, DETAIL_ANALYSIS_SIDE, Qt::KeepAspectRatio,
                           Qt::SmoothTransformation);
    grey = grey.convertToFormat(QImage::Format_Grayscale8);
    const int w = grey.width(), h = grey.height();
    // Scaling can flatten a long strip: 1000x20 becomes 64x1, which has no inner pixels, so it
    // gets the centre.
    if (w < 3 || h < 3) return {0.5, 0.5};

    const auto at = [&grey](int x, int y) { return static_cast<double>(grey.constScanLine(y)[x]); };
    double total = 0, sum_x = 0, sum_y = 0;
    // Sobel magnitude on the inner pixels; the border has no full neighbourhood.
    for (int y = 1; y < h - 1; ++y) {
        for (int x = 1; x < w - 1; ++x) {
            const double gx = (at(x + 1, y - 1) + 2 * at(x + 1, y) + at(x + 1, y + 1)) -
                              (at(x - 1, y - 1) + 2 * at(x - 1, y) + at(x - 1, y + 1));
            const double gy = (at(x - 1, y + 1) + 2 * at(x, y + 1) + at(x + 1, y + 1)) -
                              (at(x - 1, y - 1) + 2 * at(x, y - 1) + at(x + 1, y - 1));
            const double energy = std::hypot(gx, gy);
            total += energy;
            // Half a pixel is added to weigh pixel centres: in a 3x3 image the single inner pixel
            // gives 1.5 / 3 = 0.5.
            sum_x += energy * (x + 0.5);
            sum_y += energy * (y + 0.5);
        }
    }
    // A flat image has no energy, and dividing by it would give NaN.
    if (total <= 0) return {0.5, 0.5};
    return {sum_x / total / w, sum_y / total / h};
}

}  // namespace tavrelle::imaging
