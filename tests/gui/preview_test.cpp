// The preview: its geometry on a known canvas, the slot_list' looks and labels, the page-count
// notice, and the drawings left behind by bad input.

#include <QFont>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QPen>
#include <cmath>
#include <limits>

#include "gui/preview_label.h"
#include "gui/preview_scene.h"
#include "near.h"
#include "window_fixture.h"

namespace tavrelle {
namespace {

constexpr double TOLERANCE = testing::SCENE_PIXELS;

// A failed ASSERT returns from this helper alone, so the calling test goes on with its next line.
// The corners are compared instead of position and size, which lets a test give the four numbers
// as they lie on the canvas.
void expect_rect(QGraphicsItem* item, double x1, double y1, double x2, double y2) {
    auto* box = qgraphicsitem_cast<QGraphicsRectItem*>(item);
    ASSERT_NE(box, nullptr);
    const QRectF r = box->rect();
    EXPECT_NEAR(r.left(), x1, TOLERANCE);
    EXPECT_NEAR(r.top(), y1, TOLERANCE);
    EXPECT_NEAR(r.right(), x2, TOLERANCE);
    EXPECT_NEAR(r.bottom(), y2, TOLERANCE);
}

// Null when the item is of another kind, because qgraphicsitem_cast compares the item's type(). A
// test that can't be sure of the item order checks the result before using it.
PreviewLabel* text_of(QGraphicsItem* item) {
    return qgraphicsitem_cast<PreviewLabel*>(item);
}

class Preview : public testing::WindowTest {};

// The numbers follow from a scale of 2 px per mm: 210 x 297 mm becomes 420 x 594 px, centred on
// 450 x 700, so the paper starts at 15, 53. Margins of 15 mm are 30 px and put the outline at 45,
// 83.
TEST_F(Preview, DefaultPageOnA450By700Canvas) {
    resize_canvas(450, 700);
    EXPECT_EQ(app->lbl_preview_title->text(), QStringLiteral("簡易プレビュー (210.0 x 297.0 mm)"));
    const auto all = items();
    // The items come in drawing order: paper, margin outline, then a box and its label for each of
    // the seven slots. That makes slot i's box item 2 + 2 * i and its label item 3 + 2 * i. It is
    // an ASSERT because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(all.size(), 2 + 7 * 2);
    expect_rect(all[0], 15, 53, 435, 647);
    auto* paper = qgraphicsitem_cast<QGraphicsRectItem*>(all[0]);
    EXPECT_EQ(paper->brush().color(), QColor(Qt::white));
    EXPECT_EQ(paper->pen().color(), QColor(Qt::black));
    expect_rect(all[1], 45, 83, 405, 617);
    auto* margin = qgraphicsitem_cast<QGraphicsRectItem*>(all[1]);
    EXPECT_EQ(margin->pen().color(), QColor(0xdd, 0xdd, 0xdd));
    // Qt counts dash lengths in pen widths, not in pixels.
    EXPECT_EQ(margin->pen().dashPattern(), (QList<qreal>{2, 2}));
    EXPECT_EQ(margin->brush().style(), Qt::NoBrush);

    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        auto* box = qgraphicsitem_cast<QGraphicsRectItem*>(all[2 + 2 * i]);
        ASSERT_NE(box, nullptr);
        const QRectF r = box->rect();
        EXPECT_EQ(box->brush().color(), QColor(0xee, 0xee, 0xee));
        EXPECT_EQ(box->pen().color(), QColor(0x99, 0x99, 0x99));
        if (i < 5) {
            // The outline is 360 px wide and a gap of 3 mm is 6 px, so five slots share 360 - 4 *
            // 6 = 336 px, 67.2 px for each.
            EXPECT_NEAR(r.width(), 67.2, TOLERANCE);
            // 528 px of height remain after the 6 px between the rows. Shared as 1/5 to 1/2, like
            // the slot widths, they give the first row about 150.9 px.
            EXPECT_NEAR(r.height(), 151, 1);
            EXPECT_NEAR(r.top(), 83, TOLERANCE);
            EXPECT_NEAR(r.left(), 45 + i * (67.2 + 6), TOLERANCE);
        } else {
            // Two slots share 360 - 6 = 354 px. Their bottom edge must meet the outline's at 617,
            // so the two rows use up the whole height.
            EXPECT_NEAR(r.width(), 177, TOLERANCE);
            EXPECT_NEAR(r.bottom(), 617, TOLERANCE);
        }
        auto* label = text_of(all[3 + 2 * i]);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QStringLiteral("#%1\n(空き)").arg(i + 1));
        EXPECT_EQ(label->font().family(), QStringLiteral("Arial"));
        EXPECT_EQ(label->font().pointSize(), 8);
        EXPECT_EQ(label->colour(), QColor(0x33, 0x33, 0x33));
        // The label is compared by its bounding box in the scene, so the check holds whatever size
        // the font gives the text.
        const QPointF centre = label->sceneBoundingRect().center();
        EXPECT_NEAR(centre.x(), r.center().x(), 0.5);
        EXPECT_NEAR(centre.y(), r.center().y(), 0.5);
    }
}

