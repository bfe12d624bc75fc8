#include <gtest/gtest.h>
#include <poppler-qt6.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "automation/builtin/builtin_document.h"
#include "automation/builtin/pdf_export.h"
#include "builtin_test_images.h"

namespace tavrelle::host {
namespace {

using test::close_colour;
using test::PAPER_WHITE;
using test::SOLID;

constexpr double POINTS_PER_MM = 72.0 / 25.4;
constexpr double RENDER_DPI = 72.0;

class PdfExportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        pdf = folder.filePath(QStringLiteral("out.pdf"));
    }

    QString file(const QString& name) const { return folder.filePath(name); }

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
        const double px_per_mm = RENDER_DPI / 25.4;
        return page.pixelColor(static_cast<int>(x_mm * px_per_mm),
                               static_cast<int>(y_mm * px_per_mm));
    }

    // The sizes of the pictures embedded in the file, as pdfimages lists them.
    std::vector<QSize> embedded_image_sizes() const {
        std::vector<QSize> sizes;
        QProcess lister;
        lister.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
        if (!lister.waitForFinished(30000)) return sizes;
        const QStringList lines = QString::fromUtf8(lister.readAllStandardOutput())
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& line : lines.mid(2)) {
            const QStringList fields = line.simplified().split(QLatin1Char(' '));
            if (fields.size() > 4 && fields[2] == QStringLiteral("image"))
                sizes.emplace_back(fields[3].toInt(), fields[4].toInt());
        }
        return sizes;
    }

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
        const QSizeF size = read_back->page(index)->pageSizeF();
        EXPECT_NEAR(size.width(), 210 * POINTS_PER_MM, 0.5);
        EXPECT_NEAR(size.height(), 297 * POINTS_PER_MM, 0.5);
    }
    const QImage page2 = read_back->page(1)->renderToImage(RENDER_DPI, RENDER_DPI);
    EXPECT_TRUE(close_colour(at_mm(page2, 70, 80), SOLID));
    EXPECT_TRUE(close_colour(at_mm(page2, 52, 62), SOLID));
    EXPECT_TRUE(close_colour(at_mm(page2, 88, 98), SOLID));
    EXPECT_EQ(at_mm(page2, 40, 80), PAPER_WHITE);
    EXPECT_EQ(at_mm(page2, 100, 80), PAPER_WHITE);
    EXPECT_EQ(at_mm(page2, 70, 55), PAPER_WHITE);
    const QImage page1 = read_back->page(0)->renderToImage(RENDER_DPI, RENDER_DPI);
    EXPECT_EQ(at_mm(page1, 70, 80), PAPER_WHITE);
}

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
    EXPECT_NEAR(sizes[0].width(), 300, 2);
    EXPECT_NEAR(sizes[0].height(), 300, 2);
    EXPECT_EQ(sizes[1], QSize(50, 50));
}

TEST_F(PdfExportTest, UnreadablePictureIsExportedAsAPlaceholder) {
    ASSERT_TRUE(test::write_solid_image(file(QStringLiteral("gone.png")), 100, 100));
    auto document = BuiltinDocument::create(210, 297, nullptr);
    add_frame(*document->pages()[0], {20, 20, 60, 60}, file(QStringLiteral("gone.png")),
              FitOption::fill_proportionally);
    ASSERT_TRUE(QFile::remove(file(QStringLiteral("gone.png"))));
    ASSERT_TRUE(export_pdf(*document, pdf));
    const auto read_back = Poppler::Document::load(pdf);
    ASSERT_TRUE(read_back);
    const QColor colour = at_mm(read_back->page(0)->renderToImage(RENDER_DPI, RENDER_DPI), 25, 30);
    EXPECT_EQ(colour.red(), colour.blue());
    EXPECT_GT(colour.red(), 150);
    EXPECT_LT(colour.red(), 230);
}

TEST_F(PdfExportTest, FailureNamesTheFileAndLeavesAnOldFileAlone) {
    auto document = BuiltinDocument::create(210, 297, nullptr);
    const QString unwritable = file(QStringLiteral("no such folder/out.pdf"));
    try {
        export_pdf(*document, unwritable);
        FAIL() << "no error";
    } catch (const PdfExportError& error) {
        EXPECT_TRUE(QString::fromStdString(error.what()).contains(unwritable));
    }

    {
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents");
    }
    EXPECT_FALSE(export_pdf(*document, pdf, [](int, int) { return false; }));
    QFile old(pdf);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old contents"));
}

}  // namespace
}  // namespace tavrelle::host
