// Pictures are drawn in sRGB from their own colour space: an embedded ICC profile decides, the
// same way in PSD, TIFF, JPEG and PNG files; without one, CMYK goes through the press profile the
// program brings and Lab is CIE Lab.

#include <Magick++.h>
#include <gtest/gtest.h>
#include <lcms2.h>


#include <QTemporaryDir>

#include <QFile>

#include <array>
#include <string>
#include <vector>

#include "imaging/image_probe.h"
#include "imaging/srgb_converter.h"
#include "libjpeg_writer.h"
#include "picture_compare.h"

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

// The press profile's swatches: inks alone and together, tints, rich black, paper.
constexpr std::array<std::array<std::uint8_t, 4>, 12> SWATCHES{{{0, 0, 0, 0},
                                                                {255, 0, 0, 0},
                                                                {0, 255, 0, 0},
                                                                {0, 0, 255, 0},
                                                                {0, 0, 0, 255},
                                                                {0, 255, 255, 0},
                                                                {255, 0, 255, 0},
                                                                {255, 255, 0, 0},
                                                                {128, 128, 128, 0},
                                                                {0, 0, 0, 128},
                                                                {153, 102, 51, 26},
                                                                {191, 166, 166, 255}}};
constexpr int SWATCH = 16;  // pixels a side: two JPEG blocks

// CMYK files without a profile, in each format that holds CMYK, drawn as Little CMS renders
// the press profile's own swatches: TIFF counts ink up from 0, Photoshop's PSD and JPEG down from
// 255 (YCCK or plain CMYK), and a CMYK JPEG without Adobe's marker is counted as Adobe's, as
// other readers count it.
TEST(ColourTest, UntaggedCmykIsDrawnThroughThePressProfile) {
    QTemporaryDir dir;
    Magick::InitializeMagick(nullptr);
    const int count = static_cast<int>(SWATCHES.size());
    std::vector<std::uint8_t> cmyk;
    for (int y = 0; y < SWATCH; ++y)
        for (const auto& swatch : SWATCHES)
            for (int x = 0; x < SWATCH; ++x) cmyk.insert(cmyk.end(), swatch.begin(), swatch.end());
    std::vector<std::uint8_t> inks;
    for (const auto& swatch : SWATCHES) inks.insert(inks.end(), swatch.begin(), swatch.end());
    const std::vector<std::uint8_t> expected =
        test::cmyk_through_profile(inks.data(), SWATCHES.size(), test::press_profile());
    ASSERT_NE(expected[4 * 1], 255) << "the press profile is missing";

    struct Case {
        const char* name;
        const char* format;
        int tolerance;  // JPEG's quantisation moves a flat swatch by a unit or two
    };
    const Case cases[] = {
        {"cmyk.tif", "tif", 1},
        {"cmyk.psd", "psd", 1},
        {"ycck-adobe.jpg", "jpg", 4},  // ImageMagick's: YCCK, Adobe's marker
        {"cmyk-adobe.jpg", "adobe", 4},
        {"cmyk-no-adobe-marker.jpg", "no-adobe", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string format = c.format;
        QByteArray bytes;
        if (format == "adobe" || format == "no-adobe") {
            bytes = test::libjpeg_file(cmyk, count * SWATCH, SWATCH, 4, format == "adobe");
        } else {
            Magick::Image image;
            image.read(Magick::Blob(cmyk.data(), cmyk.size()),
                       Magick::Geometry(static_cast<std::size_t>(count * SWATCH), SWATCH), 8,
                       "CMYK");
            image.quality(100);
            image.magick(format);
            Magick::Blob blob;
            image.write(&blob);
            bytes = QByteArray(static_cast<const char*>(blob.data()),
                               static_cast<qsizetype>(blob.length()));
        }
        const std::string path = dir.filePath(QString::fromLatin1(c.name)).toStdString();
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        const ImageProbe probe = probe_image(path);
        const QImage picture = load_scaled_image(path, probe.kind, count * SWATCH);
        ASSERT_EQ(picture.width(), count * SWATCH);
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            const QRgb got = picture.pixel(i * SWATCH + SWATCH / 2, SWATCH / 2);
            EXPECT_NEAR(qRed(got), expected[4 * i], c.tolerance);
            EXPECT_NEAR(qGreen(got), expected[4 * i + 1], c.tolerance);
            EXPECT_NEAR(qBlue(got), expected[4 * i + 2], c.tolerance);
        }
    }
}

// The untagged rule of Lab, on samples as the readers hand them over (16 bits each).
TEST(ColourTest, UntaggedLab) {
    struct Case {
        const char* name;
        std::uint16_t samples[3];
        QRgb expected;
    };
    const Case cases[] = {
        {"white", {65535, 32896, 32896}, qRgb(255, 255, 255)},
        {"black", {0, 32896, 32896}, qRgb(0, 0, 0)},
        {"mid grey (L 53.4)", {35000, 32896, 32896}, qRgb(128, 128, 128)},
        // Little CMS gives 242, 33, 60 (another white-point adaptation).
        {"red", {35000, 52000, 44000}, qRgb(242, 33, 60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SrgbConverter converter(ColourModel::lab, {});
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
