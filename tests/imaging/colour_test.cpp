// Pictures are drawn in sRGB from their own colour space: an embedded ICC profile decides, the
// same way in PSD, TIFF, JPEG and PNG files; without one, CMYK goes through the press profile the
// program brings and Lab is CIE Lab.

#include <Magick++.h>
#include <gtest/gtest.h>
#include <lcms2.h>


#include <QTemporaryDir>

#include <QFile>
#include <QtEndian>

#include <zlib.h>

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

// A PNG of one row of grey or RGB `samples` (8 or 16 bits each) with the transparent colour
// `key` (tRNS), written chunk by chunk.
QByteArray png_with_transparent_colour(int depth, int channels,
                                       const std::vector<std::uint16_t>& samples,
                                       const std::vector<std::uint16_t>& key) {
    const auto u32 = [](std::uint32_t v) {
        QByteArray b(4, '\0');
        qToBigEndian(v, b.data());
        return b;
    };
    const auto chunk = [&](const char* type, const QByteArray& data) {
        const QByteArray body = QByteArray(type) + data;
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(body.constData()), static_cast<uInt>(body.size())));
        return u32(static_cast<std::uint32_t>(data.size())) + body + u32(crc);
    };
    const auto raw = [](std::initializer_list<int> values) {
        QByteArray bytes;
        for (const int v : values) bytes.append(static_cast<char>(v));
        return bytes;
    };
    const auto sample_bytes = [&](std::uint16_t v) {
        return depth == 16 ? raw({v >> 8, v & 0xFF}) : raw({v});
    };
    const int width = static_cast<int>(samples.size()) / channels;
    QByteArray header = u32(static_cast<std::uint32_t>(width)) + u32(1);
    header += raw({depth, channels == 3 ? 2 : 0, 0, 0, 0});
    QByteArray row(1, '\0');  // filter: none
    for (const std::uint16_t v : samples) row += sample_bytes(v);
    QByteArray transparent;
    for (const std::uint16_t v : key) transparent += raw({v >> 8, v & 0xFF});
    uLongf packed_size = compressBound(static_cast<uLong>(row.size()));
    QByteArray packed(static_cast<qsizetype>(packed_size), '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
             reinterpret_cast<const Bytef*>(row.constData()), static_cast<uLong>(row.size()));
    packed.resize(static_cast<qsizetype>(packed_size));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("tRNS", transparent) +
           chunk("IDAT", packed) + chunk("IEND", {});
}

// A PNG's transparent colour makes exactly the pixels of that colour transparent: every sample
// compared at the file's own depth, so a 16-bit pixel one unit off stays opaque.
TEST(ColourTest, TransparentColourOfGreyAndRgbPngs) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        int depth, channels;
        std::vector<std::uint16_t> samples;  // four pixels: key, other, key one unit off, other
        std::vector<std::uint16_t> key;
        std::vector<int> alpha;
    };
    const Case cases[] = {
        {"rgb16", 16, 3,
         {0x1234, 0x5678, 0x9ABC, 0xFFFF, 0x0000, 0x8080, 0x1234, 0x5678, 0x9ABD, 0x4040, 0xC0C0, 0x2020},
         {0x1234, 0x5678, 0x9ABC}, {0, 255, 255, 255}},
        {"grey16", 16, 1, {0x8000, 0xFFFF, 0x8001, 0x2000}, {0x8000}, {0, 255, 255, 255}},
        {"rgb8", 8, 3, {10, 20, 30, 255, 0, 128, 10, 20, 31, 64, 192, 32}, {10, 20, 30},
         {0, 255, 255, 255}},
        {"grey8", 8, 1, {128, 255, 129, 32}, {128}, {0, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".png")).toStdString();
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png_with_transparent_colour(c.depth, c.channels, c.samples, c.key));
        file.close();
        const ImageProbe probe = probe_image(path);
        ASSERT_EQ(probe.kind, ImageKind::raster);
        const QImage picture = load_scaled_image(path, probe.kind, 4);
        ASSERT_EQ(picture.size(), QSize(4, 1));
        const int unit = c.depth == 16 ? 257 : 1;
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE(x);
            const QRgb p = picture.pixel(x, 0);
            EXPECT_EQ(qAlpha(p), c.alpha[static_cast<std::size_t>(x)]);
            if (qAlpha(p) == 0) continue;
            const auto sample = [&](int k) {
                return c.samples[static_cast<std::size_t>(x * c.channels + (c.channels == 3 ? k : 0))] / unit;
            };
            EXPECT_NEAR(qRed(p), sample(0), 1);
            EXPECT_NEAR(qGreen(p), sample(1), 1);
            EXPECT_NEAR(qBlue(p), sample(2), 1);
        }
    }
}

