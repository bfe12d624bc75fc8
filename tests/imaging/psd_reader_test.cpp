// Our PSD composite reader against ImageMagick's decode of the same files, which ImageMagick
// writes: every depth, colour mode and compression it writes, read whole and reduced while read.

#include <Magick++.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>

#include "imaging/image_probe.h"
#include "picture_compare.h"

namespace tavrelle::imaging {
namespace {

Magick::Image gradient(const std::string& source, std::size_t width, std::size_t height) {
    Magick::InitializeMagick(nullptr);
    Magick::Image image;
    image.size(Magick::Geometry(width, height));
    image.read(source);
    return image;
}

// A picture with colour in both directions, so that a channel or a row out of place shows.
Magick::Image colourful(std::size_t width, std::size_t height) {
    Magick::Image image = gradient("gradient:red-blue", width, height);
    Magick::Image across = gradient("gradient:yellow-black", height, width);
    across.rotate(90);
    image.composite(across, 0, 0, MagickCore::MultiplyCompositeOp);
    return image;
}

TEST(PsdReaderTest, MatchesImageMagicksPixels) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        MagickCore::ColorspaceType space;
        std::size_t depth;
        MagickCore::CompressionType compression;
        const char* format = "psd";  // "psb": the large document format, wider length fields
    };
    const Case cases[] = {
        {"rgb8-rle", MagickCore::sRGBColorspace, 8, MagickCore::RLECompression},
        {"rgb8-raw", MagickCore::sRGBColorspace, 8, MagickCore::NoCompression},
        {"rgb16-rle", MagickCore::sRGBColorspace, 16, MagickCore::RLECompression},
        {"cmyk8-rle", MagickCore::CMYKColorspace, 8, MagickCore::RLECompression},
        {"cmyk16-raw", MagickCore::CMYKColorspace, 16, MagickCore::NoCompression},
        {"grey8-rle", MagickCore::GRAYColorspace, 8, MagickCore::RLECompression},
        {"grey16-rle", MagickCore::GRAYColorspace, 16, MagickCore::RLECompression},
        {"rgb8-psb-rle", MagickCore::sRGBColorspace, 8, MagickCore::RLECompression, "psb"},
        {"cmyk8-psb-raw", MagickCore::CMYKColorspace, 8, MagickCore::NoCompression, "psb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Magick::Image image = colourful(300, 200);
        image.colorSpace(c.space);
        image.depth(c.depth);
        image.compressType(c.compression);
        const std::string path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".psd")).toStdString();
        image.write(std::string(c.format) + ":" + path);
        const ImageProbe probe = probe_image(path);
        ASSERT_EQ(probe.kind, ImageKind::psd);
        EXPECT_NEAR(probe.width_pt, 300, 0.01);
        const QImage expected = test::magick_pixels(std::string(c.format) + ":" + path);
        // Whole, then reduced while read (rows skipped, blocks averaged).
        for (const int side : {300, 40}) {
            SCOPED_TRACE(side);
            const QImage picture = load_scaled_image(path, ImageKind::psd, side);
            ASSERT_EQ(picture.width(), side);
            EXPECT_LE(test::mean_difference(picture, expected), side == 300 ? 0.75 : 3.0);
        }
    }
}

// Cut anywhere, a document gives a picture or nothing, never a read past the data (the
// sanitizer build watches).
TEST(PsdReaderTest, CutDocumentsAreReadSafely) {
    QTemporaryDir dir;
    Magick::Image image = colourful(64, 48);
    image.compressType(MagickCore::RLECompression);
    const std::string whole = dir.filePath(QStringLiteral("whole.psd")).toStdString();
    image.write("psd:" + whole);
    QFile file(QString::fromStdString(whole));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    for (const qsizetype length : {qsizetype{30}, qsizetype{100}, bytes.size() / 2,
                                   bytes.size() - 10}) {
        SCOPED_TRACE(length);
        const QString cut = dir.filePath(QStringLiteral("cut%1.psd").arg(length));
        QFile out(cut);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes.left(length));
        out.close();
        const ImageProbe probe = probe_image(cut.toStdString());
        (void)load_scaled_image(cut.toStdString(), ImageKind::psd, 32);
        EXPECT_TRUE(probe.kind == ImageKind::psd || probe.kind == ImageKind::unreadable);
    }
}

}  // namespace
}  // namespace tavrelle::imaging
