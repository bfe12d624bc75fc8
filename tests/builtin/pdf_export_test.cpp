#include <gtest/gtest.h>
#include <poppler-qt6.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "automation/builtin/builtin_document.h"
#include "automation/builtin/builtin_text_frame.h"
#include "automation/builtin/export_message.h"
#include "automation/builtin/pdf_export.h"
#include "automation/builtin/pdf_image_splicer.h"
#include "core/constants.h"
#include "../imaging/exif_jpeg.h"
#include "test_images.h"

#include <QBuffer>
#include <QImageReader>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace tavrelle::host {
namespace {

using test::close_colour;
using test::PAPER_WHITE;
using test::SOLID;

constexpr double POINTS_PER_MM = POINTS_PER_INCH / MM_PER_INCH;
// At 72 dpi one pixel is one point, so a rendered A4 page is about 595 by 842 pixels, enough to
// probe flat areas of colour.
constexpr double RENDER_DPI = 72.0;

class PdfExportTest : public ::testing::Test {
  protected:
    // A failed ASSERT here keeps the test body from running, so no test works with an invalid
    // folder. The path is only composed; no file exists at it until a test or an export writes
    // one.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        pdf = folder.filePath(QStringLiteral("out.pdf"));
    }

    QString file(const QString& name) const { return folder.filePath(name); }

    // Fitting depends on the frame and on the picture, so the bounds and the picture are set
    // before it. The centring comes last and splits what overhangs or is left free equally between
    // opposite sides; the positions probed in the tests are worked out on that basis.
    std::shared_ptr<BuiltinFrame> add_frame(BuiltinPage& page, const RectMm& bounds,
                                            const QString& picture, FitOption fit) {
        auto frame = page.add_frame();
        frame->set_bounds_mm(bounds);
        frame->place(picture.toStdString());
        frame->fit(fit);
        frame->fit(FitOption::center_content);
        return frame;
    }

    static QColor at_mm(const QImage& page, double x_mm, double y_mm) {
        const double px_per_mm = RENDER_DPI / MM_PER_INCH;
        return page.pixelColor(static_cast<int>(x_mm * px_per_mm),
                               static_cast<int>(y_mm * px_per_mm));
    }

    // The sizes of the pictures embedded in the file, as pdfimages lists them.
    std::vector<QSize> embedded_image_sizes() const { return embedded_image_sizes(pdf); }
    // Takes the path as an argument so that a test with two outputs can ask for each. An empty
    // result means either no pictures or a tool that did not start or finish in 30 seconds, so
    // callers must also check for the number they expect.
    static std::vector<QSize> embedded_image_sizes(const QString& pdf) {
        std::vector<QSize> sizes;
        QProcess lister;
        lister.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
        if (!lister.waitForFinished(30000)) return sizes;
        const QStringList lines = QString::fromUtf8(lister.readAllStandardOutput())
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The first two lines of the listing are the column titles and a row of dashes.
        for (const QString& line : lines.mid(2)) {
            const QStringList fields = line.simplified().split(QLatin1Char(' '));
            // Field 2 is the kind, 3 the width and 4 the height. Taking the kind "image" alone
            // leaves out the soft masks, which pdfimages lists as rows of their own for pictures
            // with transparency and which would otherwise count as further pictures.
            if (fields.size() > 4 && fields[2] == QStringLiteral("image"))
                sizes.emplace_back(fields[3].toInt(), fields[4].toInt());
        }
        return sizes;
    }

    // Three pages: pictures in JPEG and PNG, one with transparency (which the writer encodes
    // itself), one heavily cropped, one whose file went away, a caption; an empty page between.
    std::shared_ptr<BuiltinDocument> mixed_document() {
        // EXPECT and not ASSERT, because ASSERT returns without a value and so does not compile in
        // a function or lambda that returns something. The same holds for the other checks in this
        // method.
        const auto picture = [&](const char* name, QSize size, const QColor& colour) {
            const QString path = file(QString::fromLatin1(name));
            EXPECT_TRUE(test::write_solid_image(path, size.width(), size.height(), colour));
            return path;
        };
        // A new document already has one page, so two more make three.
        auto document = BuiltinDocument::create(210, 297, nullptr);
        document->add_page();
        document->add_page();
        auto& first = *document->pages()[0];
        add_frame(first, {10, 10, 100, 80}, picture("red.jpg", {900, 600}, QColor(200, 30, 40)),
                  FitOption::fill_proportionally);
        add_frame(first, {110, 10, 200, 80}, picture("green.png", {400, 500}, QColor(30, 160, 60)),
                  FitOption::proportionally);
        // A QImage of a given size starts with undefined pixels, so it is cleared to transparent
        // before the circle is drawn. The corners outside the circle stay transparent.
        QImage halo(300, 300, QImage::Format_ARGB32);
        halo.fill(Qt::transparent);
        {
            // The painter lives in its own block so that it has finished with the image before the
            // image is saved.
            QPainter painter(&halo);
            painter.setBrush(QColor(20, 40, 200));
            painter.drawEllipse(halo.rect());
        }
        EXPECT_TRUE(halo.save(file(QStringLiteral("halo.png"))));
        add_frame(first, {10, 100, 100, 190}, file(QStringLiteral("halo.png")),
                  FitOption::fill_proportionally);
        // The picture has to exist while it is placed and is deleted afterwards, so it is the
        // export that meets the missing file.
        const QString gone = picture("gone.png", {100, 100}, Qt::black);
        add_frame(first, {110, 100, 200, 190}, gone, FitOption::fill_proportionally);
        EXPECT_TRUE(QFile::remove(gone));
        auto caption = first.add_text_frame();
        // The order here is top, left, bottom, right, unlike the left, top, right, bottom of
        // add_frame. The caption therefore spans 10 to 100 mm across and 192 to 200 mm down, just
        // below the halo's frame.
        caption->set_geometric_bounds({192, 10, 200, 100});
        caption->set_contents("キャプション 𠮷 red.jpg");
        auto& last = *document->pages()[2];
        // Filling a frame 20 mm wide and 180 mm tall scales this 3:1 picture to 540 by 180 mm, so
        // 1/27 of its width shows.
        add_frame(last, {20, 20, 40, 200}, picture("wide.jpg", {3000, 1000}, QColor(230, 200, 20)),
                  FitOption::fill_proportionally);
        return document;
    }

