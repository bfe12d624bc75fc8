#pragma once

// How far a decoded picture is from a reference: the mean difference of the red, green and blue
// values (0-255) over every pixel, the reference first scaled to the picture's size, both laid
// on white.

#include <Magick++.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <string>

namespace tavrelle::test {

inline QImage on_white(const QImage& image, QSize size) {
    QImage result(size, QImage::Format_RGB32);
    result.fill(Qt::white);
    QPainter painter(&result);
    // QImage's smooth scale averages when it shrinks; a painter's only interpolates.
    painter.drawImage(0, 0,
                      image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                          .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return result;
}

inline double mean_difference(const QImage& picture, const QImage& reference) {
    if (picture.isNull() || reference.isNull()) return 255;
    const QImage a = on_white(picture, picture.size());
    const QImage b = on_white(reference, picture.size());
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// What ImageMagick decodes of a file, turned by its orientation, in sRGB (its own rules).
inline QImage magick_pixels(const std::string& path) {
    Magick::InitializeMagick(nullptr);
    Magick::Image image;
    image.quiet(true);
    image.read(path);
    image.autoOrient();
    image.colorSpace(MagickCore::sRGBColorspace);
    QImage result(static_cast<int>(image.columns()), static_cast<int>(image.rows()),
                  QImage::Format_RGBA8888);
    image.write(0, 0, image.columns(), image.rows(), "RGBA", MagickCore::CharPixel, result.bits());
    return result;
}

}  // namespace tavrelle::test
