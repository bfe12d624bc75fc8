// Captions in the window: section 6 and its state, the caption bands of the preview, the caption
// that leaves no room for the picture, and what a run asks of the host with and without one.

#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QPen>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>

#include "automation/indesign_connector.h"
#include "gui/preview_captions.h"
#include "gui/preview_label.h"
#include "near.h"
#include "window_fixture.h"

namespace tavrelle {
namespace {

using testing::find_by_text;
using testing::is_near;
using testing::Sentinel;

constexpr double TOLERANCE = testing::SCENE_PIXELS;
const QString NO_SLOTS =
    QStringLiteral("error|入力エラー|行構成の設定が正しくないか、配置エリアがありません。");
const QString UNPLACEABLE = QStringLiteral(" [× 配置不可]");
const QString YOSHI = QStringLiteral("𠮷");  // outside the BMP: a surrogate pair

class Captions : public testing::WindowTest {
  protected:
    // Three slots whose numbers are worked by hand on a 450 × 700 canvas (2 px per mm, the paper's
    // corner at (15, 53)): rows "2, 1" of equal height, 132 mm each. Row 1 runs from y 83 to 347
    // px, two slots 177 px wide from x 45 and 228; row 2 from y 353 to 617, one slot from x 45 to
    // 405.
    void three_slots() {
        resize_canvas(450, 700);
        app->row_config_str.set(QStringLiteral("2, 1"));
        app->height_mode.set(QStringLiteral("uniform"));
    }
    void set_caption(CaptionMode mode, const QString& height, const QString& size) {
        app->caption_mode.set(QString::fromUtf8(caption_mode_code(mode)));
        app->caption_height_mm.set(height);
        app->caption_size_pt.set(size);
    }
    static QRectF rect_of(QGraphicsItem* item) {
        auto* box = qgraphicsitem_cast<QGraphicsRectItem*>(item);
        return box ? box->rect() : QRectF();
    }
    static ::testing::AssertionResult same_rect(const QRectF& r,
                                                const std::array<double, 4>& expected) {
        return is_near(std::array<double, 4>{r.left(), r.top(), r.right(), r.bottom()}, expected,
                       TOLERANCE);
    }
};

TEST_F(Captions, SectionSixSitsAboveTheRunButtonWithItsDefaults) {
    auto* heading = find_by_text<QLabel>(root, QStringLiteral("6. キャプション"));
    ASSERT_NE(heading, nullptr);
    EXPECT_TRUE(heading->font().bold());
    EXPECT_EQ(heading->font().pointSize(), 10);
    const auto top_in_root = [this](QWidget* w) { return w->mapTo(&root, QPoint(0, 0)).y(); };
    auto* last_fit = find_by_text<QRadioButton>(root, QStringLiteral("自動認識 (AI)"));
    auto* run = find_by_text<QAbstractButton>(root, QStringLiteral("InDesignに配置を実行"));
    EXPECT_GT(top_in_root(heading), top_in_root(last_fit));
    EXPECT_LT(top_in_root(heading), top_in_root(run));

    EXPECT_EQ(app->caption_mode.get(), QStringLiteral("none"));
    EXPECT_EQ(field_of(app->caption_height_mm)->text(), QStringLiteral("5.0"));
    EXPECT_EQ(field_of(app->caption_size_pt)->text(), QStringLiteral("8"));
    const struct {
        const char16_t* button;
        const char* code;
    } modes[] = {{u"ファイル名", "file_name"},
                 {u"ファイル名 (拡張子なし)", "base_name_only"},
                 {u"なし", "none"}};
    EXPECT_TRUE(find_by_text<QRadioButton>(root, QStringLiteral("なし"))->isChecked());
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.code);
        auto* button = find_by_text<QRadioButton>(root, QString::fromUtf16(mode.button));
        EXPECT_TRUE(top_in_root(button) > top_in_root(heading) &&
                    top_in_root(button) < top_in_root(run));
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(app->caption_mode.get(), QString::fromLatin1(mode.code));
        for (const auto& other : modes) {
            EXPECT_EQ(
                find_by_text<QRadioButton>(root, QString::fromUtf16(other.button))->isChecked(),
                &other == &mode);
        }
    }