    // Removes itself with its contents when the fixture is destroyed, which gtest does after each
    // test.
    QTemporaryDir folder;
    QString pdf;
};

// Every page at the document's size, each frame's picture inside the frame and nothing of it
// outside, on the page it was placed on.
TEST_F(PdfExportTest, PagesAtTheirSizeWithPicturesClippedToTheirFrames) {
    ASSERT_TRUE(test::write_solid_image(file(QStringLiteral("wide.png")), 400, 200));
    auto document = BuiltinDocument::create(210, 297, nullptr);
    document->add_page();
    document->add_page();
    // A 2:1 picture filled into a 40 mm square on page 2: 20 mm of it lie beyond each side.
    add_frame(*document->pages()[1], {50, 60, 90, 100}, file(QStringLiteral("wide.png")),
              FitOption::fill_proportionally);

    ASSERT_TRUE(export_pdf(*document, pdf));

    const auto read_back = Poppler::Document::load(pdf);
    ASSERT_TRUE(read_back);
    ASSERT_EQ(read_back->numPages(), 3);
    for (int index = 0; index < 3; ++index) {
        // Half a point, about 0.18 mm, leaves room for a page size rounded to whole points.
        const QSizeF size = read_back->page(index)->pageSizeF();
        EXPECT_NEAR(size.width(), 210 * POINTS_PER_MM, 0.5);
        EXPECT_NEAR(size.height(), 297 * POINTS_PER_MM, 0.5);
    }
    const QImage page2 = read_back->page(1)->renderToImage(RENDER_DPI, RENDER_DPI);
    // The middle of the frame, then points 2 mm inside its top left and bottom right corners, so
    // the picture has to cover the frame and not just its centre.
    EXPECT_TRUE(close_colour(at_mm(page2, 70, 80), SOLID));
    EXPECT_TRUE(close_colour(at_mm(page2, 52, 62), SOLID));
    EXPECT_TRUE(close_colour(at_mm(page2, 88, 98), SOLID));
    // Scaled to 80 by 40 mm and centred on x = 70, the whole picture would reach from 30 to 110
    // mm. The points at 40 and 100 mm lie in the two hidden parts and would be coloured if the
    // frame did not clip. The third point is 5 mm above the frame.
    EXPECT_EQ(at_mm(page2, 40, 80), PAPER_WHITE);
    EXPECT_EQ(at_mm(page2, 100, 80), PAPER_WHITE);
    EXPECT_EQ(at_mm(page2, 70, 55), PAPER_WHITE);
    const QImage page1 = read_back->page(0)->renderToImage(RENDER_DPI, RENDER_DPI);
    // The same spot that is coloured on page 2 has to be blank on page 1, which catches a picture
    // drawn on the wrong page.
    EXPECT_EQ(at_mm(page1, 70, 80), PAPER_WHITE);
}

// Width and height are checked separately, so a page turned to portrait fails both: 841.89 by
// 595.28 pt is expected.
TEST_F(PdfExportTest, LandscapePagesKeepTheirOrientation) {
    auto document = BuiltinDocument::create(297, 210, nullptr);
    ASSERT_TRUE(export_pdf(*document, pdf));
    const auto read_back = Poppler::Document::load(pdf);
    ASSERT_TRUE(read_back);
    ASSERT_EQ(read_back->numPages(), 1);
    const QSizeF size = read_back->page(0)->pageSizeF();
    EXPECT_NEAR(size.width(), 297 * POINTS_PER_MM, 0.5);
    EXPECT_NEAR(size.height(), 210 * POINTS_PER_MM, 0.5);
}

