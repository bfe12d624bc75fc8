#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "automation/builtin/builtin_document.h"
#include "automation/builtin/page_renderer.h"
#include "test_images.h"

namespace tavrelle::host {
namespace {

using test::close_colour;
using test::PAPER_WHITE;
using test::SOLID;

constexpr double PAGE_MM = 100.0;
constexpr int PX_PER_MM = 4;

// A 100 × 100 mm page with one 40 mm square frame at (20, 20), drawn at 4 px per mm.
class PageRendererTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        document = BuiltinDocument::create(PAGE_MM, PAGE_MM, nullptr);
        frame = document->pages()[0]->add_frame();
        frame->set_bounds_mm({20, 20, 60, 60});
    }

    QString file(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }

    QImage render() {
        QImage canvas(PAGE_MM * PX_PER_MM, PAGE_MM * PX_PER_MM, QImage::Format_RGB32);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        renderer.render(painter, *document, *document->pages()[0], QRectF(canvas.rect()));
        return canvas;
    }

    static QColor at_mm(const QImage& image, double x_mm, double y_mm) {
        return image.pixelColor(static_cast<int>(x_mm * PX_PER_MM),
                                static_cast<int>(y_mm * PX_PER_MM));
    }

    QTemporaryDir folder;
    std::shared_ptr<BuiltinDocument> document;
    std::shared_ptr<BuiltinFrame> frame;
    PageRenderer renderer;
};

// A 2:1 picture filled into the square frame reaches 20 mm beyond it on both sides; only the part
// inside the frame may show, in every format the window draws.
TEST_F(PageRendererTest, FilledPictureShowsInsideItsFrameOnly) {
    for (const char* name : {"solid.png", "solid.jpg", "solid.tif", "solid.pdf"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(test::write_solid_image(file(name), 200, 100));
        frame->place(file(name).toStdString());
        frame->fit(FitOption::fill_proportionally);
        frame->fit(FitOption::center_content);
        ASSERT_NEAR(frame->graphic()->rect_mm().left, 0.0, 1e-6);

        const QImage page = render();
        EXPECT_TRUE(close_colour(at_mm(page, 40, 40), SOLID));
        EXPECT_TRUE(close_colour(at_mm(page, 21, 21), SOLID));
        EXPECT_TRUE(close_colour(at_mm(page, 59, 59), SOLID));
        EXPECT_EQ(at_mm(page, 10, 40), PAPER_WHITE);  // the graphic's hidden left part
        EXPECT_EQ(at_mm(page, 70, 40), PAPER_WHITE);  // and its right part
        EXPECT_EQ(at_mm(page, 40, 10), PAPER_WHITE);
        renderer.clear_cache();
    }
}

TEST_F(PageRendererTest, PageFitsTheTargetAndLeavesTheRestAlone) {
    ASSERT_TRUE(test::write_solid_image(file("solid.png"), 100, 100));
    frame->place(file("solid.png").toStdString());
    frame->fit(FitOption::fill_proportionally);
    QImage canvas(300, 300, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        QPainter painter(&canvas);
        renderer.render(painter, *document, *document->pages()[0], QRectF(100, 100, 100, 100));
    }
    EXPECT_EQ(canvas.pixelColor(50, 50), QColor(Qt::black));
    EXPECT_EQ(canvas.pixelColor(105, 105), PAPER_WHITE);
    EXPECT_TRUE(close_colour(canvas.pixelColor(140, 140), SOLID));
}

// Repaints draw the decoded copy: once drawn, the picture shows even after its file is gone, and
// the cache holds a copy sized to the screen, not the file's pixels.
TEST_F(PageRendererTest, RepaintsUseTheDownscaledCopy) {
    ASSERT_TRUE(test::write_solid_image(file("large.png"), 4000, 4000));
    frame->place(file("large.png").toStdString());
    frame->fit(FitOption::fill_proportionally);
    render();
    const std::size_t bytes = renderer.cache().bytes();
    EXPECT_GT(bytes, 0u);
    EXPECT_LE(bytes, std::size_t{256} * 256 * 4);  // 160 px on screen: the 256 px copy
    ASSERT_TRUE(QFile::remove(file("large.png")));
    const QImage page = render();
    EXPECT_TRUE(close_colour(at_mm(page, 40, 40), SOLID));
    EXPECT_EQ(renderer.cache().bytes(), bytes);
}

// A file that cannot be read (no reader understands it, or it went away after placing) is a grey
// placeholder, still clipped to the frame.
TEST_F(PageRendererTest, UnreadablePictureIsAGreyPlaceholder) {
    const auto grey_at_quarter = [&](const QImage& page) {
        const QColor colour = at_mm(page, 25, 30);
        return colour.red() == colour.green() && colour.green() == colour.blue() &&
               colour.red() > 150 && colour.red() < 230;
    };
    {
        QFile junk(file("junk.jpg"));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("this is no picture");
    }
    frame->place(file("junk.jpg").toStdString());
    ASSERT_EQ(frame->graphic()->kind, GraphicKind::unreadable);
    const QImage junk_page = render();
    EXPECT_TRUE(grey_at_quarter(junk_page));
    EXPECT_EQ(at_mm(junk_page, 10, 30), PAPER_WHITE);

    ASSERT_TRUE(test::write_solid_image(file("gone.png"), 100, 100));
    frame->place(file("gone.png").toStdString());
    frame->fit(FitOption::fill_proportionally);
    ASSERT_TRUE(QFile::remove(file("gone.png")));
    EXPECT_TRUE(grey_at_quarter(render()));
}

}  // namespace
}  // namespace tavrelle::host