    // Both numbers are marked while they hold no number, as the margins are.
    for (NumberVariable* variable : {&app->caption_height_mm, &app->caption_size_pt}) {
        QLineEdit* field = field_of(*variable);
        variable->set(QStringLiteral("x"));
        EXPECT_EQ(field->toolTip(), QStringLiteral("数値を入力してください"));
        variable->set(QStringLiteral("6"));
        EXPECT_TRUE(field->toolTip().isEmpty());
    }

    // The section stands above the run button, which is wholly in the window; with the rows of
    // the dates, the subfolders and the presets the settings scroll to it.
    EXPECT_EQ(root.size(), QSize(800, 700));
    QWidget* size_field = field_of(app->caption_size_pt);
    auto* scroll = root.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    scroll->ensureWidgetVisible(size_field);
    EXPECT_LT(top_in_root(size_field) + size_field->height(), top_in_root(run));
    EXPECT_LE(top_in_root(run) + run->height(), root.height());
}

TEST_F(Captions, EachWriteOfACaptionSettingRebuildsTheRowsAndRedrawsThePreview) {
    load({"a.jpg", "b.jpg"});
    int resets = 0;
    QObject::connect(&rows(), &QAbstractItemModel::modelReset, &rows(), [&] { ++resets; });
    const struct {
        TextVariable* variable;
        const char* value;
    } writes[] = {{&app->caption_mode, "file_name"},
                  {&app->caption_height_mm, "7"},
                  {&app->caption_size_pt, "9"},
                  {&app->caption_mode, "none"},
                  {&app->caption_height_mm, "abc"}};  // not read without a caption
    for (const auto& write : writes) {
        SCOPED_TRACE(write.value);
        bool redrawn = false;
        app->preview_canvas->scene()->addItem(new Sentinel(redrawn));
        select(1);
        resets = 0;
        write.variable->set(QString::fromLatin1(write.value));
        EXPECT_EQ(resets, 2);  // the rows deleted, then made
        EXPECT_TRUE(redrawn);
        EXPECT_EQ(selected(), std::nullopt);
        EXPECT_EQ(row_count(), 2);
    }
}

TEST_F(Captions, PreviewDrawsEachBandUnderThePictureWithItsCaption) {
    three_slots();
    const QString japanese = QStringLiteral("写真 2024.png");
    const QString long_name = YOSHI.repeated(40) + QStringLiteral(".jpg");
    // 18 pt is 6.35 mm: 12.7 px at 2 px per mm, drawn at 13.
    const struct {
        const char* name;
        CaptionMode mode;
        QString first, second;  // the captions of the two images
    } cases[] = {
        {"file name", CaptionMode::file_name, YOSHI + QStringLiteral("野家.jpg"), japanese},
        {"without suffix", CaptionMode::base_name_only, YOSHI + QStringLiteral("野家"),
         QStringLiteral("写真 2024")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_caption(c.mode, QStringLiteral("12.5"), QStringLiteral("18"));
        load({(YOSHI + QStringLiteral("野家.jpg")).toStdString(), japanese.toStdString()});
        const auto all = items();
        // paper, margin, 3 × (box, label), then 2 × (band, caption) and the empty slot's band
        ASSERT_EQ(all.size(), 2 + 3 * 2 + 2 * 2 + 1);
        // The picture boxes end 12.5 mm (25 px) above the slots' bottoms, where the bands begin.
        EXPECT_TRUE(same_rect(rect_of(all[2]), {45, 83, 222, 322}));
        EXPECT_TRUE(same_rect(rect_of(all[4]), {228, 83, 405, 322}));
        EXPECT_TRUE(same_rect(rect_of(all[6]), {45, 353, 405, 592}));
        const std::array<double, 4> bands[] = {
            {45, 322, 222, 347}, {228, 322, 405, 347}, {45, 592, 405, 617}};
        EXPECT_TRUE(same_rect(rect_of(all[8]), bands[0]));
        EXPECT_TRUE(same_rect(rect_of(all[10]), bands[1]));
        EXPECT_TRUE(same_rect(rect_of(all[12]), bands[2]));
        EXPECT_EQ(qgraphicsitem_cast<QGraphicsRectItem*>(all[12])->pen().color(),
                  QColor(0xbb, 0xbb, 0xbb));  // no image lands there: grey, no caption
        const QString captions[] = {c.first, c.second};
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            auto* caption = qgraphicsitem_cast<PreviewLabel*>(all[9 + 2 * i]);
            ASSERT_NE(caption, nullptr);
            EXPECT_EQ(caption->text(), captions[i]);
            EXPECT_EQ(caption->font().pixelSize(), 13);
            const QPointF centre = caption->sceneBoundingRect().center();
            EXPECT_NEAR(centre.x(), (bands[i][0] + bands[i][2]) / 2, 0.5);
            EXPECT_NEAR(centre.y(), (bands[i][1] + bands[i][3]) / 2, 0.5);
        }
        // The slot labels are today's, centred on the picture box.
        EXPECT_EQ(qgraphicsitem_cast<PreviewLabel*>(all[3])->text(),
                  QStringLiteral("#1\n") + YOSHI + QStringLiteral("野家.jpg"));
        EXPECT_NEAR(all[3]->sceneBoundingRect().center().y(), (83 + 322) / 2.0, 0.5);
    }

    // A caption wider than its band is cut after whole characters and ends in "…".
    set_caption(CaptionMode::file_name, QStringLiteral("12.5"), QStringLiteral("18"));
    load({long_name.toStdString()});
    auto* cut = qgraphicsitem_cast<PreviewLabel*>(items()[9]);
    ASSERT_NE(cut, nullptr);
    const QString shown = cut->text();
    ASSERT_TRUE(shown.endsWith(u'…'));
    const qsizetype kept = shown.size() - 1;
    ASSERT_EQ(kept % 2, 0);
    EXPECT_EQ(shown.left(kept), YOSHI.repeated(kept / 2));
    TextMeasure measure(cut->font());
    EXPECT_LE(measure.width(shown), 177 - 4);
    EXPECT_GT(measure.width(YOSHI.repeated(kept / 2 + 1) + u'…'), 177 - 4);
    EXPECT_NEAR(cut->sceneBoundingRect().center().x(), (45 + 222) / 2.0, 0.5);
}