// A large source is written at no more than 300 ppi of its placed size, and only the part that
// shows through the frame; a small source is never enlarged.
TEST_F(PdfExportTest, PicturesAreDownscaledToThreeHundredPpiAndCropped) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
        GTEST_SKIP() << "pdfimages (poppler-utils) is not installed";
    ASSERT_TRUE(test::write_solid_image(file(QStringLiteral("large.png")), 3000, 1500));
    ASSERT_TRUE(test::write_solid_image(file(QStringLiteral("small.png")), 50, 50));
    auto document = BuiltinDocument::create(210, 297, nullptr);
    auto& page = *document->pages()[0];
    // 1 inch square frames: the large picture filled (2 inches wide placed, 1 inch showing).
    add_frame(page, {20, 20, 45.4, 45.4}, file(QStringLiteral("large.png")),
              FitOption::fill_proportionally);
    add_frame(page, {100, 20, 125.4, 45.4}, file(QStringLiteral("small.png")),
              FitOption::fill_proportionally);
    ASSERT_TRUE(export_pdf(*document, pdf));

    const auto sizes = embedded_image_sizes();
    ASSERT_EQ(sizes.size(), 2u);
    // 3000 pixels over 2 inches are 1500 ppi. The visible inch covers 1500 by 1500 source pixels
    // and is brought down to 300 by 300. Two pixels of slack allow for rounding at the cropped
    // edges. The sizes are taken to come in the order in which the frames were added.
    EXPECT_NEAR(sizes[0].width(), 300, 2);
    EXPECT_NEAR(sizes[0].height(), 300, 2);
    // 50 pixels over one inch are 50 ppi, below the limit, so the size must be kept exactly.
    EXPECT_EQ(sizes[1], QSize(50, 50));
}

// A phone's portrait photo, stored lying on its side with Exif orientation 6, is drawn upright
// and its fill crop is taken of the upright picture: red above, blue below.
TEST_F(PdfExportTest, ExifOrientationTurnsThePicture) {
    QImage stored(600, 400, QImage::Format_RGB32);
    stored.fill(QColor(200, 30, 40));
    QPainter(&stored).fillRect(300, 0, 300, 400, QColor(20, 40, 200));
    QByteArray tiff = test::exif_tiff(test::jpeg_bytes(stored.scaled(60, 40)));
    test::put_field(tiff, 18, 6, 2);  // IFD0's Orientation: turned a quarter clockwise to view
    QFile photo(file(QStringLiteral("portrait.jpg")));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write(test::with_exif(test::jpeg_bytes(stored), tiff));
    photo.close();
    auto document = BuiltinDocument::create(210, 297, nullptr);
    // A frame of the upright picture's shape, and a wide one that crops its middle band.
    add_frame(*document->pages()[0], {20, 20, 60, 80}, photo.fileName(),
              FitOption::fill_proportionally);
    add_frame(*document->pages()[0], {100, 20, 160, 40}, photo.fileName(),
              FitOption::fill_proportionally);
    ASSERT_TRUE(export_pdf(*document, pdf));
    const auto read_back = Poppler::Document::load(pdf);
    ASSERT_TRUE(read_back);
    const QImage page = read_back->page(0)->renderToImage(RENDER_DPI, RENDER_DPI);
    EXPECT_TRUE(close_colour(at_mm(page, 25, 25), QColor(200, 30, 40)));
    EXPECT_TRUE(close_colour(at_mm(page, 55, 25), QColor(200, 30, 40)));
    EXPECT_TRUE(close_colour(at_mm(page, 25, 75), QColor(20, 40, 200)));
    EXPECT_TRUE(close_colour(at_mm(page, 105, 25), QColor(200, 30, 40)));
    EXPECT_TRUE(close_colour(at_mm(page, 105, 35), QColor(20, 40, 200)));
}

TEST_F(PdfExportTest, UnreadablePictureIsExportedAsAPlaceholder) {
    ASSERT_TRUE(test::write_solid_image(file(QStringLiteral("gone.png")), 100, 100));
    auto document = BuiltinDocument::create(210, 297, nullptr);
    add_frame(*document->pages()[0], {20, 20, 60, 60}, file(QStringLiteral("gone.png")),
              FitOption::fill_proportionally);
    // Deleted between placing and exporting. The export must still succeed, with something drawn
    // in the frame.
    ASSERT_TRUE(QFile::remove(file(QStringLiteral("gone.png"))));
    ASSERT_TRUE(export_pdf(*document, pdf));
    const auto read_back = Poppler::Document::load(pdf);
    ASSERT_TRUE(read_back);
    // Equal red and blue between 150 and 230 stand for a light grey: darker than the white paper,
    // so something was drawn, and far from black.
    const QColor colour = at_mm(read_back->page(0)->renderToImage(RENDER_DPI, RENDER_DPI), 25, 30);
    EXPECT_EQ(colour.red(), colour.blue());
    EXPECT_GT(colour.red(), 150);
    EXPECT_LT(colour.red(), 230);
}

