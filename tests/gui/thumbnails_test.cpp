// The preview's pictures: the check box, the fill kept while a picture is not ready or cannot be
// read, pictures drawn once they arrive, fitted per fit mode, and redraws that never wait for a
// decoding (a seam holds the jobs).

#include <QCheckBox>
#include <QCoreApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QtEndian>
#include <array>
#include <functional>
#include <vector>

#include "core/constants.h"
#include "gui/preview_label.h"
#include "gui/preview_picture.h"
#include "gui/preview_thumbnails.h"
#include "near.h"
#include "window_fixture.h"

namespace tavrelle {
namespace {

using testing::find_by_text;
using testing::is_near;

const QColor FILLED(0xd0, 0xe0, 0xff);
constexpr double PX_PER_PT = 2 * MM_PER_POINT;  // the preview's 2 px per mm on a 450 x 700 canvas

// Mid grey with its rightmost twentieth black: its detail (the one edge) stands at the right.
QImage picture(int w, int h, double dots_per_metre) {
    QImage image(w, h, QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dots_per_metre));
    image.setDotsPerMeterY(qRound(dots_per_metre));
    image.fill(QColor(150, 150, 150));
    QPainter painter(&image);
    painter.fillRect(QRect(w - w / 20, 0, w / 20, h), Qt::black);
    return image;
}

::testing::AssertionResult same_rect(const QRectF& actual, const std::array<double, 4>& expected) {
    return is_near(
        std::array<double, 4>{actual.left(), actual.top(), actual.right(), actual.bottom()},
        expected, testing::SCENE_PIXELS);
}

// The window on a folder of a landscape JPEG (1500 x 1000 px at 360 ppi: 300 x 200 pt), a portrait
// PNG (200 x 400 px at 72 ppi) and a file that no reader understands, three slots in one row of the
// whole safe height: x 45..161, 167..283, 289..405, y 83..617 on the 450 x 700 canvas.
class Thumbnails : public testing::WindowTest {
  protected:
    Thumbnails() {
        folder = testing::make_folder({"c_broken.jpg"});
        QFile broken(folder->filePath(QStringLiteral("c_broken.jpg")));
        EXPECT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
        broken.close();
        EXPECT_TRUE(picture(1500, 1000, 360 / 0.0254)
                        .save(folder->filePath(QStringLiteral("a_landscape.jpg")), "JPEG", 90));
        EXPECT_TRUE(
            picture(200, 400, 2835).save(folder->filePath(QStringLiteral("b_portrait.png"))));
        resize_canvas(450, 700);
        app->height_mode.set(QStringLiteral("uniform"));
        app->row_config_str.set(QStringLiteral("3"));
        app->take_folder(folder->path());
    }

    QCheckBox* check_box() { return find_by_text<QCheckBox>(root, QStringLiteral("画像を表示")); }
    // The slots' boxes, in slot order.
    std::vector<QGraphicsRectItem*> boxes() {
        std::vector<QGraphicsRectItem*> found;
        const auto all = items();
        for (int i = 2; i < all.size(); ++i)
            if (auto* box = qgraphicsitem_cast<QGraphicsRectItem*>(all[i]);
                box && !box->parentItem())
                found.push_back(box);
        return found;
    }
    std::vector<PreviewLabel*> labels() {
        std::vector<PreviewLabel*> found;
        for (QGraphicsItem* item : items())
            if (auto* label = qgraphicsitem_cast<PreviewLabel*>(item)) found.push_back(label);
        return found;
    }
    static PreviewPicture* picture_in(QGraphicsRectItem* box) {
        PreviewPicture* found = nullptr;
        for (QGraphicsItem* child : box->childItems()) {
            EXPECT_EQ(found, nullptr) << "two pictures in one slot";
            found = qgraphicsitem_cast<PreviewPicture*>(child);
        }
        return found;
    }
    int pictures_shown() {
        int count = 0;
        for (QGraphicsItem* item : items())
            if (qgraphicsitem_cast<PreviewPicture*>(item)) ++count;
        return count;
    }
    imaging::DecodeQueue& decodes() { return app->preview_thumbnails().decodes(); }
    // Holds every decode instead of running it.
    void hold_jobs() { decodes().set_paused(true); }
    // Runs the held decodes, holds the next ones again, then takes the answers as the event loop
    // would.
    void decode_held() {
        decodes().set_paused(false);
        decodes().wait_until_idle();
        decodes().set_paused(true);
    }
    void run_held_jobs() {
        decode_held();
        decodes().deliver();
    }
    int held() { return decodes().queued(); }

