// Decoding a part of a JPEG (read_jpeg_region): the part's pixels are those of the whole picture
// decoded at the same scale; the files it leaves to the whole picture readers are left.

#include <Magick++.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <cmath>

#include "exif_jpeg.h"
#include "imaging/jpeg_reader.h"
#include "test_images.h"

namespace tavrelle::imaging {
namespace {

// Checks read_jpeg_region against decodes of complete pictures. One test encodes a single detailed
// picture three ways, reads four regions of each, and compares every result with the matching cut
// of the picture read whole at the expected scale. That reference comes from the same function, so
// its full-size form is first held against Qt's decoder. The other test covers the two outcomes
// without pixels: an empty optional for a file left to other readers, and a null image when
// stopped.
QImage detailed_picture() {
    return test::soft_detail_picture({1000, 700});
}

// The whole file decoded at 1/`denominator`, with no row skipped and no column cropped.
QImage whole_at(const QByteArray& jpeg, int denominator) {
    // The size wanted is rounded down so that it never exceeds what the scale yields: 700 rows at
    // 1/8 are 87.5, asked for as 87. Asking for 88 could call for a finer scale. A refused file
    // gives a null image, which fails the comparisons.
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    const QSize size = QImageReader(&buffer, "jpeg").size();
    const auto whole =
        read_jpeg_region(buffer, QRect(QPoint(0, 0), size),
                         QSize(size.width() / denominator, size.height() / denominator));
    return whole ? whole->image : QImage();
}

// The picture as Qt writes it, progressive or grey when asked.
QByteArray jpeg_of(const QImage& picture, bool progressive) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(95);
    writer.setProgressiveScanWrite(progressive);
    writer.write(picture);
    return bytes;
}

TEST(JpegRegionTest, ThePartIsTheWholePictureDecodedAtTheScaleThatCoversWhatIsWanted) {
    struct Case {
        const char* name;
        QRect region;
        QSize wanted;
        int denominator;  // of the scale expected
    };
    // The scale expected is the coarsest that still covers the size wanted. At 1/8, 1000 x 100
    // gives 125 x 12.5, enough for 120 x 12. The corner wants 400 x 400 from 99 x 47, so it stays
    // at full size.
    const Case cases[] = {
        {"the whole picture at full size", {0, 0, 1000, 700}, {1000, 700}, 1},
        {"columns of a tall frame, at 1/2", {333, 0, 200, 700}, {100, 350}, 2},
        {"rows in the middle, at 1/8", {0, 301, 1000, 100}, {120, 12}, 8},
        {"a corner, not enlarged", {901, 653, 99, 47}, {400, 400}, 1},
    };
    const QImage picture = detailed_picture();
    const struct {
        const char* name;
        QByteArray jpeg;
    } files[] = {
        {"baseline colour", jpeg_of(picture, false)},
        {"progressive", jpeg_of(picture, true)},
        {"grey", jpeg_of(picture.convertToFormat(QImage::Format_Grayscale8), false)},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        // The whole picture at full size is what Qt's reader decodes.
        EXPECT_TRUE(whole_at(f.jpeg, 1) ==
                    QImage::fromData(f.jpeg, "jpeg").convertToFormat(QImage::Format_RGB32));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            QBuffer file;
            file.setData(f.jpeg);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const std::optional<JpegRegion> part = read_jpeg_region(file, c.region, c.wanted);
            ASSERT_TRUE(part && !part->image.isNull());
            EXPECT_TRUE(part->covers.contains(QRectF(c.region)));
            // What is decoded may reach past the region, by at most two scaled pixels in total per
            // direction: at 1/8, 1000 x 100 may grow to 1016 x 116.
            EXPECT_LE(part->covers.width(), c.region.width() + 2 * c.denominator);
            EXPECT_LE(part->covers.height(), c.region.height() + 2 * c.denominator);
            const QImage whole = whole_at(f.jpeg, c.denominator);
            // `covers` is in full-size pixels; dividing by the denominator places the part within
            // the scaled whole.
            const QRect decoded(static_cast<int>(std::lround(part->covers.left() / c.denominator)),
                                static_cast<int>(std::lround(part->covers.top() / c.denominator)),
                                part->image.width(), part->image.height());
            ASSERT_EQ(part->image.size(), (part->covers.size() / c.denominator).toSize());
            // Close, not identical: against a peak of 255, 45 dB is a root mean square error of
            // about 1.4.
            EXPECT_GE(test::psnr(part->image, whole.copy(decoded)), 45.0);
        }
    }
}

TEST(JpegRegionTest, LeavesOtherFilesToTheWholePictureReadersAndStops) {
    Magick::InitializeMagick(nullptr);
    const auto bytes_of = [](const char* magick, MagickCore::ColorspaceType space) {
        Magick::Image image(Magick::Geometry(64, 48), Magick::Color("orange"));
        image.colorSpace(space);
        image.magick(magick);
        Magick::Blob blob;
        image.write(&blob);
        // Copies the data, since the blob ends with the lambda.
        return QByteArray(static_cast<const char*>(blob.data()),
                          static_cast<qsizetype>(blob.length()));
    };
    for (const auto& [name, bytes] :
         {std::pair{"CMYK JPEG", bytes_of("JPEG", MagickCore::CMYKColorspace)},
          std::pair{"PNG", bytes_of("PNG", MagickCore::sRGBColorspace)}}) {
        SCOPED_TRACE(name);
        QBuffer file;
        file.setData(bytes);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(read_jpeg_region(file, {0, 0, 64, 48}, {64, 48}));
    }
    QBuffer file;
    file.setData(test::jpeg_bytes(detailed_picture()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::stop_source stop;
    // Requested before the call, so the outcome doesn't depend on timing.
    stop.request_stop();
    const auto stopped = read_jpeg_region(file, {0, 0, 1000, 700}, {1000, 700}, stop.get_token());
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(stopped->image.isNull());
}

}  // namespace
}  // namespace tavrelle::imaging