TEST_F(Captions, WithoutACaptionThePreviewIsAsItWas) {
    three_slots();
    load({"a.jpg", "b.jpg"});
    const auto geometry = [this] {
        std::vector<QRectF> boxes;
        for (QGraphicsItem* item : items()) boxes.push_back(item->sceneBoundingRect());
        return boxes;
    };
    const std::vector<QRectF> before = geometry();
    ASSERT_EQ(before.size(), 2u + 3 * 2);
    set_caption(CaptionMode::file_name, QStringLiteral("10"), QStringLiteral("8"));
    EXPECT_NE(geometry(), before);
    set_caption(CaptionMode::none, QStringLiteral("300"), QStringLiteral("0"));
    EXPECT_EQ(geometry(), before);
}

TEST(PreviewCaptions, ElisionKeepsWholeCharactersAndLeavesRoomForTheEllipsis) {
    TextMeasure measure(QApplication::font());
    const QString ab = QStringLiteral("abcdef");
    const QString pair = QStringLiteral("a") + YOSHI + QStringLiteral("bcdef");
    const double half_yoshi = measure.width(YOSHI) / 2;
    const struct {
        const char* what;
        QString text;
        double width;
        QString shown;
    } cases[] = {
        {"fits", ab, measure.width(ab), ab},
        {"cut after two", ab, measure.width(QStringLiteral("ab…")), QStringLiteral("ab…")},
        {"room for the ellipsis only", ab, measure.width(QStringLiteral("…")), QStringLiteral("…")},
        {"no room for the ellipsis", ab, measure.width(QStringLiteral("…")) - 0.01, QString()},
        {"pair kept whole", pair, measure.width(QStringLiteral("a") + YOSHI + u'…'),
         QStringLiteral("a") + YOSHI + u'…'},
        {"pair not split", pair, measure.width(QStringLiteral("a…")) + half_yoshi,
         QStringLiteral("a…")},
        {"no width", ab, 0, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(elide_to_width(c.text, c.width, measure), c.shown);
    }
    EXPECT_EQ(caption_pixel_size(8, 2), 6);  // 8 pt = 2.822 mm = 5.64 px
    EXPECT_EQ(caption_pixel_size(18, 2), 13);
    EXPECT_EQ(caption_pixel_size(8, 0.1), 1);  // never below one pixel
    EXPECT_EQ(caption_pixel_size(8, -3), 1);
}

constexpr const char16_t* TALLER = u"キャプションの高さが枠の高さ以上です";
constexpr const char16_t* NOT_POSITIVE = u"キャプションの高さは 0 mm より大きくしてください";
constexpr const char16_t* SIZE_RANGE = u"文字サイズは 0.1〜1296 pt で指定してください";

// The rows say the layout is unusable; the caption field that is the reason says why.
TEST_F(Captions, CaptionWithoutRoomForThePictureMakesTheLayoutUnusable) {
    // Slots of 132 mm; four images on three slots make two pages when the layout is usable.
    const struct {
        const char* what;
        CaptionMode mode;
        const char* height;
        const char* size;
        bool usable;
        const char16_t* height_tip;  // the fields' marks
        const char16_t* size_tip;
    } cases[] = {
        {"band as tall as the slot", CaptionMode::file_name, "132", "8", false, TALLER, u""},
        {"band taller than the slot", CaptionMode::base_name_only, "140", "8", false, TALLER, u""},
        {"band of height 0", CaptionMode::file_name, "0", "8", false, NOT_POSITIVE, u""},
        {"negative band", CaptionMode::file_name, "-1", "8", false, NOT_POSITIVE, u""},
        {"size 0", CaptionMode::file_name, "5", "0", false, u"", SIZE_RANGE},
        {"size above the host's", CaptionMode::file_name, "5", "1297", false, u"", SIZE_RANGE},
        {"both", CaptionMode::file_name, "140", "0", false, TALLER, SIZE_RANGE},
        {"band just short of the slot", CaptionMode::file_name, "131.9", "8", true, u"", u""},
        {"no caption: neither is read", CaptionMode::none, "132", "0", true, u"", u""},
    };
    host = std::make_shared<host::FakeHost>();
    three_slots();
    load_files({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set_caption(c.mode, QString::fromLatin1(c.height), QString::fromLatin1(c.size));
        ASSERT_EQ(row_count(), 4);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(row(i).endsWith(UNPLACEABLE), !c.usable);
        for (const auto& [variable, tip] :
             {std::pair{&app->caption_height_mm, c.height_tip},
              std::pair{&app->caption_size_pt, c.size_tip}}) {
            QLineEdit* field = field_of(*variable);
            EXPECT_EQ(field->toolTip(), QString::fromUtf16(tip));
            EXPECT_EQ(field->styleSheet().contains(QStringLiteral("red")), *tip != u'\0');
        }
        // Unusable: the paper and the margin outline, no slot and no page notice.
        const int slot_items = c.mode == CaptionMode::none ? 3 * 2 : 3 * 2 + 3 * 2;
        EXPECT_EQ(items().size(), c.usable ? 2 + slot_items + 1 : 2);
        if (c.usable) continue;
        dialogs.shown.clear();
        app->run_process();
        EXPECT_EQ(dialogs.shown, std::vector<QString>{NO_SLOTS});
    }
    EXPECT_EQ(provider_calls, 0);
    EXPECT_EQ(host->call_count(), 0);

    // A caption height that is no number stops the snapshot, as a margin without one does.
    set_caption(CaptionMode::file_name, QStringLiteral("5"), QStringLiteral("8"));
    dialogs.shown.clear();
    app->caption_height_mm.set(QStringLiteral("abc"));
    EXPECT_EQ(row_count(), 0);
    EXPECT_THROW(app->run_process(), NotANumber);
    EXPECT_TRUE(dialogs.shown.empty());
}

// Lines of a caption that the band cannot hold whole: the height field says what height would,
// and the layout stays usable (the lines that fit are placed).
TEST_F(Captions, HeightFieldSaysWhatHeightTheCaptionsLinesNeed) {
    three_slots();  // two slots of about 90 mm across, then one of about 190 mm
    // 40 kanji at 8 pt are about 113 mm long: one line in the wide slot, two in a narrow one.
    const std::string long_name = QString(40, QChar(u'写')).toStdString() + ".jpg";
    const struct {
        const char* what;
        std::vector<std::string> names;
        CaptionMode mode;
        const char* height;
        const char* size;
        const char16_t* tip;
    } cases[] = {
        {"name and time at the defaults",
         {"a.jpg"},
         CaptionMode::file_name_and_taken_time,
         "5",
         "8",
         u"2行の表示には 6.8 mm 以上が必要です"},
        {"name and time, just enough",
         {"a.jpg"},
         CaptionMode::file_name_and_taken_time,
         "6.8",
         "8",
         u""},
        {"name at the defaults", {"a.jpg"}, CaptionMode::file_name, "5", "8", u""},
        {"one line taller than the band",
         {"a.jpg"},
         CaptionMode::file_name,
         "5",
         "20",
         u"1行の表示には 8.5 mm 以上が必要です"},
        {"long name in the wide slot",
         {"a.jpg", "b.jpg", long_name},
         CaptionMode::file_name,
         "5",
         "8",
         u""},
        {"long name in a narrow slot",
         {long_name},
         CaptionMode::base_name_only,
         "5",
         "8",
         u"2行の表示には 6.8 mm 以上が必要です"},
        {"long name and time",
         {long_name},
         CaptionMode::file_name_and_taken_time,
         "5",
         "8",
         u"3行の表示には 10.2 mm 以上が必要です"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        load(c.names);
        set_caption(c.mode, QString::fromLatin1(c.height), QString::fromLatin1(c.size));
        QLineEdit* field = field_of(app->caption_height_mm);
        EXPECT_EQ(field->toolTip(), QString::fromUtf16(c.tip));
        EXPECT_EQ(field->styleSheet().contains(QStringLiteral("red")), *c.tip != u'\0');
        EXPECT_FALSE(row(0).endsWith(UNPLACEABLE));
    }
}

TEST_F(Captions, RunPutsTheCaptionsUnderThePicturesAndWithoutOneAsksWhatItAlwaysAsked) {
    three_slots();
    const std::vector<std::string> names = {(YOSHI + QStringLiteral("野家.jpg")).toStdString(),
                                            "写真 2024.png", "c.d.jpg", "d.jpg"};
    const struct {
        const char* what;
        CaptionMode mode;
        const char* height;
        const char* size;
        std::vector<std::string> captions;
    } cases[] = {
        {"file name", CaptionMode::file_name, "12.5", "18", names},
        {"without suffix",
         CaptionMode::base_name_only,
         "12.5",
         "18",
         {(YOSHI + QStringLiteral("野家")).toStdString(), "写真 2024", "c.d", "d"}},
        {"none, whatever the height and size say", CaptionMode::none, "abc", "0", {}},
    };
    load_files(names);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set_caption(c.mode, QString::fromLatin1(c.height), QString::fromLatin1(c.size));
        host = std::make_shared<host::FakeHost>();
        dialogs.shown.clear();
        dialogs.answers = {true, false};  // start on the shown page
        app->run_process();
        ASSERT_EQ(dialogs.shown.size(), 3u);
        EXPECT_EQ(dialogs.shown.back(), QStringLiteral("info|完了|全 4 枚の配置が完了しました！"));

        // The very calls of a placement handed this caption; without one, those of a placement
        // handed no options at all.
        host::FakeHost expected_host;
        PlacementOptions options;
        if (c.mode != CaptionMode::none) options.caption = {c.mode, 12.5, 18};
        place_images_on_grid(&expected_host, app->image_files,
                             calculate_grid_layout(app->_get_current_layout_settings()), "fill",
                             nullptr, options);
        std::vector<std::string> expected = {"Documents.Count", "ActiveDocument"};
        expected.insert(expected.end(), expected_host.trace().begin(), expected_host.trace().end());
        EXPECT_EQ(host->trace(), expected);

        const auto& frames = host->text_frames();
        ASSERT_EQ(frames.size(), c.captions.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(frames[i].contents, c.captions[i]);
            EXPECT_EQ(frames[i].scripts, std::vector<std::string>{std::string(FIT_SCRIPT_PREFIX) +
                                                                  get_caption_command(18)});
        }
        if (frames.empty()) continue;
        // The first slot, 15..103.5 mm across and 15..147 mm down: the picture above 134.5 mm, the
        // caption below it.
        ASSERT_TRUE(host->rectangles().front().bounds_mm && frames.front().bounds_mm);
        EXPECT_TRUE(is_near(*host->rectangles().front().bounds_mm, {15, 15, 134.5, 103.5},
                            testing::ROUNDING));
        EXPECT_TRUE(is_near(*frames.front().bounds_mm, {134.5, 15, 147, 103.5}, testing::ROUNDING));
        EXPECT_EQ(frames.back().page, 2);  // the fourth image went onto an added page
    }
}

}  // namespace
}  // namespace tavrelle