    std::unique_ptr<QTemporaryDir> folder;
};

TEST_F(Thumbnails, TheCheckBoxStartsOffAndTogglesThePictures) {
    ASSERT_NE(check_box(), nullptr);
    EXPECT_FALSE(check_box()->isChecked());
    EXPECT_EQ(app->show_images.get(), QStringLiteral("0"));
    EXPECT_EQ(items().size(), 2 + 3 * 2);

    check_box()->click();
    EXPECT_EQ(app->show_images.get(), QStringLiteral("1"));
    app->preview_thumbnails().wait_for_pool();
    EXPECT_EQ(pictures_shown(), 2);

    check_box()->click();
    EXPECT_EQ(app->show_images.get(), QStringLiteral("0"));
    const auto all = items();
    ASSERT_EQ(all.size(), 2 + 3 * 2);  // as without the feature
    for (QGraphicsRectItem* box : boxes()) EXPECT_EQ(box->brush().color(), FILLED);
    for (PreviewLabel* label : labels()) EXPECT_FALSE(label->band().isValid());

    app->show_images.set(QStringLiteral("1"));  // the variable ticks the box
    EXPECT_TRUE(check_box()->isChecked());
    // Windows refuses to delete a file that a decode still holds open.
    app->preview_thumbnails().wait_for_pool();

    // A listed file that has gone since keeps the fill, as one that cannot be read.
    ASSERT_TRUE(QFile::remove(folder->filePath(QStringLiteral("a_landscape.jpg"))));
    app->show_images.set(QStringLiteral("0"));
    app->show_images.set(QStringLiteral("1"));  // looks at the files again
    app->preview_thumbnails().wait_for_pool();
    EXPECT_EQ(picture_in(boxes()[0]), nullptr);
    EXPECT_EQ(boxes()[0]->brush().color(), FILLED);
    EXPECT_NE(picture_in(boxes()[1]), nullptr);
}

TEST_F(Thumbnails, RedrawsNeverWaitAndSlotsKeepTheirFillUntilThePicturesArrive) {
    hold_jobs();
    check_box()->click();
    // The redraw is over while no job has run: one request per file, every slot its fill.
    EXPECT_EQ(held(), 3);
    EXPECT_EQ(pictures_shown(), 0);

    // A keystroke in the gap field redraws at once, with nothing decoded yet; the same files are
    // not asked for twice.
    QLineEdit* gap = find_by_text<QLineEdit>(root, QStringLiteral("3.0"));
    ASSERT_NE(gap, nullptr);
    gap->setFocus();
    QTest::keyClick(gap, Qt::Key_End);
    QTest::keyClicks(gap, QStringLiteral("5"));
    EXPECT_EQ(app->padding_mm.get(), QStringLiteral("3.05"));
    EXPECT_EQ(held(), 3);
    EXPECT_EQ(pictures_shown(), 0);
    for (QGraphicsRectItem* box : boxes()) EXPECT_EQ(box->brush().color(), FILLED);

    run_held_jobs();
    const auto slot_boxes = boxes();
    ASSERT_EQ(slot_boxes.size(), 3u);
    EXPECT_NE(picture_in(slot_boxes[0]), nullptr);
    EXPECT_NE(picture_in(slot_boxes[1]), nullptr);
    EXPECT_EQ(picture_in(slot_boxes[2]), nullptr);  // cannot be read: the fill stays
    const auto slot_labels = labels();
    EXPECT_EQ(slot_labels[0]->band(), picture_label_band());
    EXPECT_FALSE(slot_labels[2]->band().isValid());
    EXPECT_EQ(app->preview_thumbnails().waiting_slots(), 0u);

    // From now on the pictures are ready: a keystroke draws them without asking.
    QTest::keyClick(gap, Qt::Key_Backspace);
    EXPECT_EQ(held(), 0);
    EXPECT_EQ(pictures_shown(), 2);
}

TEST_F(Thumbnails, AResultForAnEarlierLayoutIsDrawnOnlyWhereItStillFits) {
    hold_jobs();
    check_box()->click();
    ASSERT_EQ(held(), 3);
    // The copies are made for the slots as they are; before they are taken, every slot grows
    // twice as large. The files are still unknown, so the same requests serve.
    decode_held();
    resize_canvas(900, 1400);
    EXPECT_EQ(held(), 0);
    decodes().deliver();
    // The landscape's copy of 1024 px is too small for a picture now 1602 px wide: asked again.
    // The portrait's is the whole file (200 x 400), which no larger copy would improve: drawn.
    EXPECT_EQ(picture_in(boxes()[0]), nullptr);
    const PreviewPicture* portrait = picture_in(boxes()[1]);
    ASSERT_NE(portrait, nullptr);
    EXPECT_EQ(portrait->image().size(), QSize(200, 400));
    ASSERT_EQ(held(), 1);
    run_held_jobs();
    const PreviewPicture* landscape = picture_in(boxes()[0]);
    ASSERT_NE(landscape, nullptr);
    EXPECT_EQ(landscape->image().size(), QSize(1500, 1000));
    EXPECT_EQ(landscape->fit().clip, boxes()[0]->rect());
}

// "向きを合わせて回転" (section 5's box, off at start): in the portrait slots the landscape JPEG is
// turned a quarter clockwise and fills its slot, the portrait PNG stays as it is; unticked, both
// are fitted as before.
TEST_F(Thumbnails, TheTurnBoxTurnsTheLandscapePictureOfAPortraitSlot) {
    auto* turn = find_by_text<QCheckBox>(root, QStringLiteral("向きを合わせて回転"));
    ASSERT_NE(turn, nullptr);
    EXPECT_FALSE(turn->isChecked());
    check_box()->click();
    app->preview_thumbnails().wait_for_pool();
    const QRectF slot = boxes()[0]->rect();
    ASSERT_GT(slot.height(), slot.width());
    const auto shown = [&](int index) {
        const PreviewPicture* picture = picture_in(boxes()[static_cast<std::size_t>(index)]);
        EXPECT_NE(picture, nullptr);
        return picture ? picture->fit() : imaging::PictureFit{};
    };
    EXPECT_FALSE(shown(0).turned);
    EXPECT_GT(shown(0).picture.width(), shown(0).picture.height());

    turn->click();
    EXPECT_EQ(app->turn_to_frame.get(), QStringLiteral("1"));
    app->preview_thumbnails().wait_for_pool();
    const imaging::PictureFit turned = shown(0);
    EXPECT_TRUE(turned.turned);
    // The turned 200 x 300 pt box covers the 116 x 534 px slot: its height fills it.
    EXPECT_NEAR(turned.picture.height(), slot.height(), testing::SCENE_PIXELS);
    EXPECT_NEAR(turned.picture.width(), slot.height() * 2 / 3, testing::SCENE_PIXELS);
    EXPECT_FALSE(shown(1).turned);

    turn->click();
    app->preview_thumbnails().wait_for_pool();
    EXPECT_FALSE(shown(0).turned);
}

TEST_F(Thumbnails, EachFitModeFitsThePicturesAsTheHostDoes) {
    // PNG keeps 72 ppi as 2835 whole dots per metre, a shade more than 72.
    const double png_pt = 72 / (2835 * 0.0254);
    const double aw = 300 * PX_PER_PT, ah = 200 * PX_PER_PT;
    const double pw = 200 * png_pt * PX_PER_PT, ph = 400 * png_pt * PX_PER_PT;
    const struct {
        const char* fit_mode;
        std::array<double, 4> landscape, landscape_clip, portrait, portrait_clip;
    } cases[] = {
        // Landscape in 116 x 534: scale 534 / 200 = 2.67, 801 wide round x 103. Portrait:
        // scale 534 / 400, 267 wide round x 225.
        {"fill",
         {-297.5, 83, 503.5, 617},
         {45, 83, 161, 617},
         {91.5, 83, 358.5, 617},
         {167, 83, 283, 617}},
        // Scale 116 / 300: 116 x 77.33 round y 350; portrait 116 / 200: 116 x 232.
        {"center",
         {45, 350 - 116.0 / 3, 161, 350 + 116.0 / 3},
         {45, 350 - 116.0 / 3, 161, 350 + 116.0 / 3},
         {167, 234, 283, 466},
         {167, 234, 283, 466}},
        // The natural size at 2 px per mm, round the slot's centre.
        {"actual_size",
         {103 - aw / 2, 350 - ah / 2, 103 + aw / 2, 350 + ah / 2},
         {45, 350 - ah / 2, 161, 350 + ah / 2},
         {225 - pw / 2, 350 - ph / 2, 225 + pw / 2, 350 + ph / 2},
         {167, 350 - ph / 2, 283, 350 + ph / 2}},
        // As fill, the detail at the right edge: the picture's right edge on the slot's.
        {"content_aware",
         {161 - 801, 83, 161, 617},
         {45, 83, 161, 617},
         {283 - 267, 83, 283, 617},
         {167, 83, 283, 617}},
    };
    check_box()->click();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fit_mode);
        app->fit_mode.set(QString::fromLatin1(c.fit_mode));
        app->preview_thumbnails().wait_for_pool();
        const auto slot_boxes = boxes();
        ASSERT_EQ(slot_boxes.size(), 3u);
        const PreviewPicture* landscape = picture_in(slot_boxes[0]);
        const PreviewPicture* portrait = picture_in(slot_boxes[1]);
        ASSERT_NE(landscape, nullptr);
        ASSERT_NE(portrait, nullptr);
        EXPECT_TRUE(same_rect(landscape->fit().picture, c.landscape));
        EXPECT_TRUE(same_rect(landscape->fit().clip, c.landscape_clip));
        EXPECT_TRUE(same_rect(portrait->fit().picture, c.portrait));
        EXPECT_TRUE(same_rect(portrait->fit().clip, c.portrait_clip));
        EXPECT_EQ(picture_in(slot_boxes[2]), nullptr);
        EXPECT_EQ(slot_boxes[2]->brush().color(), FILLED);
    }
}

