// What a file is and its natural size, read from the header alone: the resolution each format
// declares, PDF and AI pages, PSD documents, and damaged headers that must be read safely.

#include <Magick++.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "big_png.h"
#include "core/constants.h"
#include "exif_jpeg.h"
#include "imaging/image_headers.h"
#include "imaging/image_probe.h"
#include "imaging/pdf_reader.h"
#include "test_images.h"

namespace tavrelle::imaging {
namespace {

using test::grey_image;

// One entry of an Exif block's first directory: a SHORT or LONG value, or a RATIONAL.
struct ExifField {
    std::uint16_t tag, type;
    std::uint32_t value, denominator = 1;
};

// A JPEG of `image` (its JFIF density taken out, so that the Exif block decides) whose Exif block
// holds `fields`.
QByteArray jpeg_with_exif_fields(const QImage& image, const std::vector<ExifField>& fields) {
    QByteArray jpeg = test::jpeg_bytes(image);
    if (static_cast<std::uint8_t>(jpeg[3]) == 0xE0) {
        const int length =
            (static_cast<std::uint8_t>(jpeg[4]) << 8) | static_cast<std::uint8_t>(jpeg[5]);
        jpeg.remove(2, 2 + length);
    }
    const int count = static_cast<int>(fields.size());
    const int values = 8 + 2 + 12 * count + 4;
    QByteArray tiff(values + 8 * count, '\0');
    tiff[0] = tiff[1] = 'I';
    test::put_field(tiff, 2, 42, 2);
    test::put_field(tiff, 4, 8);
    test::put_field(tiff, 8, count, 2);
    for (int i = 0; i < count; ++i) {
        const ExifField& field = fields[i];
        const int entry = 10 + 12 * i;
        test::put_field(tiff, entry, field.tag, 2);
        test::put_field(tiff, entry + 2, field.type, 2);
        test::put_field(tiff, entry + 4, 1);
        if (field.type == 5) {
            test::put_field(tiff, entry + 8, values + 8 * i);
            test::put_field(tiff, values + 8 * i, field.value);
            test::put_field(tiff, values + 8 * i + 4, field.denominator);
        } else {
            test::put_field(tiff, entry + 8, field.value, field.type == 3 ? 2 : 4);
        }
    }
    return test::with_exif(jpeg, tiff);
}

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
    // A stop ends the rendering with nothing: closing never waits for a big page to be drawn.
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_TRUE(render_pdf_first_page(pdf, 64, stopped.get_token()).isNull());
    EXPECT_EQ(render_pdf_first_page(pdf, 64).size(), QSize(64, 32));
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

// A resolution that is missing, zero, out of 1-10,000 ppi or given for one axis only measures the
// picture at 72 ppi on both axes; a plausible unequal pair stays. Broken Exif blocks of real
// cameras and editors look like these.
TEST_F(ImageProbeTest, ImplausibleResolutionsFallBackTo72Ppi) {
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::gray);
    constexpr std::uint16_t X = 282, Y = 283, UNIT = 296, RATIONAL = 5, SHORT = 3, LONG = 4;
    struct Case {
        const char* name;
        std::vector<ExifField> fields;
        double width_pt, height_pt;
    };
    const Case cases[] = {
        {"plausible 144 ppi", {{X, RATIONAL, 144}, {Y, RATIONAL, 144}}, 100, 50},
        {"plausible unequal pair", {{X, RATIONAL, 144}, {Y, RATIONAL, 72}}, 100, 100},
        {"LONG instead of RATIONAL", {{X, LONG, 144}, {Y, SHORT, 144}}, 100, 50},
        {"centimetres", {{X, RATIONAL, 100}, {Y, RATIONAL, 100}, {UNIT, SHORT, 3}}, 56.69, 28.35},
        {"no resolution", {}, 200, 100},
        {"x only", {{X, RATIONAL, 300}}, 200, 100},
        {"y only", {{Y, RATIONAL, 300}}, 200, 100},
        {"zero", {{X, RATIONAL, 0}, {Y, RATIONAL, 0}}, 200, 100},
        {"zero denominator", {{X, RATIONAL, 300, 0}, {Y, RATIONAL, 300, 0}}, 200, 100},
        {"a hairline: 0.16 ppi", {{X, RATIONAL, 16, 100}, {Y, RATIONAL, 16, 100}}, 200, 100},
        {"one axis absurd", {{X, RATIONAL, 106, 100}, {Y, RATIONAL, 51302}}, 200, 100},
        {"just in range", {{X, RATIONAL, 1}, {Y, RATIONAL, 10000}}, 14400, 0.72},
        {"unit none", {{X, RATIONAL, 300}, {Y, RATIONAL, 300}, {UNIT, SHORT, 1}}, 200, 100},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageProbe probe = probe_image(write_bytes(QStringLiteral("exif%1.jpg").arg(n++),
                                                         jpeg_with_exif_fields(image, c.fields)));
        EXPECT_NEAR(probe.width_pt, c.width_pt, 0.01);
        EXPECT_NEAR(probe.height_pt, c.height_pt, 0.01);
    }
    // TIFF's own fields follow the same rule.
    Magick::InitializeMagick(nullptr);
    const struct {
        std::size_t x, y;
        double width_pt, height_pt;
    } tiffs[] = {{20000, 20000, 200, 100}, {20000, 144, 200, 100}, {288, 144, 50, 50}};
    for (const auto& t : tiffs) {
        SCOPED_TRACE("TIFF at " + std::to_string(t.x) + " x " + std::to_string(t.y));
        const std::string path = dir_.filePath(QStringLiteral("r%1.tif").arg(n++)).toStdString();
        Magick::Image tiff(Magick::Geometry(200, 100), Magick::Color("gray"));
        tiff.resolutionUnits(MagickCore::PixelsPerInchResolution);
        tiff.density(Magick::Geometry(t.x, t.y));
        tiff.write("tiff:" + path);
        const ImageProbe probe = probe_image(path);
        EXPECT_NEAR(probe.width_pt, t.width_pt, 0.01);
        EXPECT_NEAR(probe.height_pt, t.height_pt, 0.01);
    }
}

// Pictures are shown as their orientation asks, JPEG's Exif and TIFF's tag alike: the natural size
// is the turned one, and the decoded copy is turned (a red mark in the stored top-left corner ends
// where each orientation puts it).
TEST_F(ImageProbeTest, OrientationTurnsTheNaturalSizeAndThePicture) {
    QImage stored(120, 60, QImage::Format_RGB32);
    stored.fill(Qt::white);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) stored.setPixel(x, y, qRgb(255, 0, 0));
    Magick::InitializeMagick(nullptr);
    // Where the stored top-left corner is shown, as (right?, bottom?).
    const struct {
        int orientation;
        bool right, bottom;
    } cases[] = {{1, false, false}, {2, true, false}, {3, true, true}, {4, false, true},
                 {5, false, false}, {6, true, false}, {7, true, true}, {8, false, true}};
    for (const auto& c : cases) {
        const bool sideways = c.orientation >= 5;
        const std::string jpeg =
            write_bytes(QStringLiteral("o%1.jpg").arg(c.orientation),
                        jpeg_with_exif_fields(
                            stored, {{0x0112, 3, static_cast<std::uint32_t>(c.orientation)}}));
        const std::string tiff =
            dir_.filePath(QStringLiteral("o%1.tif").arg(c.orientation)).toStdString();
        Magick::Image image(Magick::Geometry(120, 60), Magick::Color("white"));
        image.draw(Magick::DrawableRectangle(0, 0, 19, 19));  // black: a mark is a mark
        image.orientation(static_cast<MagickCore::OrientationType>(c.orientation));
        image.write("tiff:" + tiff);
        for (const std::string& path : {jpeg, tiff}) {
            SCOPED_TRACE(path);
            const ImageProbe probe = probe_image(path);
            EXPECT_NEAR(probe.width_pt, sideways ? 60 : 120, 0.01);
            EXPECT_NEAR(probe.height_pt, sideways ? 120 : 60, 0.01);
            const QImage picture = load_scaled_image(path, ImageKind::raster, 60);
            ASSERT_EQ(picture.size(), sideways ? QSize(30, 60) : QSize(60, 30));
            const int x = c.right ? picture.width() - 3 : 2,
                      y = c.bottom ? picture.height() - 3 : 2;
            const int far_x = picture.width() - 1 - x, far_y = picture.height() - 1 - y;
            EXPECT_LT(qGray(picture.pixel(x, y)), 160) << "mark not at its corner";
            EXPECT_GT(qGray(picture.pixel(far_x, far_y)), 200);
        }
    }
}

