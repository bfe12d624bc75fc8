// "向きを合わせて回転" on the built-in document: the run's fit script turns a picture whose
// orientation differs from its frame's a quarter clockwise before it fits it; the page, its PDF
// and the preview draw the same turned picture.

#include <gtest/gtest.h>
#include <poppler-qt6.h>

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>
#include <string>
#include <vector>

#include "automation/builtin/builtin_application.h"
#include "automation/builtin/page_renderer.h"
#include "automation/builtin/pdf_export.h"
#include "automation/indesign_connector.h"
#include "gui/preview_picture.h"
#include "imaging/picture_fit.h"
#include "test_images.h"

namespace tavrelle {
namespace {

using host::BuiltinApplication;
using host::Graphic;
using test::close_colour;

const QColor LEFT_HALF(220, 30, 30), RIGHT_HALF(30, 30, 220);

// A picture whose left half is red and right half blue, at 72 ppi (a pixel is a point).
bool write_halves(const QString& path, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(RIGHT_HALF);
    QPainter(&image).fillRect(0, 0, width / 2, height, LEFT_HALF);
    const int dots_per_metre = static_cast<int>(std::lround(72 / 0.0254));
    image.setDotsPerMeterX(dots_per_metre);
    image.setDotsPerMeterY(dots_per_metre);
    return image.save(path);
}

class TurnToFrameTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    std::string picture(const char* name, int width, int height) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(write_halves(path, width, height));
        return path.toStdString();
    }

    // One picture placed into one slot of a fresh 200 mm square page by the connector's run.
    Graphic place(const std::string& file, const RectDefinition& slot, const char* fit, bool turn) {
        app.new_document(200, 200);
        PlacementOptions options;
        options.turn_to_frame = turn;
        place_images_on_grid(&app, {file}, {slot}, fit, nullptr, options);
        const auto& frames = app.document()->pages()[0]->frames();
        EXPECT_EQ(frames.size(), 1u);
        return *frames.back()->graphic();
    }

    QTemporaryDir folder;
    BuiltinApplication app;
};

// Every fit mode, each picture orientation in each frame orientation: turned exactly when one is
// landscape and the other portrait, then fitted by its turned box as the mode fits.
TEST_F(TurnToFrameTest, FitModesByOrientations) {
    const struct Shape {
        const char* name;
        int w, h;
    } pictures[] = {
        {"landscape.png", 300, 200}, {"portrait.png", 200, 300}, {"square.png", 240, 240}};
    const struct Slot {
        const char* name;
        RectDefinition rect;
    } frames[] = {{"portrait", {20, 30, 40, 60, 0, 0}},
                  {"landscape", {20, 30, 60, 40, 0, 0}},
                  {"square", {20, 30, 50, 50, 0, 0}}};
    const char* modes[] = {"fill", "center", "actual_size", "content_aware"};
    for (const Shape& shape : pictures) {
        const std::string file = picture(shape.name, shape.w, shape.h);
        for (const Slot& slot : frames) {
            for (const char* mode : modes) {
                for (const bool turn : {false, true}) {
                    SCOPED_TRACE(std::string(shape.name) + " in a " + slot.name + " frame, " +
                                 mode + (turn ? ", turned to the frame" : ""));
                    const Graphic g = place(file, slot.rect, mode, turn);
                    const bool differs = (shape.w != shape.h) && (slot.rect.w != slot.rect.h) &&
                                         ((shape.w > shape.h) != (slot.rect.w > slot.rect.h));
                    const bool turned = turn && differs;
                    EXPECT_EQ(g.rotation_angle, turned ? -90.0 : 0.0);
                    EXPECT_EQ(g.clockwise_quarters(), turned ? 1 : 0);
                    // The box's sides are the picture's, swapped when turned.
                    const double box_w = turned ? g.natural_height_pt : g.natural_width_pt;
                    const double box_h = turned ? g.natural_width_pt : g.natural_height_pt;
                    EXPECT_NEAR(g.width_mm() / g.height_mm(), box_w / box_h, 1e-9);
                    const host::RectMm box = g.rect_mm();
                    const double eps = 1e-6;
                    const std::string m = mode;
                    if (m == "fill" || m == "content_aware") {
                        EXPECT_LE(box.left, slot.rect.x + eps);
                        EXPECT_LE(box.top, slot.rect.y + eps);
                        EXPECT_GE(box.right, slot.rect.x + slot.rect.w - eps);
                        EXPECT_GE(box.bottom, slot.rect.y + slot.rect.h - eps);
                        // Turned to its frame, a picture is cropped less than it would be.
                        if (turned) {
                            const Graphic unturned = place(file, slot.rect, mode, false);
                            EXPECT_LT(g.width_mm() * g.height_mm(),
                                      unturned.width_mm() * unturned.height_mm());
                        }
                    } else if (m == "center") {
                        EXPECT_GE(box.left, slot.rect.x - eps);
                        EXPECT_GE(box.top, slot.rect.y - eps);
                        EXPECT_LE(box.right, slot.rect.x + slot.rect.w + eps);
                        EXPECT_LE(box.bottom, slot.rect.y + slot.rect.h + eps);
                    } else {
                        EXPECT_NEAR(g.width_mm(), box_w * MM_PER_POINT, 1e-9);
                        EXPECT_NEAR(g.height_mm(), box_h * MM_PER_POINT, 1e-9);
                    }
                    // Every mode but content-aware centres the box on the frame.
                    if (m != "content_aware") {
                        EXPECT_NEAR((box.left + box.right) / 2, slot.rect.x + slot.rect.w / 2, eps);
                        EXPECT_NEAR((box.top + box.bottom) / 2, slot.rect.y + slot.rect.h / 2, eps);
                    }
                    // The preview's fit of the same picture is the same box.
                    const imaging::PictureFit fit = imaging::fit_picture(
                        QSizeF(g.natural_width_pt, g.natural_height_pt),
                        QRectF(slot.rect.x, slot.rect.y, slot.rect.w, slot.rect.h), MM_PER_POINT,
                        preview_fit_mode(QString::fromLatin1(mode)), {0.5, 0.5}, turn);
                    EXPECT_EQ(fit.turned, turned);
                    if (m != "content_aware") {
                        EXPECT_NEAR(fit.picture.left(), box.left, eps);
                        EXPECT_NEAR(fit.picture.top(), box.top, eps);
                        EXPECT_NEAR(fit.picture.width(), g.width_mm(), eps);
                        EXPECT_NEAR(fit.picture.height(), g.height_mm(), eps);
                    }
                }
            }
        }
    }
}

