// What a file is and its natural size, read from the header alone: the resolution each format
// declares, PDF and AI pages, PSD documents, and damaged headers that must be read safely.

#include <Magick++.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "core/constants.h"
#include "imaging/image_probe.h"
#include "test_images.h"

namespace tavrelle::imaging {
namespace {

using test::grey_image;

class ImageProbeTest : public ::testing::Test, protected test::FileFolder {};

TEST_F(ImageProbeTest, NaturalSizeComesFromTheFilesResolution) {
    const QImage image = grey_image({800, 400});
    QByteArray ppm("P6 144 72 255\n");
    ppm.append(QByteArray(144 * 72 * 3, '\x80'));
    struct Case {
        std::string path;
        ImageKind kind;
        double width_pt, height_pt;
    };
    const double pt_80mm = 80 / MM_PER_POINT, pt_40mm = 40 / MM_PER_POINT;
    const Case cases[] = {
        {write(QStringLiteral("a.png"), image), ImageKind::raster, pt_80mm, pt_40mm},
        {write(QStringLiteral("a.jpg"), image), ImageKind::raster, pt_80mm, pt_40mm},
        {write(QStringLiteral("a.tif"), image), ImageKind::raster, pt_80mm, pt_40mm},
        // a format without a resolution: 72 ppi, a pixel a point
        {write_bytes(QStringLiteral("a.ppm"), ppm), ImageKind::raster, 144, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ImageProbe probe = probe_image(c.path);
        EXPECT_EQ(probe.kind, c.kind);
        EXPECT_NEAR(probe.width_pt, c.width_pt, 0.01);
        EXPECT_NEAR(probe.height_pt, c.height_pt, 0.01);
    }
}

TEST_F(ImageProbeTest, PdfAndPsdGiveTheirNaturalSize) {
    const QString pdf = dir_.filePath(QStringLiteral("page.pdf"));
    {
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QSizeF(100, 50), QPageSize::Millimeter));
        writer.setPageMargins({});
        QPainter painter(&writer);
        painter.fillRect(QRectF(0, 0, 100, 100), Qt::red);
    }
    // An AI file saved with PDF content reads as the PDF it holds.
    const QString ai = dir_.filePath(QStringLiteral("ロゴ.ai"));
    ASSERT_TRUE(QFile::copy(pdf, ai));
    for (const QString& path : {pdf, ai}) {
        SCOPED_TRACE(path.toStdString());
        const ImageProbe probe = probe_image(path.toStdString());
        EXPECT_EQ(probe.kind, ImageKind::pdf);
        EXPECT_NEAR(probe.width_pt, 100 / MM_PER_POINT, 0.5);
        EXPECT_NEAR(probe.height_pt, 50 / MM_PER_POINT, 0.5);
    }
    const std::string postscript_ai =
        write_bytes(QStringLiteral("old.ai"), QByteArray("%!PS-Adobe-3.0\n%%Creator: x\n"));
    EXPECT_EQ(probe_image(postscript_ai).kind, ImageKind::unreadable);

    const std::string psd = dir_.filePath(QStringLiteral("layered.psd")).toStdString();
    Magick::InitializeMagick(nullptr);
    Magick::Image image(Magick::Geometry(300, 150), Magick::Color("blue"));
    image.resolutionUnits(MagickCore::PixelsPerInchResolution);
    image.density(Magick::Geometry(150, 150));
    image.write("psd:" + psd);
    const ImageProbe psd_probe = probe_image(psd);
    EXPECT_EQ(psd_probe.kind, ImageKind::psd);
    EXPECT_NEAR(psd_probe.width_pt, 144, 0.01);
    EXPECT_NEAR(psd_probe.height_pt, 72, 0.01);
    const QImage composite = load_scaled_image(psd, ImageKind::psd, 64);
    ASSERT_FALSE(composite.isNull());
    EXPECT_EQ(composite.size(), QSize(64, 32));
    EXPECT_EQ(QColor(composite.pixel(10, 10)), QColor(Qt::blue));
}

// Damaged headers: cut files and a PSD whose resource lengths run past its end are read without
// reading outside what is there (the sanitizer build watches), and give a kind and a size >= 0.
TEST_F(ImageProbeTest, DamagedHeadersAreProbedSafely) {
    const QImage image = grey_image({80, 40});
    std::vector<QByteArray> files;
    for (const char* format : {"png", "jpg", "tif"}) {
        QFile file(QString::fromStdString(
            write(QStringLiteral("whole.") + QString::fromLatin1(format), image)));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        files.push_back(file.readAll());
    }
    // 32 × 16 px RGB; no colour data; resources said to run 4 GB, holding a ResolutionInfo
    // block that claims 64 KB of data and ends at once.
    const QByteArray psd = QByteArray::fromHex(
        "38425053 0001 000000000000 0003 00000010 00000020 0008 0003"
        "00000000 fffffff0"
        "3842494d 03ed 0000 0000ffff");
    files.push_back(psd);
    int n = 0;
    for (const QByteArray& whole : files) {
        for (const qsizetype length : {qsizetype{4}, qsizetype{9}, qsizetype{20}, qsizetype{33},
                                       whole.size() / 3, whole.size() - 1}) {
            SCOPED_TRACE(whole.left(4).toHex().toStdString() + " cut at " + std::to_string(length));
            const std::string path =
                write_bytes(QStringLiteral("cut%1").arg(n++), whole.left(length));
            ImageProbe probe;
            EXPECT_NO_THROW(probe = probe_image(path));
            EXPECT_GE(probe.width_pt, 0);
            EXPECT_GE(probe.height_pt, 0);
        }
    }
    const ImageProbe psd_probe = probe_image(write_bytes(QStringLiteral("odd.psd"), psd));
    EXPECT_EQ(psd_probe.kind, ImageKind::psd);
    EXPECT_NEAR(psd_probe.width_pt, 32, 1e-9);  // 32 × 16 px, no usable resolution: 72 ppi
    EXPECT_NEAR(psd_probe.height_pt, 16, 1e-9);
}

}  // namespace
}  // namespace tavrelle::imaging