// Every picture that went in as a placeholder is reported, once, in drawing order, on both paths
// and after a second attempt on one thread: a file deleted, emptied or renamed since it was placed,
// text that was placed under a picture's name, and text that took a picture's place later.
TEST_F(PdfExportTest, ThePicturesDrawnAsPlaceholdersAreListed) {
    auto document = BuiltinDocument::create(210, 297, nullptr);
    document->add_page();
    const auto text_file = [&](const QString& name) {
        QFile text(file(name));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("no picture here\n");
    };
    text_file(QStringLiteral("text.jpg"));
    const char* const names[] = {"fine.png",    "deleted.png", "emptied.jpg",
                                 "renamed.png", "text.jpg",    "replaced.jpg"};
    double top = 10;
    for (const char* name : names) {
        const QString path = file(QString::fromLatin1(name));
        if (!QFile::exists(path)) {
            ASSERT_TRUE(test::write_solid_image(path, 120, 80));
        }
        add_frame(*document->pages()[0], {10, top, 60, top + 30}, path,
                  FitOption::fill_proportionally);
        top += 40;
    }
    // The same picture again on page 2 is named once.
    add_frame(*document->pages()[1], {10, 10, 60, 40}, file(QStringLiteral("deleted.png")),
              FitOption::fill_proportionally);
    ASSERT_TRUE(QFile::remove(file(QStringLiteral("deleted.png"))));
    ASSERT_TRUE(QFile::resize(file(QStringLiteral("emptied.jpg")), 0));
    ASSERT_TRUE(
        QFile::rename(file(QStringLiteral("renamed.png")), file(QStringLiteral("new.png"))));
    ASSERT_TRUE(QFile::remove(file(QStringLiteral("replaced.jpg"))));
    text_file(QStringLiteral("replaced.jpg"));

    std::vector<std::string> expected;
    for (const char* name :
         {"deleted.png", "emptied.jpg", "renamed.png", "text.jpg", "replaced.jpg"})
        expected.push_back(file(QString::fromLatin1(name)).toStdString());
    const ExportOptions ways[] = {
        {.threads = 1}, {.threads = 4}, {.threads = 4, .failing_splice = 0}};
    for (ExportOptions options : ways) {
        SCOPED_TRACE(testing::Message()
                     << options.threads << " threads, failing splice " << options.failing_splice);
        std::vector<std::string> placeholders{"left over"};
        options.placeholders = &placeholders;
        ASSERT_TRUE(export_pdf(*document, pdf, {}, options));
        EXPECT_EQ(placeholders, expected);
    }
}

// The message after an export names the pictures drawn as placeholders by file name, ten at most.
TEST(ExportMessageTest, NamesUpToTenPlaceholdersAndCountsTheRest) {
    const auto paths = [](int count) {
        std::vector<std::string> list;
        for (int i = 1; i <= count; ++i)
            list.push_back("/photos/trip/" + std::to_string(i) + ".jpg");
        return list;
    };
    const QString path = QStringLiteral("/out/doc.pdf");
    EXPECT_EQ(export_done_text(2, path, {}),
              QStringLiteral("PDFを書き出しました（全 2 ページ）。\n/out/doc.pdf"));
    EXPECT_EQ(export_done_text(1, path, paths(2)),
              QStringLiteral("PDFを書き出しました（全 1 ページ）。\n"
                             "次の 2 枚は読み込めなかったため、代わりの枠で書き出しました:\n"
                             "1.jpg\n2.jpg\n\n/out/doc.pdf"));
    const QString ten = export_done_text(3, path, paths(10));
    EXPECT_TRUE(ten.contains(QStringLiteral("\n9.jpg\n10.jpg\n\n/out/doc.pdf")))
        << ten.toStdString();
    EXPECT_FALSE(ten.contains(QStringLiteral("ほか")));
    const QString twelve = export_done_text(3, path, paths(12));
    EXPECT_TRUE(twelve.contains(QStringLiteral("次の 12 枚は")));
    EXPECT_TRUE(twelve.contains(QStringLiteral("\n10.jpg\nほか 2 枚\n\n/out/doc.pdf")))
        << twelve.toStdString();
    EXPECT_FALSE(twelve.contains(QStringLiteral("11.jpg")));
}

TEST_F(PdfExportTest, FailureNamesTheFileAndLeavesAnOldFileAlone) {
    auto document = BuiltinDocument::create(210, 297, nullptr);
    // The folder in this path is never created, so the file cannot be opened for writing.
    const QString unwritable = file(QStringLiteral("no such folder/out.pdf"));
    try {
        export_pdf(*document, unwritable);
        // FAIL returns from the test, so the second half runs only after the expected exception
        // has been caught.
        FAIL() << "no error";
    } catch (const PdfExportError& error) {
        EXPECT_TRUE(QString::fromStdString(error.what()).contains(unwritable));
    }

    {
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents");
    }
    // Refusing at the first progress call is a cancel and not an error: the export returns false
    // without throwing, and what was at the path before must still be there.
    EXPECT_FALSE(export_pdf(*document, pdf, [](int, int) { return false; }));
    QFile old(pdf);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old contents"));
}

// The parallel path gives the PDF of the single-thread path: the same pages at the same sizes,
// the same pictures at the same pixel sizes, drawn alike, and the same text.
// How close the pictures of the export must stay to those of the whole picture's decode, which
// the export drew before it decoded only what a frame shows. The part's pixels may lie up to half
// an embedded pixel off the whole picture's grid (where they are drawn, too), which costs down to
// 31 dB on the hard lines of the picture below; a picture one pixel out of place gives 20 dB.
constexpr double SAME_PICTURE_DB = 28.0;