// The picture's left half is red: turned a quarter clockwise into a portrait frame, red is on top
// and blue below, on the page, in its PDF and in the preview alike.
TEST_F(TurnToFrameTest, PageThePdfAndThePreviewDrawTheSameTurnedPicture) {
    const std::string file = picture("wide.png", 300, 200);
    const RectDefinition slot{40, 40, 80, 120, 0, 0};  // portrait, 80 × 120 mm
    place(file, slot, "fill", true);
    const auto& document = *app.document();
    const auto near_top = [](const QImage& image, double px_per_mm) {
        return image.pixelColor(static_cast<int>(80 * px_per_mm), static_cast<int>(60 * px_per_mm));
    };
    const auto near_bottom = [](const QImage& image, double px_per_mm) {
        return image.pixelColor(static_cast<int>(80 * px_per_mm),
                                static_cast<int>(140 * px_per_mm));
    };

    constexpr double PX_PER_MM = 2;
    QImage page(400, 400, QImage::Format_RGB32);
    {
        QPainter painter(&page);
        host::PageRenderer renderer;
        renderer.render(painter, document, *document.pages()[0], QRectF(page.rect()));
    }
    EXPECT_TRUE(close_colour(near_top(page, PX_PER_MM), LEFT_HALF));
    EXPECT_TRUE(close_colour(near_bottom(page, PX_PER_MM), RIGHT_HALF));

    const QString pdf = folder.filePath(QStringLiteral("turned.pdf"));
    ASSERT_TRUE(host::export_pdf(document, pdf));
    const auto read_back = Poppler::Document::load(pdf);
    ASSERT_TRUE(read_back);
    const double dpi = PX_PER_MM * 25.4;
    const QImage printed = read_back->page(0)->renderToImage(dpi, dpi);
    EXPECT_TRUE(close_colour(near_top(printed, PX_PER_MM), LEFT_HALF, 20));
    EXPECT_TRUE(close_colour(near_bottom(printed, PX_PER_MM), RIGHT_HALF, 20));

    // The preview, at the same 2 px per mm.
    QImage source(QString::fromStdString(file));
    const QRectF frame(slot.x * PX_PER_MM, slot.y * PX_PER_MM, slot.w * PX_PER_MM,
                       slot.h * PX_PER_MM);
    const imaging::PictureFit fit =
        imaging::fit_picture(QSizeF(300, 200), frame, 1, imaging::FitMode::fill, {0.5, 0.5}, true);
    ASSERT_TRUE(fit.turned);
    QGraphicsScene scene(0, 0, 400, 400);
    auto* box = scene.addRect(frame, QPen(Qt::NoPen), QBrush(Qt::white));
    new PreviewPicture(source, fit, box);
    QImage preview(400, 400, QImage::Format_RGB32);
    preview.fill(Qt::white);
    {
        QPainter painter(&preview);
        scene.render(&painter, QRectF(preview.rect()), scene.sceneRect());
    }
    EXPECT_TRUE(close_colour(near_top(preview, PX_PER_MM), LEFT_HALF));
    EXPECT_TRUE(close_colour(near_bottom(preview, PX_PER_MM), RIGHT_HALF));
}

// The built-in document turns by quarter turns and says so for other angles; the angle reads
// back normalised as the host keeps it.
TEST_F(TurnToFrameTest, ScriptsTurnByQuarterTurnsOnly) {
    const std::string file = picture("wide.png", 300, 200);
    place(file, {10, 10, 50, 50, 0, 0}, "fill", false);
    const auto frame = app.document()->pages()[0]->frames().back();
    const struct {
        const char* script;
        double angle;  // NaN: the script fails
    } cases[] = {
        {"f.allGraphics[0].absoluteRotationAngle = 270; f.label = '' + "
         "f.allGraphics[0].absoluteRotationAngle;",
         -90},
        {"f.allGraphics[0].absoluteRotationAngle = -180; f.label = '' + "
         "f.allGraphics[0].absoluteRotationAngle;",
         180},
        {"f.allGraphics[0].absoluteRotationAngle = 0; f.label = '' + "
         "f.allGraphics[0].absoluteRotationAngle;",
         0},
        {"f.allGraphics[0].absoluteRotationAngle = 45;", NAN},
        {"f.allGraphics[0].absoluteRotationAngle = '90';", NAN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const auto run = [&] {
            app.do_script(std::string(FIT_SCRIPT_PREFIX) + c.script, ID_JAVASCRIPT, {frame});
        };
        if (std::isnan(c.angle)) {
            EXPECT_THROW(run(), host::HostError);
        } else {
            ASSERT_NO_THROW(run());
            EXPECT_EQ(frame->label(), QString::number(c.angle).toStdString());
        }
    }
}

}  // namespace
}  // namespace tavrelle
