// Where the content-aware fit's analysis gets its small copy: a JPEG's Exif thumbnail when it
// can stand for the picture, the picture itself otherwise (damaged Exif blocks included); the
// result remembered per version of the file; and the scaled JPEG reads the copies come from.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "exif_jpeg.h"
#include "imaging/file_detail.h"
#include "imaging/image_detail.h"
#include "imaging/image_headers.h"
#include "imaging/image_probe.h"

namespace tavrelle::imaging {
namespace {

using test::exif_tiff;
using test::jpeg_bytes;
using test::put_field;
using test::with_exif;

// Mid grey with a checkerboard, the only detail, over the left or the right quarter; its squares
// are a twentieth of the width, so that they still show on the analysis copy.
QImage picture(QSize size, bool detail_right) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    const int quarter = size.width() / 4, square = std::max(1, size.width() / 20);
    const int from = detail_right ? size.width() - quarter : 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = from; x < from + quarter; ++x)
            image.setPixel(x, y,
                           ((x / square + y / square) % 2) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return image;
}

class FileDetailTest : public ::testing::Test {
  protected:
    std::string write(const QString& name, const QByteArray& bytes) {
        QFile file(dir_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName().toStdString();
    }
    static std::optional<QByteArray> thumbnail_of(const std::string& path) {
        QFile file(QString::fromStdString(path));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return read_exif_thumbnail(file);
    }
    // The analysis of the picture itself, decoded small.
    static std::pair<double, double> of_picture(const std::string& path) {
        return detail_centre(load_scaled_image(path, ImageKind::raster, DETAIL_ANALYSIS_SIDE));
    }

    QTemporaryDir dir_;
    // The picture's detail is on the left, its thumbnail's on the right: the side the result
    // falls on tells which of the two was analysed.
    const QByteArray main_ = jpeg_bytes(picture({800, 600}, false));
    const QByteArray thumbnail_ = jpeg_bytes(picture({160, 120}, true));
};

TEST_F(FileDetailTest, AnExifThumbnailOfTheSameShapeIsAnalysedInsteadOfThePicture) {
    for (const bool little_endian : {true, false}) {
        SCOPED_TRACE(little_endian ? "II" : "MM");
        const std::string path = write(QStringLiteral("camera%1.jpg").arg(little_endian),
                                       with_exif(main_, exif_tiff(thumbnail_, little_endian)));
        EXPECT_EQ(thumbnail_of(path), thumbnail_);
        const auto centre = file_detail_centre(path, ImageKind::raster);
        EXPECT_EQ(centre, detail_centre(QImage::fromData(thumbnail_, "JPEG")));
        EXPECT_GT(centre.first, 0.6);
        EXPECT_LT(of_picture(path).first, 0.4);
    }
}

// Damaged blocks must be read without reading past them (the sanitizer build watches), and a
// thumbnail that cannot stand for the picture is passed over: the picture itself is analysed.
TEST_F(FileDetailTest, DamagedOrUnfitThumbnailsFallBackToThePicture) {
    const QByteArray letterboxed = jpeg_bytes(picture({160, 90}, true));
    const QByteArray tiny = jpeg_bytes(picture({40, 30}, true));
    struct Case {
        const char* name;
        std::function<QByteArray()> tiff;
        bool thumbnail_found;  // read_exif_thumbnail still hands bytes back
    };
    const auto damaged = [this](int at, std::uint32_t value, int width = 4) {
        return [this, at, value, width] {
            QByteArray tiff = exif_tiff(thumbnail_);
            put_field(tiff, at, value, width);
            return tiff;
        };
    };
    const auto cut = [this](qsizetype length) {
        return [this, length] { return exif_tiff(thumbnail_).left(length); };
    };
    const Case cases[] = {
        {"no byte order", [this] { return exif_tiff(thumbnail_).replace(0, 2, "XX"); }, false},
        {"no IFD1", damaged(test::EXIF_IFD1_POINTER, 0), false},
        {"IFD1 past the end", damaged(test::EXIF_IFD1_POINTER, 0xFFFFFFF0), false},
        {"IFD1 in the header", damaged(test::EXIF_IFD1_POINTER, 3), false},
        {"IFD0 entry count past the end", damaged(8, 0xFFFF, 2), false},
        {"IFD1 entry count past the end", damaged(test::EXIF_IFD1, 0xFFFF, 2), false},
        {"thumbnail past the end", damaged(test::EXIF_THUMB_OFFSET, 0xFFFFFFF0), false},
        {"thumbnail length past the end", damaged(test::EXIF_THUMB_LENGTH, 0xFFFFFFFF), false},
        {"thumbnail one byte too long",
         damaged(test::EXIF_THUMB_LENGTH, static_cast<std::uint32_t>(thumbnail_.size() + 1)),
         false},
        {"thumbnail offset into the directories", damaged(test::EXIF_THUMB_OFFSET, 8), false},
        {"cut inside the thumbnail", cut(test::EXIF_THUMB_START + thumbnail_.size() / 2), false},
        {"cut inside IFD1", cut(test::EXIF_IFD1 + 9), false},
        {"cut inside IFD0", cut(15), false},
        {"cut after the byte order", cut(2), false},
        {"thumbnail that does not decode",
         [this] { return exif_tiff(thumbnail_.left(2) + QByteArray(thumbnail_.size() - 2, 'x')); },
         true},
        {"letterboxed thumbnail", [letterboxed] { return exif_tiff(letterboxed); }, true},
        {"thumbnail smaller than the analysis copy", [tiny] { return exif_tiff(tiny); }, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            write(QStringLiteral("damaged%1.jpg").arg(n++), with_exif(main_, c.tiff()));
        EXPECT_EQ(thumbnail_of(path).has_value(), c.thumbnail_found);
        const auto centre = file_detail_centre(path, ImageKind::raster);
        EXPECT_EQ(centre, of_picture(path));
        EXPECT_LT(centre.first, 0.4);
    }
    // A file that ends inside its Exif block: nothing to read past, no picture to analyse.
    const QByteArray whole = with_exif(main_, exif_tiff(thumbnail_));
    for (const qsizetype length : {qsizetype{3}, qsizetype{5}, qsizetype{12}, qsizetype{40},
                                   qsizetype{100}, qsizetype{300}}) {
        SCOPED_TRACE("file cut at " + std::to_string(length));
        const std::string path = write(QStringLiteral("cut%1.jpg").arg(length), whole.left(length));
        EXPECT_FALSE(thumbnail_of(path).has_value());
        EXPECT_EQ(file_detail_centre(path, ImageKind::raster), std::make_pair(0.5, 0.5));
    }
}

// BMP files of one size have one byte length, so a rewrite can keep both the length and the time.
TEST_F(FileDetailTest, TheResultIsRememberedUntilTheFileChanges) {
    const QString name = dir_.filePath(QStringLiteral("same.bmp"));
    const std::string path = name.toStdString();
    const auto rewrite = [&name](bool detail_right, const QDateTime& modified) {
        ASSERT_TRUE(picture({200, 150}, detail_right).save(name, "BMP"));
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    };
    const QDateTime when = QDateTime::currentDateTime().addSecs(-60);
    rewrite(false, when);
    EXPECT_LT(file_detail_centre(path, ImageKind::raster).first, 0.4);
    rewrite(true, when);  // same length and time: taken for the same file
    EXPECT_LT(file_detail_centre(path, ImageKind::raster).first, 0.4);
    rewrite(true, when.addSecs(10));
    EXPECT_GT(file_detail_centre(path, ImageKind::raster).first, 0.6);
    rewrite(false, when.addSecs(10));
    forget_file_details();
    EXPECT_LT(file_detail_centre(path, ImageKind::raster).first, 0.4);
}

// Copies are read at a power-of-two reduction and scaled smoothly from there: whatever the size
// asked, the copy has exactly the fitted size and shows the picture the right way round.
TEST_F(FileDetailTest, ScaledJpegCopiesHaveTheFittedSize) {
    QImage halves(1001, 751, QImage::Format_RGB32);
    halves.fill(Qt::red);
    for (int y = 0; y < halves.height(); ++y)
        for (int x = halves.width() / 2; x < halves.width(); ++x)
            halves.setPixel(x, y, qRgb(0, 0, 255));
    const std::string path = write(QStringLiteral("halves.jpg"), jpeg_bytes(halves, 95));
    const std::pair<int, QSize> cases[] = {
        {2000, {1001, 751}}, {1001, {1001, 751}}, {1000, {1000, 750}}, {700, {700, 525}},
        {500, {500, 375}},   {130, {130, 97}},    {64, {64, 48}},      {5, {5, 3}}};
    for (const auto& [max_side, expected] : cases) {
        SCOPED_TRACE(max_side);
        const QImage copy = load_scaled_image(path, ImageKind::raster, max_side);
        EXPECT_EQ(copy.size(), expected);
        if (copy.width() < 8) continue;
        const QColor left = copy.pixelColor(copy.width() / 5, copy.height() / 2);
        const QColor right = copy.pixelColor(copy.width() * 4 / 5, copy.height() / 2);
        EXPECT_GT(left.red(), 200);
        EXPECT_LT(left.blue(), 60);
        EXPECT_GT(right.blue(), 200);
        EXPECT_LT(right.red(), 60);
    }
}

}  // namespace
}  // namespace tavrelle::imaging