// A blue picture of 300 x 200 px at 72 ppi with its upper left quarter yellow: drawn mirrored, upside
// down or in the wrong colours, its upper left point is not yellow.
const QColor YELLOW(230, 200, 40);
QImage quartered_picture() {
    QImage image(300, 200, QImage::Format_RGB32);
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    image.fill(QColor(30, 40, 140));
    QPainter(&image).fillRect(0, 0, 150, 100, YELLOW);
    return image;
}

// The picture as an 8-bit RGB Photoshop document: its composite only, uncompressed.
QByteArray psd_of(const QImage& image) {
    QByteArray psd("8BPS");
    const auto put16 = [&psd](quint16 value) {
        const quint16 big = qToBigEndian(value);
        psd.append(reinterpret_cast<const char*>(&big), 2);
    };
    const auto put32 = [&psd](quint32 value) {
        const quint32 big = qToBigEndian(value);
        psd.append(reinterpret_cast<const char*>(&big), 4);
    };
    put16(1);  // version
    psd.append(6, '\0');
    put16(3);  // channels
    put32(static_cast<quint32>(image.height()));
    put32(static_cast<quint32>(image.width()));
    put16(8);  // bits per channel
    put16(3);  // RGB
    put32(0);  // colour mode data
    put32(0);  // image resources
    put32(0);  // layers and masks
    put16(0);  // raw composite, one plane per channel
    for (const int shift : {16, 8, 0})  // red, green, blue
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                psd.append(static_cast<char>((image.pixel(x, y) >> shift) & 0xff));
    return psd;
}