// Every fit mode in a tall frame (which crops a landscape photo's sides) and a wide one (which
// crops its rows), for each Exif orientation: the export draws what decoding the whole picture
// and cropping it drew.
TEST_F(PdfExportTest, DecodingOnlyTheVisiblePartDrawsTheSamePictures) {
    const QImage stored = test::soft_detail_picture({1200, 800});
    const FitOption fits[] = {FitOption::fill_proportionally, FitOption::proportionally,
                              FitOption::center_content, FitOption::content_aware_fit};
    const RectMm tall[] = {
        {10, 10, 44, 75}, {55, 10, 89, 75}, {100, 10, 134, 75}, {145, 10, 179, 75}};
    const RectMm wide[] = {
        {10, 90, 90, 106}, {10, 112, 90, 128}, {10, 134, 90, 150}, {10, 156, 90, 172}};
    auto document = BuiltinDocument::create(210, 297, nullptr);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        QByteArray tiff = test::exif_tiff(test::jpeg_bytes(stored.scaled(60, 40)));
        test::put_field(tiff, 18, static_cast<std::uint32_t>(orientation), 2);
        const QString path = file(QStringLiteral("o%1.jpg").arg(orientation));
        QFile photo(path);
        ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
        photo.write(test::with_exif(test::jpeg_bytes(stored, 95), tiff));
        photo.close();
        if (orientation > 1) document->add_page();
        auto& page = *document->pages().back();
        for (int i = 0; i < 4; ++i) {
            add_frame(page, tall[i], path, fits[i]);
            add_frame(page, wide[i], path, fits[i]);
        }
    }
    const QString whole = file(QStringLiteral("whole.pdf"));
    ASSERT_TRUE(export_pdf(*document, whole, {}, {.decode = decode_export_picture}));
    ASSERT_TRUE(export_pdf(*document, pdf));
    const auto expected = Poppler::Document::load(whole);
    const auto actual = Poppler::Document::load(pdf);
    ASSERT_TRUE(expected && actual);
    ASSERT_EQ(actual->numPages(), 8);
    constexpr double DPI = 200;
    const auto frame_of = [&](const QImage& page, const RectMm& frame) {
        const double px = DPI / MM_PER_INCH;
        return page.copy(
            QRectF(frame.left * px, frame.top * px, frame.width() * px, frame.height() * px)
                .toRect());
    };
    for (int index = 0; index < 8; ++index) {
        const QImage want = expected->page(index)->renderToImage(DPI, DPI);
        const QImage got = actual->page(index)->renderToImage(DPI, DPI);
        for (int i = 0; i < 4; ++i)
            for (const RectMm& frame : {tall[i], wide[i]}) {
                SCOPED_TRACE(testing::Message() << "orientation " << index + 1 << ", fit " << i
                                                << ", frame at " << frame.left << "," << frame.top);
                EXPECT_GE(test::psnr(frame_of(got, frame), frame_of(want, frame)), SAME_PICTURE_DB);
            }
    }
}

// However many threads, the decodes that run at once hold no more than the pipeline's bytes,
// and a picture larger than all of them is still prepared, alone.
TEST_F(PdfExportTest, PicturesInFlightStayWithinTheirBytes) {
    Graphic graphic;
    graphic.path = "any.jpg";
    graphic.kind = GraphicKind::raster;
    graphic.natural_width_pt = graphic.natural_height_pt = 50 / MM_PER_POINT;
    const std::vector<ExportPictureJob> jobs(12, {graphic, {0, 0, 50, 50}});
    const std::size_t one = export_job_bytes(jobs[0]);
    ASSERT_GT(one, std::size_t{1} << 20);
    const struct {
        std::size_t bytes;
        int at_once;
    } cases[] = {{1, 1}, {one, 1}, {3 * one, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::atomic<int> running{0}, most{0};
        const ExportDecode decode = [&](const Graphic&, int, std::stop_token) {
            const int now = ++running;
            for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
            }
            // Room for the others to start, if the pipeline let them.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            --running;
            // Larger than the frame needs: the pipeline learns that its jobs hold more than it
            // estimated, never less.
            QImage picture(1200, 1200, QImage::Format_RGB32);
            picture.fill(Qt::red);
            return picture;
        };
        ExportPicturePipeline pipeline(jobs, 4, decode, imaging::decode_service(), c.bytes);
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            const auto picture = pipeline.next({});
            ASSERT_TRUE(picture);
            EXPECT_EQ(picture->kind, ExportPicture::Kind::jpeg);
        }
        EXPECT_LE(most.load(), c.at_once);
    }
}