TEST_F(Preview, FilledSlotsAndThePageCountNotice) {
    resize_canvas(450, 700);
    // With seven slots to a page, 7 images still fit on one, 8 need a second page and 15 a third.
    // These are the counts at which the notice appears or changes.
    const struct {
        int images;
        const char16_t* notice;  // null: no notice
    } cases[] = {{7, nullptr},
                 {8, u"ℹ️ 2ページにわたって自動生成されます"},
                 {15, u"ℹ️ 3ページにわたって自動生成されます"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.images);
        std::vector<std::string> names;
        for (int i = 0; i < c.images; ++i)
            names.push_back(std::to_string(i).insert(0, 1, 'p') + ".jpg");
        // Loading has to replace the list of the case before: 7 and 8 images added up would be 15,
        // and the notice would speak of 3 pages instead of 2.
        load(names);
        const auto all = items();
        // The notice is drawn last, as one more item, so it leaves the positions of the boxes and
        // labels as they were.
        ASSERT_EQ(all.size(), 2 + 7 * 2 + (c.notice ? 1 : 0));
        for (int i = 0; i < 7; ++i) {
            auto* box = qgraphicsitem_cast<QGraphicsRectItem*>(all[2 + 2 * i]);
            EXPECT_EQ(box->brush().color(), QColor(0xd0, 0xe0, 0xff));
            EXPECT_EQ(box->pen().color(), QColor(Qt::blue));
            // Slots count from 1 and the file names here from 0: the third slot reads "#3" above
            // "p2.jpg". Images beyond the seventh change none of these labels.
            EXPECT_EQ(text_of(all[3 + 2 * i])->text(),
                      QStringLiteral("#%1\np%2.jpg").arg(i + 1).arg(i));
        }
        if (c.notice) {
            auto* notice = text_of(all.back());
            EXPECT_EQ(notice->text(), QString::fromUtf16(c.notice));
            EXPECT_EQ(notice->colour(), QColor(Qt::blue));
            EXPECT_TRUE(notice->font().bold());
            EXPECT_EQ(notice->font().pointSize(), 10);
            // The middle of the 450 px width, and 10 px above the lower edge of the 700 px canvas,
            // which is below the paper's end at 647.
            EXPECT_NEAR(notice->sceneBoundingRect().center().x(), 225, 0.5);
            EXPECT_NEAR(notice->sceneBoundingRect().center().y(), 690, 0.5);
        }
    }
}

