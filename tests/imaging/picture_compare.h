#pragma once

// How far a decoded picture is from a reference: the mean difference of the red, green and blue
// values (0-255) over every pixel, the reference first scaled to the picture's size, both laid
// on white. And the references: ImageMagick's decode of a file, its CMYK through Little CMS.

#include <Magick++.h>
#include <lcms2.h>

#include <QFile>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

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

// The press profile that the readers convert untagged CMYK through, as the source tree has it.
inline QByteArray press_profile() {
    QFile file(QStringLiteral(TAVRELLE_PRESS_PROFILE));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// `count` CMYK pixels (8 bits, 0 no ink) through `profile` to sRGB as Little CMS renders them
// (perceptual), RGBA8888 with opaque alpha.
inline std::vector<std::uint8_t> cmyk_through_profile(const std::uint8_t* cmyk, std::size_t count,
                                                      const QByteArray& profile) {
    std::vector<std::uint8_t> rgba(count * 4, 255);
    cmsHPROFILE source = cmsOpenProfileFromMem(profile.constData(),
                                               static_cast<cmsUInt32Number>(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = source ? cmsCreateTransform(source, TYPE_CMYK_8, srgb, TYPE_RGBA_8,
                                                          INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE)
                                     : nullptr;
    if (transform) {
        cmsDoTransform(transform, cmyk, rgba.data(), static_cast<cmsUInt32Number>(count));
        cmsDeleteTransform(transform);
    }
    cmsCloseProfile(srgb);
    if (source) cmsCloseProfile(source);
    return rgba;
}

// What ImageMagick decodes of a file, turned by its orientation, in sRGB: ImageMagick's own rules,
// but CMYK through the file's profile or, without one, the press profile, by Little CMS.
inline QImage magick_pixels(const std::string& path) {
    Magick::InitializeMagick(nullptr);
    Magick::Image image;
    image.quiet(true);
    image.read(path);
    image.autoOrient();
    if (image.colorSpace() == MagickCore::CMYKColorspace) {
        const Magick::Blob icc = image.profile("ICC");
        const QByteArray profile =
            icc.length() > 0 ? QByteArray(static_cast<const char*>(icc.data()),
                                          static_cast<qsizetype>(icc.length()))
                             : press_profile();
        std::vector<std::uint8_t> cmyk(image.columns() * image.rows() * 4);
        image.write(0, 0, image.columns(), image.rows(), "CMYK", MagickCore::CharPixel,
                    cmyk.data());
        const std::vector<std::uint8_t> rgba =
            cmyk_through_profile(cmyk.data(), image.columns() * image.rows(), profile);
        QImage result(static_cast<int>(image.columns()), static_cast<int>(image.rows()),
                      QImage::Format_RGBA8888);
        std::copy(rgba.begin(), rgba.end(), result.bits());
        return result;
    }
    image.colorSpace(MagickCore::sRGBColorspace);
    QImage result(static_cast<int>(image.columns()), static_cast<int>(image.rows()),
                  QImage::Format_RGBA8888);
    image.write(0, 0, image.columns(), image.rows(), "RGBA", MagickCore::CharPixel, result.bits());
    return result;
}

}  // namespace tavrelle::test
