// Pictures are drawn in sRGB from their own colour space: an embedded ICC profile decides, the
// same way in PSD, TIFF, JPEG and PNG files; without one, CMYK is ink on white and Lab is CIE Lab.

#include <Magick++.h>
#include <gtest/gtest.h>
#include <lcms2.h>

#include <QTemporaryDir>

#include <string>

#include "imaging/image_probe.h"
#include "imaging/srgb_converter.h"

namespace tavrelle::imaging {
namespace {

// A grey profile with a linear curve: a stored 50 % grey is half the light, sRGB's 188.
Magick::Blob linear_grey_profile() {
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), linear);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(linear);
    return Magick::Blob(bytes.data(), bytes.size());
}

TEST(ColourTest, AnEmbeddedProfileDecidesInEveryFormat) {
    QTemporaryDir dir;
    Magick::InitializeMagick(nullptr);
    const Magick::Blob profile = linear_grey_profile();
    for (const char* format : {"psd", "tif", "jpg", "png"}) {
        SCOPED_TRACE(format);
        for (const bool tagged : {false, true}) {
            Magick::Image image(Magick::Geometry(40, 20), Magick::Color("gray50"));
            image.type(MagickCore::GrayscaleType);
            image.depth(8);
            if (tagged) image.profile("ICC", profile);
            const std::string path =
                dir.filePath(QStringLiteral("grey%1.%2").arg(tagged).arg(QLatin1String(format)))
                    .toStdString();
            image.write(path);
            const ImageProbe probe = probe_image(path);
            const QImage picture = load_scaled_image(path, probe.kind, 40);
            ASSERT_FALSE(picture.isNull()) << path << " tagged " << tagged;
            EXPECT_NEAR(qGray(picture.pixel(20, 10)), tagged ? 188 : 128, 3) << tagged;
        }
    }
}

// The untagged rules, on samples as the readers hand them over (16 bits each).
TEST(ColourTest, UntaggedCmykAndLab) {
    struct Case {
        const char* name;
        ColourModel model;
        bool inverted;
        std::uint16_t samples[4];
        QRgb expected;
    };
    const Case cases[] = {
        {"no ink is paper", ColourModel::cmyk, false, {0, 0, 0, 0}, qRgb(255, 255, 255)},
        {"full black", ColourModel::cmyk, false, {0, 0, 0, 65535}, qRgb(0, 0, 0)},
        {"cyan", ColourModel::cmyk, false, {65535, 0, 0, 0}, qRgb(0, 255, 255)},
        {"half black, Photoshop's inverted counting", ColourModel::cmyk, true,
         {65535, 65535, 65535, 32768}, qRgb(128, 128, 128)},
        {"Lab white", ColourModel::lab, false, {65535, 32896, 32896, 0}, qRgb(255, 255, 255)},
        {"Lab black", ColourModel::lab, false, {0, 32896, 32896, 0}, qRgb(0, 0, 0)},
        {"Lab mid grey (L 53.4)", ColourModel::lab, false, {35000, 32896, 32896, 0},
         qRgb(128, 128, 128)},
        // Little CMS gives 242, 33, 60 (another white-point adaptation).
        {"Lab red", ColourModel::lab, false, {35000, 52000, 44000, 0}, qRgb(242, 33, 60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SrgbConverter converter(c.model, {}, c.inverted);
        QRgb out = 0;
        converter.convert(c.samples, 1, false, &out);
        EXPECT_NEAR(qRed(out), qRed(c.expected), 5);
        EXPECT_NEAR(qGreen(out), qGreen(c.expected), 5);
        EXPECT_NEAR(qBlue(out), qBlue(c.expected), 5);
        EXPECT_EQ(qAlpha(out), 255);
    }
}

}  // namespace
}  // namespace tavrelle::imaging