// A photo placed large is read at the size its frame needs although that reading is larger than
// Qt's default allocation limit of 128 MB (6000 x 6000 is 144 MB), instead of becoming nothing.
TEST_F(ImageProbeTest, ABigJpegDecodesPastQtsDefaultLimit) {
    const QString path = dir_.filePath(QStringLiteral("big.jpg"));
    {
        QImage stored(6000, 6000, QImage::Format_RGB888);
        stored.fill(QColor(30, 120, 200));
        ASSERT_TRUE(stored.save(path, "jpeg", 50));
    }
    const QImage picture = load_scaled_image(path.toStdString(), ImageKind::raster, 4000);
    ASSERT_EQ(picture.size(), QSize(4000, 4000));
    EXPECT_NEAR(qBlue(picture.pixel(2000, 2000)), 200, 8);
}

// Damaged headers: cut files and a PSD whose resource lengths run past its end are read without
// reading outside what is there (the sanitizer build watches), and give a kind and a size >= 0.
TEST_F(ImageProbeTest, APngTooLargeToHoldWholeIsReadSmaller) {
    // 11,600 pixels square is 538 MB as a whole picture, more than a read may hold.
    constexpr int SIDE = 11'600;
    const QString path = dir_.filePath(QStringLiteral("big.png"));
    ASSERT_TRUE(testing::write_rgb_png_by_rows(path, SIDE, SIDE, [](int y, unsigned char* pixel) {
        for (int x = 0; x < SIDE; ++x, pixel += 3) {
            pixel[0] = y < SIDE / 2 ? 255 : 0;
            pixel[1] = 0;
            pixel[2] = y < SIDE / 2 ? 0 : 255;
        }
    }));
    const ImageProbe probe = probe_image(path.toStdString());
    ASSERT_NE(probe.kind, ImageKind::unreadable);
    const QImage image = load_scaled_image(path.toStdString(), probe.kind, 200);
    ASSERT_EQ(image.size(), QSize(200, 200));
    EXPECT_EQ(QColor(image.pixel(100, 50)), QColor(Qt::red));
    EXPECT_EQ(QColor(image.pixel(100, 150)), QColor(Qt::blue));
}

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
    // A header without the composite's data is not probed readable only to draw nothing.
    const ImageProbe psd_probe = probe_image(write_bytes(QStringLiteral("odd.psd"), psd));
    EXPECT_EQ(psd_probe.kind, ImageKind::unreadable);
}

}  // namespace
}  // namespace tavrelle::imaging