// The parallel path gives the PDF of the single-thread path: the same pages at the same sizes,
// the same pictures at the same pixel sizes, drawn alike, and the same text.
TEST_F(PdfExportTest, ParallelExportGivesTheSingleThreadPdf) {
    ASSERT_TRUE(PdfImageSplicer::works());  // else every export takes the single-thread path
    const auto document = mixed_document();
    const QString single = file(QStringLiteral("single.pdf"));
    const QString parallel = file(QStringLiteral("parallel.pdf"));
    // The empty braces leave the progress callback unset, so neither export can be cancelled. The
    // two calls differ in the thread count and the output path alone.
    ASSERT_TRUE(export_pdf(*document, single, {}, {.threads = 1}));
    ASSERT_TRUE(export_pdf(*document, parallel, {}, {.threads = 4}));

    const auto expected = Poppler::Document::load(single);
    const auto actual = Poppler::Document::load(parallel);
    ASSERT_TRUE(expected && actual);
    ASSERT_EQ(actual->numPages(), 3);
    ASSERT_EQ(actual->numPages(), expected->numPages());
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        const auto want = expected->page(index);
        const auto got = actual->page(index);
        // Both files come from the same document, so sizes, text and pixels are compared exactly,
        // without the tolerances used elsewhere.
        EXPECT_EQ(got->pageSizeF(), want->pageSizeF());
        EXPECT_EQ(got->text(QRectF()), want->text(QRectF()));
        const QImage want_image = want->renderToImage(RENDER_DPI, RENDER_DPI);
        const QImage got_image = got->renderToImage(RENDER_DPI, RENDER_DPI);
        EXPECT_TRUE(got_image == want_image);
    }
    // Two equal but blank files would pass the comparison above, so known colours are probed too.
    // The 4:5 green picture, for one, is 56 by 70 mm in its 90 by 70 mm frame and spans 127 to 183
    // mm across, which holds the point at 150.
    const QImage page1 = actual->page(0)->renderToImage(RENDER_DPI, RENDER_DPI);
    EXPECT_TRUE(close_colour(at_mm(page1, 50, 40), QColor(200, 30, 40)));
    EXPECT_TRUE(close_colour(at_mm(page1, 150, 40), QColor(30, 160, 60)));
    EXPECT_TRUE(close_colour(at_mm(page1, 55, 145), QColor(20, 40, 200)));
    EXPECT_EQ(at_mm(page1, 12, 102), PAPER_WHITE);  // outside the halo's circle
    EXPECT_TRUE(actual->page(0)->text(QRectF()).contains(QStringLiteral("キャプション")));
    EXPECT_TRUE(close_colour(at_mm(actual->page(2)->renderToImage(RENDER_DPI, RENDER_DPI), 30, 100),
                             QColor(230, 200, 20)));
    // Every object of the cross-reference table is where the table says: a reader that had to
    // rebuild the table would hide a wrong offset.
    QFile written(parallel);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // The last occurrence counts, as the trailer stands at the end of the file. The keyword and
    // its line break are 10 bytes long, and the number after them is the byte offset of the table.
    const qsizetype start_xref = bytes.lastIndexOf("startxref\n");
    ASSERT_GT(start_xref, 0);
    const qsizetype xref = bytes.mid(start_xref + 10).split('\n').value(0).trimmed().toLongLong();
    ASSERT_EQ(bytes.mid(xref, 5), QByteArray("xref\n"));
    const QList<QByteArray> section = bytes.mid(xref + 5).split('\n');
    const int count = section.value(0).split(' ').value(1).toInt();
    // Guards against a header that was misread: with a count of 0 the loop below would check
    // nothing and pass.
    ASSERT_GT(count, 10);
    for (int object = 1; object < count; ++object) {
        const QByteArray entry = section.value(object + 1);
        // An entry starts with the offset as ten digits, padded with zeros.
        const qsizetype offset = entry.left(10).toLongLong();
        EXPECT_TRUE(bytes.mid(offset).startsWith(QByteArray::number(object) + " 0 obj"))
            << "object " << object;
    }
    // Just this last part depends on the tool; without it the test still counts for what was
    // checked above.
    if (!QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty()) {
        const auto sizes = embedded_image_sizes(parallel);
        EXPECT_EQ(sizes, embedded_image_sizes(single));
        // Red, green, halo and wide are the four pictures whose files exist. The lower bound also
        // catches a tool that failed on both files, where two empty lists would be equal.
        EXPECT_GE(sizes.size(), 4u);
    }
}

// A cancel at any page leaves no file where there was none and the old file as it was, and no
// temporary file beside it.
TEST_F(PdfExportTest, CancelledExportLeavesNoFileAndTheOldOneUntouched) {
    const auto document = mixed_document();
    // Listed after the document has written its pictures, so this is the state that each round has
    // to come back to.
    const QStringList before = QDir(folder.path()).entryList(QDir::Files);
    for (const int threads : {1, 4}) {
        for (const int cancel_at : {0, 1, 2}) {
            for (const bool old_file : {false, true}) {
                SCOPED_TRACE(testing::Message() << threads << " threads, cancel at page "
                                                << cancel_at << (old_file ? ", old file" : ""));
                // The block closes the file, and so flushes it, before the export starts.
                if (old_file) {
                    QFile old(pdf);
                    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                    old.write("old contents");
                }
                int calls = 0;
                // The callback agrees to the pages before cancel_at and refuses from there on.
                // With cancel_at 1, page 0 gets true and page 1 false, so at least two calls must
                // have been made.
                EXPECT_FALSE(export_pdf(*document, pdf,
                                        [&](int page, int count) {
                                            EXPECT_EQ(count, 3);
                                            ++calls;
                                            return page < cancel_at;
                                        },
                                        {.threads = threads}));
                EXPECT_GE(calls, cancel_at + 1);
                if (old_file) {
                    QFile old(pdf);
                    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
                    EXPECT_EQ(old.readAll(), QByteArray("old contents"));
                    // Removed again so that the listing can match and the next round starts
                    // without an old file.
                    ASSERT_TRUE(QFile::remove(pdf));
                }
                // A fresh QDir reads the folder anew, and the names come sorted, so the lists can
                // be compared directly.
                EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), before);
            }
        }
    }
}

// A device that takes `room` bytes and fails every write after them, as a full disk does.
class FailingDevice : public QIODevice {
  public:
    explicit FailingDevice(qint64 room) : room_(room) { open(QIODevice::WriteOnly); }
    qint64 written() const { return written_; }

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override {
        if (written_ + size > room_) {
            setErrorString(QStringLiteral("device full"));
            return -1;
        }
        written_ += size;
        return size;
    }

  private:
    qint64 room_;
    qint64 written_ = 0;
};

