/*
 * Turns rows of 16-bit samples into 8-bit sRGB, through an ICC transform when there is one and by
 * plain formulas otherwise. The constructor settles that choice once through transform_for, and
 * convert follows it for each row. converted_through_profile uses the same converter on a finished
 * QImage by widening its pixels to 16 bits and sending them through row by row. The press profile
 * and its two transforms are made on first need and shared by later converters.
 */
#include "imaging/srgb_converter.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "imaging/profile_transform.h"

namespace tavrelle::imaging {

namespace {

int to_8(std::uint32_t sample) {
    // Adding 32767 rounds to nearest: 128 gives 0 and 129 gives 1. The largest product, 65535 *
    // 255, fits in 32 bits, and a byte widened by 257 comes back unchanged.
    return static_cast<int>((sample * 255 + 32767) / 65535);
}

// Lab (D50, ICC's 16-bit encoding) to sRGB, by the book: Lab to XYZ, Bradford-adapted to sRGB's
// white, then sRGB's curve.
QRgb lab_to_srgb(const std::uint16_t* lab, int alpha) {
    const double l = lab[0] * 100.0 / 65535.0;
    // The neutral value 32896 is 128 * 257, so it gives exactly 0.
    const double a = lab[1] / 257.0 - 128.0, b = lab[2] / 257.0 - 128.0;
    const auto f_inverse = [](double t) {
        // Below 6/29 the Lab curve is a straight line that meets the cube at that point.
        return t > 6.0 / 29.0 ? t * t * t : 3.0 * (6.0 / 29.0) * (6.0 / 29.0) * (t - 4.0 / 29.0);
    };
    const double fy = (l + 16.0) / 116.0;
    // 0.9642 and 0.8249 are the X and Z of D50 white, whose Y is 1. Samples of 65535, 32896, 32896
    // give fy = 1, hence that white, and end as 255 in all three channels.
    const double x = 0.9642 * f_inverse(fy + a / 500.0);
    const double y = f_inverse(fy);
    const double z = 0.8249 * f_inverse(fy - b / 200.0);
    const double linear[3] = {3.1338561 * x - 1.6168667 * y - 0.4906146 * z,
                              -0.9787684 * x + 1.9161415 * y + 0.0334540 * z,
                              0.0719453 * x - 0.2289914 * y + 1.4052427 * z};
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
        // Lab reaches colours outside sRGB; without the clamp they would leave the 0 to 255 range
        // and spill into neighbouring bytes of the pixel.
        const double c = std::clamp(linear[i], 0.0, 1.0);
        const double encoded = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
        rgb[i] = static_cast<int>(std::lround(encoded * 255));
    }
    return qRgba(rgb[0], rgb[1], rgb[2], alpha);
}

// The press profile of CMYK pictures without one of their own (profiles/README.md), from the
// program's resources; empty when they lack it.
const QByteArray& press_profile() {
    static const QByteArray bytes = [] {
        QFile file(QStringLiteral(":/tavrelle/profiles/CGATS001Compat-v2-micro.icc"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return bytes;
}

std::shared_ptr<const ProfileTransform> transform_for(ColourModel model, const QByteArray& icc,
                                                      bool cmyk_inverted) {
    std::shared_ptr<const ProfileTransform> own =
        icc.isEmpty() ? nullptr : ProfileTransform::make(model, icc, cmyk_inverted);
    // A null result is meaningful for grey, RGB and Lab: convert then uses its formulas. CMYK
    // alone goes on to the press profile.
    if (own || model != ColourModel::cmyk) return own;
    // Made once for each way of counting ink; its transforms run on any thread at once.
    static const std::shared_ptr<const ProfileTransform> press[2] = {
        ProfileTransform::make(ColourModel::cmyk, press_profile(), false),
        ProfileTransform::make(ColourModel::cmyk, press_profile(), true)};
    return press[cmyk_inverted ? 1 : 0];
}

}  // namespace

int colour_channels(ColourModel model) {
    switch (model) {
        case ColourModel::grey:
            return 1;
        case ColourModel::cmyk:
            return 4;
        // RGB and Lab both land here.
        default:
            return 3;
    }
}

SrgbConverter::SrgbConverter(ColourModel model, const QByteArray& icc, bool cmyk_inverted)
    : model_(model),
      cmyk_inverted_(cmyk_inverted),
      transform_(transform_for(model, icc, cmyk_inverted)) {}

SrgbConverter::~SrgbConverter() = default;

void SrgbConverter::convert(const std::uint16_t* in, int width, bool alpha, QRgb* out) const {
    const int channels = colour_channels(model_);
    // Callers must pack their rows to this stride, with no further samples after the alpha.
    const int stride = channels + (alpha ? 1 : 0);
    if (transform_) {
        // Little CMS wants the colour samples alone; alpha is put back after.
        thread_local std::vector<std::uint16_t> colours;
        const std::uint16_t* source = in;
        if (alpha) {
            // The buffer is kept per thread, so concurrent calls do not share it and later rows
            // can reuse its memory.
            colours.resize(static_cast<std::size_t>(width) * channels);
            for (int x = 0; x < width; ++x)
                std::copy_n(in + x * stride, channels, colours.begin() + x * channels);
            source = colours.data();
        }
        transform_->apply(source, width, out);
        for (int x = 0; x < width; ++x) {
            const int a = alpha ? to_8(in[x * stride + channels]) : 255;
            // The transform's own top byte is discarded, so opacity comes from the alpha sample or
            // is full.
            out[x] = (out[x] & 0x00FFFFFFu) | (static_cast<QRgb>(a) << 24);
        }
        return;
    }
    for (int x = 0; x < width; ++x) {
        const std::uint16_t* p = in + x * stride;
        const int a = alpha ? to_8(p[channels]) : 255;
        switch (model_) {
            case ColourModel::grey: {
                const int v = to_8(p[0]);
                out[x] = qRgba(v, v, v, a);
                break;
            }
            case ColourModel::cmyk: {
                // Ink without any profile (a build without Little CMS): each ink takes its share
                // of what black leaves.
                std::uint32_t ink[4];
                // Brought to one convention where 65535 is full ink, so inverted data with a
                // sample of 0 becomes 65535.
                for (int i = 0; i < 4; ++i) ink[i] = cmyk_inverted_ ? 65535u - p[i] : p[i];
                const std::uint32_t paper = 65535u - ink[3];
                const auto channel = [&](std::uint32_t c) {
                    // Cyan and black both at 32768 leave 32767 * 32767 / 65535 = 16383, which to_8
                    // turns into 64.
                    return to_8((65535u - c) * static_cast<std::uint64_t>(paper) / 65535u);
                };
                out[x] = qRgba(channel(ink[0]), channel(ink[1]), channel(ink[2]), a);
                break;
            }
            case ColourModel::lab:
                out[x] = lab_to_srgb(p, a);
                break;
            default:
                out[x] = qRgba(to_8(p[0]), to_8(p[1]), to_8(p[2]), a);
                break;
        }
    }
}

QImage converted_through_profile(const QImage& picture, const QByteArray& icc) {
    if (picture.isNull() || icc.isEmpty()) return picture;
    // The profile says which: a grey profile belongs to a grey picture however Qt stored it.
    auto grey_converter = std::make_unique<SrgbConverter>(ColourModel::grey, icc);
    // A grey converter never falls back to the press profile, so a transform here means the file's
    // own profile was accepted as grey. The same holds for the RGB attempt that follows.
    const bool grey = grey_converter->uses_profile();
    const auto converter =
        grey ? std::move(grey_converter) : std::make_unique<SrgbConverter>(ColourModel::rgb, icc);
    if (!converter->uses_profile()) return picture;
    const bool alpha = picture.hasAlphaChannel();
    // Alpha is kept unpremultiplied here, so the profile sees the true colours rather than ones
    // darkened by transparency.
    const QImage source = picture.convertToFormat(alpha ? QImage::Format_ARGB32
                                                        : QImage::Format_RGB32);
    QImage result(source.size(), source.format());
    // Must agree with the stride convert derives from the converter's model and alpha.
    const int stride = (grey ? 1 : 3) + (alpha ? 1 : 0);
    std::vector<std::uint16_t> samples(static_cast<std::size_t>(source.width()) * stride);
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            std::uint16_t* out = samples.data() + static_cast<std::size_t>(x) * stride;
            int k = 0;
            if (grey) {
                // Red stands for the grey level. Multiplying by 257 maps 0 to 255 exactly onto 0
                // to 65535.
                out[k++] = static_cast<std::uint16_t>(qRed(in[x]) * 257);
            } else {
                out[k++] = static_cast<std::uint16_t>(qRed(in[x]) * 257);
                out[k++] = static_cast<std::uint16_t>(qGreen(in[x]) * 257);
                out[k++] = static_cast<std::uint16_t>(qBlue(in[x]) * 257);
            }
            if (alpha) out[k] = static_cast<std::uint16_t>(qAlpha(in[x]) * 257);
        }
        converter->convert(samples.data(), source.width(), alpha,
                          reinterpret_cast<QRgb*>(result.scanLine(y)));
    }
    return result;
}

}  // namespace tavrelle::imaging