// The window on a TIFF, a PSD and a PDF page of the quartered picture, three slots in one row; the
// names are not ASCII, as names often are where the program is used.
class PrintFormats : public Thumbnails {
  protected:
    PrintFormats() {
        print_folder = testing::make_folder({});
        const QImage image = quartered_picture();
        EXPECT_TRUE(image.save(print_folder->filePath(QStringLiteral("a_写真.tif")), "TIFF"));
        QFile psd(print_folder->filePath(QStringLiteral("b_写真.psd")));
        EXPECT_TRUE(psd.open(QIODevice::WriteOnly));
        psd.write(psd_of(image));
        psd.close();
        QPdfWriter pdf(print_folder->filePath(QStringLiteral("c_写真.pdf")));
        pdf.setResolution(72);
        pdf.setPageSize(QPageSize(QSizeF(300, 200), QPageSize::Point));
        pdf.setPageMargins(QMarginsF());
        QPainter(&pdf).drawImage(QRect(0, 0, 300, 200), image);
        app->take_folder(print_folder->path());
    }
    std::unique_ptr<QTemporaryDir> print_folder;
};

TEST_F(PrintFormats, ATiffAPsdAndAPdfShowTheirPictures) {
    check_box()->click();
    app->preview_thumbnails().wait_for_pool();
    const auto slot_boxes = boxes();
    ASSERT_EQ(slot_boxes.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const PreviewPicture* shown = picture_in(slot_boxes[i]);
        ASSERT_NE(shown, nullptr);
        const QImage& image = shown->image();
        EXPECT_NEAR(image.width() / double(image.height()), 1.5, 0.02);
        const QColor corner = image.pixelColor(image.width() / 4, image.height() / 4);
        EXPECT_NEAR(corner.red(), YELLOW.red(), 40);
        EXPECT_NEAR(corner.green(), YELLOW.green(), 40);
        EXPECT_NEAR(corner.blue(), YELLOW.blue(), 40);
    }
}

TEST(PreviewFitMode, ReadsTheFitModeAsTheFitScriptsDo) {
    EXPECT_EQ(preview_fit_mode(QStringLiteral("fill")), imaging::FitMode::fill);
    EXPECT_EQ(preview_fit_mode(QStringLiteral("actual_size")), imaging::FitMode::actual_size);
    EXPECT_EQ(preview_fit_mode(QStringLiteral("content_aware")), imaging::FitMode::content_aware);
    for (const char* other : {"center", "", "Fill", " fill"})
        EXPECT_EQ(preview_fit_mode(QString::fromLatin1(other)), imaging::FitMode::center) << other;
}

}  // namespace
}  // namespace tavrelle