// A write that fails anywhere in the file ends the export with the reason, on both paths; a
// full disk is named as such.
TEST_F(PdfExportTest, AFailedWriteEndsTheExportWithItsReason) {
    const ExportDocument document = ExportDocument::of(*mixed_document());
    QBuffer whole;
    ASSERT_TRUE(whole.open(QIODevice::WriteOnly));
    ASSERT_TRUE(export_pdf(document, whole, QStringLiteral("whole.pdf")));
    const qint64 size = whole.data().size();
    for (const int threads : {1, 4}) {
        for (const qint64 room : {qint64{0}, qint64{500}, size / 2, size - 100}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, room " << room);
            FailingDevice device(room);
            try {
                export_pdf(document, device, QStringLiteral("out.pdf"), {}, {.threads = threads});
                ADD_FAILURE() << "no error";
            } catch (const PdfExportError& error) {
                const QString text = QString::fromStdString(error.what());
                EXPECT_TRUE(text.contains(QStringLiteral("out.pdf"))) << error.what();
                EXPECT_TRUE(text.contains(QStringLiteral("device full"))) << error.what();
            }
        }
    }
    QFile full(QStringLiteral("/dev/full"));
    if (full.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        try {
            export_pdf(document, full, QStringLiteral("out.pdf"));
            ADD_FAILURE() << "no error";
        } catch (const PdfExportError& error) {
            EXPECT_TRUE(QString::fromStdString(error.what())
                            .contains(QStringLiteral("保存先の空き容量が足りません")))
                << error.what();
        }
    }
}

// A disk that fills up takes part of a write and fails only the next one, which Qt alone names; a
// file on /dev/full that takes the first half of every piece as a disk about to fill up does.
class FillingUpFile : public QFile {
  public:
    FillingUpFile() : QFile(QStringLiteral("/dev/full")) {}

  protected:
    qint64 writeData(const char* data, qint64 size) override {
        if (std::exchange(short_next_, false) && size > 1) return size / 2;
        short_next_ = true;
        return QFile::writeData(data, size);
    }

  private:
    bool short_next_ = true;
};

TEST_F(PdfExportTest, AShortWriteOfAFullDiskIsNamedAsSuch) {
    const ExportDocument document = ExportDocument::of(*mixed_document());
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        FillingUpFile full;
        if (!full.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            GTEST_SKIP() << "/dev/full cannot be opened";
        try {
            export_pdf(document, full, QStringLiteral("out.pdf"), {}, {.threads = threads});
            ADD_FAILURE() << "no error";
        } catch (const PdfExportError& error) {
            EXPECT_STREQ(error.what(),
                         "PDFを書き出せませんでした: out.pdf\n"
                         "保存先の空き容量が足りません。");
        }
    }
}

// A small file system of its own, mounted for this process alone, which needs root (or the right
// to make mounts); without it the test says so and is skipped.
class SmallFileSystem {
  public:
    explicit SmallFileSystem(const QString& where, const char* options) : where_(where) {
        if (unshare(CLONE_NEWNS) != 0) {
            why_not_ = std::string("no mount namespace of its own: ") + std::strerror(errno);
            return;
        }
        // Mounts made from here on stay in this process's namespace.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tavrelle-test", where.toLocal8Bit().constData(), "tmpfs", 0, options) != 0) {
            why_not_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~SmallFileSystem() {
        if (mounted_) umount2(where_.toLocal8Bit().constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    const std::string& why_not() const { return why_not_; }

  private:
    QString where_;
    bool mounted_ = false;
    std::string why_not_;
};

// An export onto a full 2 MB tmpfs says the space is short, on both paths, and leaves nothing
// behind of what it wrote.
TEST_F(PdfExportTest, AnExportOntoAFullFileSystemSaysTheSpaceIsShort) {
    const QString small = file(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(small));
    const SmallFileSystem mounted(small, "size=2m");
    if (!mounted.why_not().empty()) GTEST_SKIP() << mounted.why_not();
    const ExportDocument document = ExportDocument::of(*mixed_document());
    QBuffer whole;
    ASSERT_TRUE(whole.open(QIODevice::WriteOnly));
    ASSERT_TRUE(export_pdf(document, whole, QStringLiteral("whole.pdf")));
    // What is left is half the PDF and a few bytes more, so that a piece goes in only in part.
    {
        QFile filler(QDir(small).filePath(QStringLiteral("filler")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        filler.close();
        ASSERT_TRUE(filler.resize(filler.size() - whole.data().size() / 2 - 1000));
    }
    const QString target = QDir(small).filePath(QStringLiteral("out.pdf"));
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        try {
            export_pdf(document, target, {}, {.threads = threads});
            ADD_FAILURE() << "no error";
        } catch (const PdfExportError& error) {
            EXPECT_TRUE(QString::fromStdString(error.what())
                            .endsWith(QStringLiteral("\n保存先の空き容量が足りません。")))
                << error.what();
        }
        EXPECT_EQ(QDir(small).entryList(QDir::Files), QStringList{QStringLiteral("filler")});
    }
}

// A file that cannot grow any further (here: the process may write no larger files) fails the
// export, which names the reason, and the old file is as it was.
TEST_F(PdfExportTest, AFileThatCannotBeWrittenLeavesTheOldOne) {
    const ExportDocument document = ExportDocument::of(*mixed_document());
    QBuffer whole;
    ASSERT_TRUE(whole.open(QIODevice::WriteOnly));
    ASSERT_TRUE(export_pdf(document, whole, QStringLiteral("whole.pdf")));
    {
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents");
    }
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    limited.rlim_cur = static_cast<rlim_t>(whole.data().size() / 2);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::optional<std::string> failure;
    int failures = 0;
    for (const int threads : {1, 4}) {
        try {
            export_pdf(document, pdf, {}, {.threads = threads});
        } catch (const PdfExportError& error) {
            failure = error.what();
            ++failures;
        }
    }
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failures, 2);
    EXPECT_TRUE(QString::fromStdString(*failure).contains(QStringLiteral("書き込めませんでした")))
        << *failure;
    QFile old(pdf);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old contents"));
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("*.pdf*")}, QDir::Files),
              QStringList{QStringLiteral("out.pdf")});
}