// A little-endian TIFF of one row of 8-bit palette pixels, each an index and an unassociated
// alpha sample, with a palette whose entry i is (i, 255 - i, 128) in 16 bits.
QByteArray palette_tiff_with_alpha(const std::vector<std::uint8_t>& index_alpha) {
    const auto put = [](QByteArray& bytes, std::uint32_t value, int width) {
        for (int i = 0; i < width; ++i) bytes.append(static_cast<char>(value >> (8 * i)));
    };
    const auto width = static_cast<std::uint32_t>(index_alpha.size() / 2);
    QByteArray file("II*\0", 4);
    const std::uint32_t pixels = 8, map = pixels + static_cast<std::uint32_t>(index_alpha.size());
    const std::uint32_t directory = map + 3 * 256 * 2;
    put(file, directory, 4);
    for (const std::uint8_t v : index_alpha) file.append(static_cast<char>(v));
    for (int channel = 0; channel < 3; ++channel)
        for (std::uint32_t i = 0; i < 256; ++i)
            put(file, (channel == 0 ? i : channel == 1 ? 255 - i : 128u) * 257, 2);
    const struct {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    } entries[] = {{256, 4, 1, width}, {257, 4, 1, 1},  {258, 3, 1, 8},     {259, 3, 1, 1},
                   {262, 3, 1, 3},     {273, 4, 1, pixels}, {277, 3, 1, 2}, {278, 4, 1, 1},
                   {279, 4, 1, width * 2}, {320, 3, 3 * 256, map}, {338, 3, 1, 2}};
    put(file, std::size(entries), 2);
    for (const auto& e : entries) {
        put(file, e.tag, 2);
        put(file, e.type, 2);
        put(file, e.count, 4);
        put(file, e.value, e.type == 3 && e.count == 1 ? 2 : 4);
        if (e.type == 3 && e.count == 1) put(file, 0, 2);
    }
    put(file, 0, 4);
    return file;
}

// A palette TIFF with an alpha sample keeps its transparency: 8-bit (written here) and 4-bit as
// ImageMagick writes it.
TEST(ColourTest, PaletteTiffsKeepTheirAlpha) {
    QTemporaryDir dir;
    const std::string eight = dir.filePath(QStringLiteral("palette8.tif")).toStdString();
    QFile file(QString::fromStdString(eight));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(palette_tiff_with_alpha({10, 0, 200, 255, 40, 128, 255, 64}));
    file.close();
    const QImage picture = load_scaled_image(eight, probe_image(eight).kind, 4);
    ASSERT_EQ(picture.size(), QSize(4, 1));
    const struct {
        int index, alpha;
    } expected[] = {{10, 0}, {200, 255}, {40, 128}, {255, 64}};
    for (int x = 0; x < 4; ++x) {
        SCOPED_TRACE(x);
        const QRgb p = picture.pixel(x, 0);
        EXPECT_NEAR(qAlpha(p), expected[x].alpha, 1);
        if (expected[x].alpha == 0) continue;
        EXPECT_NEAR(qRed(p), expected[x].index, 2);
        EXPECT_NEAR(qGreen(p), 255 - expected[x].index, 2);
        EXPECT_NEAR(qBlue(p), 128, 2);
    }

    Magick::InitializeMagick(nullptr);
    {
        const std::string path = dir.filePath(QStringLiteral("palette4.tif")).toStdString();
        Magick::Image image(Magick::Geometry(64, 16), Magick::Color("red"));
        image.read("gradient:red-blue");
        Magick::Image mask(Magick::Geometry(64, 16), Magick::Color("white"));
        mask.read("gradient:white-black");
        image.composite(mask, 0, 0, MagickCore::CopyOpacityCompositeOp);
        image.quantizeColors(12);
        image.quantizeDither(false);
        image.quantize();
        image.type(MagickCore::PaletteMatteType);
        image.write(path);
        const QImage read = load_scaled_image(path, probe_image(path).kind, 64);
        ASSERT_FALSE(read.isNull());
        ASSERT_TRUE(read.hasAlphaChannel());
        EXPECT_LE(test::mean_difference(read, test::magick_pixels(path)), 1.0);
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