TEST_F(Preview, ControlCharactersOfANameShowAsTheirPictures) {
    resize_canvas(450, 700);
    // Line feed, tab, carriage return and delete. The escape \x7f ends at the dot, which is no hex
    // digit.
    load({"a\nb.jpg", "t\th\r.jpg", "del\x7f.png"});
    const auto all = items();
    ASSERT_EQ(all.size(), 2 + 7 * 2);
    // The line break after the number is a real one, while the one inside the name must become a
    // visible sign. Otherwise the label would gain a line that is not in its layout.
    EXPECT_EQ(text_of(all[3])->text(), QStringLiteral("#1\na␊b.jpg"));
    EXPECT_EQ(text_of(all[5])->text(), QStringLiteral("#2\nt␉h␍.jpg"));
    EXPECT_EQ(text_of(all[7])->text(), QStringLiteral("#3\ndel␡.png"));
    EXPECT_TRUE(row(0).startsWith(QStringLiteral("a␊b.jpg ")));
}

// The item count tells how far the drawing got: 1 is the paper alone, 2 the paper and the outline.
// The rows tell two kinds of bad input apart: text that is no number leaves the list empty, while
// numbers that give no usable slot keep all eight rows, marked as unplaceable.
TEST_F(Preview, WhatBadInputLeavesBehind) {
    resize_canvas(450, 700);
    load({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg", "g.jpg", "h.jpg"});
    const struct {
        const char* what;
        NumberVariable* number;
        TextVariable* text;
        const char16_t* value;
        int items;  // paper, outline, slot_list and labels, notice
        int rows;   // the list's, which then all read as unplaceable
        // The default is a good pair for the two rows, so a case fails through its own value
        // unless it brings other ratios. A gap of 200 mm, for example, leaves a slot of the first
        // row (180 - 4 * 200) / 5 = -124 mm.
        const char16_t* ratios = u"1, 2";
    } cases[] = {
        {"margin without a number", &app->margin_right, nullptr, u"abc", 1, 0},
        {"gap without a number", &app->padding_mm, nullptr, u"", 2, 0},
        {"rows without a count", nullptr, &app->row_config_str, u"x", 2, 8},
        {"margins without room", &app->margin_top, nullptr, u"300", 2, 8},
        {"manual ratio not finite", nullptr, &app->height_mode, u"manual", 2, 8, u"1, inf"},
        {"manual ratio not a number", nullptr, &app->height_mode, u"manual", 2, 8, u"nan, 1"},
        {"gap wider than a slot's share", &app->padding_mm, nullptr, u"200", 2, 8},
        {"manual ratios of height 0", nullptr, &app->height_mode, u"manual", 2, 8, u"0, 0"},
        {"manual ratio negative", nullptr, &app->height_mode, u"manual", 2, 8, u"-1, 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app->manual_ratio_str.set(QString::fromUtf16(c.ratios));
        // This must bind to the app's own variable and not to a copy, or set() below would change
        // nothing in the window.
        TextVariable& variable = c.number ? *c.number : *c.text;
        const QString before = variable.get();
        variable.set(QString::fromUtf16(c.value));
        try {
            app->update_preview();  // as a resize would
        } catch (const NotANumber&) {
            // the snapshot fails: the drawing stops where it got to
        }
        EXPECT_EQ(items().size(), c.items);
        ASSERT_EQ(row_count(), c.rows);
        for (int i = 0; i < c.rows; ++i)
            EXPECT_TRUE(row(i).endsWith(QStringLiteral(" [× 配置不可]")));
        variable.set(before);
        app->manual_ratio_str.set(QStringLiteral("1, 2"));
        // The good value brings back the full drawing: paper, outline, seven boxes with labels,
        // and the notice, as 8 images need a second page. Bad input leaves nothing behind that the
        // next case could trip over.
        EXPECT_EQ(items().size(), 2 + 7 * 2 + 1);
    }
}

TEST_F(Preview, TooSmallCanvasGetsOnlyTheTitle) {
    for (const QSize size : {QSize(9, 300), QSize(300, 9)}) {
        // The width is written directly and redraws nothing by itself. In the first pass the title
        // can show 100.0 only if the redraw on the tiny canvas still reaches it.
        app->page_mm_w = 100;
        resize_canvas(size.width(), size.height());
        EXPECT_TRUE(items().isEmpty());
        EXPECT_EQ(app->lbl_preview_title->text(),
                  QStringLiteral("簡易プレビュー (100.0 x 297.0 mm)"));
        // Fills the scene again, so that the emptiness found in the next pass is the work of that
        // pass.
        resize_canvas(450, 700);
    }
    // The large canvas leaves 15 px free on both sides of the paper. Taken from a side of 30 that
    // leaves a width of 0, and from 20 or 10 a negative one.
    for (const int side : {10, 20, 30}) {  // pass the size test with a scale <= 0; nothing fails
        resize_canvas(side, side);
        EXPECT_FALSE(items().isEmpty()) << side;
    }
}

TEST(PreviewScene, LabelSizeDependsOnTheBoxHeightAndWrapsAtTheBoxWidth) {
    QGraphicsScene scene;
    const PaperGeometry unit{1, 0, 0, 100, 100};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Heights 20 and 20.5 lie on the two sides of the limit between the one-line and the two-line
    // label. The geometry draws these numbers unchanged, so a box 40 wide from 0 has its centre at
    // 20.
    const std::vector<RectDefinition> slot_list = {
        {0, 0, 50, 20, 0, 0},     // one line, 7 points
        {0, 30, 50, 20.5, 1, 0},  // two lines, 8 points
        {0, 60, 40, 30, 2, 0},    // the name wraps
        {0, 100, 3, 30, 3, 0},    // too narrow to wrap: no wrapping
        {nan, 0, 10, 10, 4, 0},   // not finite: neither box nor label
    };
    const std::vector<std::string> images = {
        "/f/a.jpg", "/f/b.jpg", "/f/a long name with spaces.jpg", "/f/narrow.jpg", "/f/e.jpg"};
    PreviewFonts fonts;
    draw_slots(scene, unit, slot_list, images, fonts);
    const auto all = scene.items(Qt::AscendingOrder);
    // Four slots with a box and a label each. The slot with the NaN must add neither, or the odd
    // positions read below would no longer be the labels.
    ASSERT_EQ(all.size(), 8);
    EXPECT_EQ(text_of(all[1])->text(), QStringLiteral("#1"));
    EXPECT_EQ(text_of(all[1])->font().pointSize(), 7);
    EXPECT_EQ(text_of(all[3])->text(), QStringLiteral("#2\nb.jpg"));
    EXPECT_EQ(text_of(all[3])->font().pointSize(), 8);

    auto* wrapped = text_of(all[5]);
    const QStringList lines = wrapped->text().split(u'\n');
    EXPECT_GT(lines.size(), 2);
    // Joining the lines and dropping the blanks makes the check independent of where the font
    // breaks the name. It still finds a lost or doubled character.
    EXPECT_EQ(lines.join(u' ').remove(u' '), QStringLiteral("#3alongnamewithspaces.jpg"));
    // Measured in the label's own font, as the break depends on it. The limit of 36 is the box
    // width of 40 less 4, and the same 4 would leave nothing of the box that is 3 wide.
    const QFontMetricsF metrics(wrapped->font());
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), 36.0) << line.toStdString();
    EXPECT_NEAR(wrapped->sceneBoundingRect().center().x(), 20, 0.5);  // centred, not clipped

    EXPECT_EQ(text_of(all[7])->text(), QStringLiteral("#4\nnarrow.jpg"));
}

// The slots on a page come first, then the images. 0 stands for no notice: no slots to divide by,
// or one page is enough. 14 images fill two pages exactly and must not count a third.
TEST(PreviewScene, NoticePageCount) {
    EXPECT_EQ(notice_page_count(0, 5), 0u);
    EXPECT_EQ(notice_page_count(7, 7), 0u);
    EXPECT_EQ(notice_page_count(7, 8), 2u);
    EXPECT_EQ(notice_page_count(7, 15), 3u);
    EXPECT_EQ(notice_page_count(7, 14), 2u);
}

}  // namespace
}  // namespace tavrelle