TEST_F(PdfExportTest, WriteFailuresAreNamedInJapanese) {
    const QString here = file(QStringLiteral("out.pdf"));
    const QString gone = file(QStringLiteral("gone/out.pdf"));
    const struct {
        QString path;
        QFileDevice::FileError error;
        QString reason;
    } cases[] = {
        {here, QFileDevice::ResourceError, QStringLiteral("保存先の空き容量が足りません。")},
        {gone, QFileDevice::OpenError, QStringLiteral("保存先のフォルダが見つかりません。")},
        {gone, QFileDevice::RenameError, QStringLiteral("保存先のフォルダが見つかりません。")},
        {here, QFileDevice::PermissionsError, QStringLiteral("保存先に書き込む権限がありません。")},
        {here, QFileDevice::WriteError, QStringLiteral("書き込めませんでした（system text）。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        EXPECT_EQ(write_failure_reason(c.path, c.error, QStringLiteral("system text")), c.reason);
    }
    // A full disk or quota that Qt does not call a resource error is named by the system's text.
    for (const int code : {ENOSPC, EDQUOT}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(write_failure_reason(here, QFileDevice::WriteError, qt_error_string(code)),
                  QStringLiteral("保存先の空き容量が足りません。"));
    }
    try {
        export_pdf(*mixed_document(), gone);
        ADD_FAILURE() << "no error";
    } catch (const PdfExportError& error) {
        EXPECT_TRUE(QString::fromStdString(error.what())
                        .contains(QStringLiteral("保存先のフォルダが見つかりません")))
            << error.what();
    }
}

// Warnings logged while the test holds it.
class CapturedWarnings {
  public:
    CapturedWarnings() { previous_ = qInstallMessageHandler(&CapturedWarnings::handle); }
    ~CapturedWarnings() { qInstallMessageHandler(previous_); }
    static QStringList& texts() {
        static QStringList texts;
        return texts;
    }

  private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg) texts().append(text);
    }
    QtMessageHandler previous_;
};

// A splice that cannot be done costs the parallel path, not the export: the file is the
// single-thread path's, and only the log says so.
TEST_F(PdfExportTest, AFailedSpliceIsWrittenAgainOnOneThread) {
    const auto document = mixed_document();
    const QString single = file(QStringLiteral("single.pdf"));
    ASSERT_TRUE(export_pdf(*document, single, {}, {.threads = 1}));
    {
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents");
    }
    CapturedWarnings::texts().clear();
    {
        const CapturedWarnings warnings;
        ASSERT_TRUE(export_pdf(*document, pdf, {}, {.threads = 4, .failing_splice = 1}));
    }
    EXPECT_EQ(CapturedWarnings::texts().filter(QStringLiteral("one thread")).size(), 1)
        << CapturedWarnings::texts().join(u'\n').toStdString();
    const auto expected = Poppler::Document::load(single);
    const auto actual = Poppler::Document::load(pdf);
    ASSERT_TRUE(expected && actual);
    ASSERT_EQ(actual->numPages(), expected->numPages());
    for (int index = 0; index < actual->numPages(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(actual->page(index)->text(QRectF()), expected->page(index)->text(QRectF()));
        EXPECT_TRUE(actual->page(index)->renderToImage(RENDER_DPI, RENDER_DPI) ==
                    expected->page(index)->renderToImage(RENDER_DPI, RENDER_DPI));
    }
}

// A decode that throws (here: out of memory) gives that picture's placeholder, on both paths; the
// others are drawn, and the export neither ends nor waits forever.
TEST_F(PdfExportTest, ADecodeThatThrowsGivesAPlaceholder) {
    const auto document = mixed_document();
    std::atomic<int> thrown = 0;
    const ExportDecode decode = [&](const Graphic& graphic, int side, std::stop_token stop) {
        if (graphic.path.ends_with("red.jpg")) {
            ++thrown;
            throw std::bad_alloc();
        }
        return decode_export_picture(graphic, side, std::move(stop));
    };
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        thrown = 0;
        ASSERT_TRUE(export_pdf(*document, pdf, {}, {.threads = threads, .decode = decode}));
        EXPECT_EQ(thrown, 1);
        const auto read_back = Poppler::Document::load(pdf);
        ASSERT_TRUE(read_back);
        const QImage page = read_back->page(0)->renderToImage(RENDER_DPI, RENDER_DPI);
        const QColor placeholder = at_mm(page, 30, 30);
        EXPECT_EQ(placeholder.red(), placeholder.blue());
        EXPECT_GT(placeholder.red(), 150);
        EXPECT_TRUE(close_colour(at_mm(page, 150, 40), QColor(30, 160, 60)));
        EXPECT_TRUE(read_back->page(0)->text(QRectF()).contains(QStringLiteral("red.jpg")));
    }
}

}  // namespace
}  // namespace tavrelle::host
