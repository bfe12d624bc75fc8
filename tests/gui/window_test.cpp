// The real window, offscreen: defaults, observers, the failure of a number field, the folder
// chooser, the list operations with their selections, and the keys on the list.

#include <QApplication>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGroupBox>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <algorithm>

#include "gui/window_placement.h"
#include "window_fixture.h"

namespace tavrelle {
namespace {

using testing::find_by_text;
using testing::make_folder;
using testing::Sentinel;

// Adds counters for list resets and preview redraws to the shared fixture, so a test can tell a
// rebuild from an edit that changed nothing. GoogleTest makes a new fixture object per test, so
// the window, the counters and the connection start afresh each time.
class Window : public testing::WindowTest {
  protected:
    // Counts list resets (a rebuild makes two: the rows are deleted, then made) and plants a
    // sentinel in the preview that the next redraw deletes.
    void watch() {
        resets = 0;
        // The signal is connected once per test. A second connection would count each reset twice,
        // and a single rebuild would then read as 4 instead of 2.
        if (!counting) {
            QObject::connect(&rows(), &QAbstractItemModel::modelReset, &rows(),
                             [this] { ++resets; });
            counting = true;
        }
        // The sentinel's constructor sets redrawn back to false, which is why only resets is
        // cleared by hand above. The scene owns the item from here on, and clearing the scene
        // deletes it.
        app->preview_canvas->scene()->addItem(new Sentinel(redrawn));
    }
    // Searches for QAbstractButton, so the same helper presses push buttons and radio buttons; the
    // text must match in full.
    void click(const QString& text) {
        QTest::mouseClick(find_by_text<QAbstractButton>(root, text), Qt::LeftButton);
    }
    // File names without their folders, in list order, so that expectations hold for temporary
    // folders and for the made-up /photos/ paths alike.
    std::vector<std::string> names() {
        std::vector<std::string> result;
        for (const auto& path : app->image_files) result.emplace_back(base_name(path));
        return result;
    }

    int resets = 0;
    bool counting = false;
    // Sentinels keep a reference to this flag and set it from their destructor.
    bool redrawn = false;
};

TEST_F(Window, StartsWithTheDefaults) {
    EXPECT_EQ(root.windowTitle(), QStringLiteral("InDesign Tavrelle v2.1"));
    EXPECT_EQ(root.size(), QSize(800, 700));
    EXPECT_EQ(app->page_mm_w, 210.0);
    EXPECT_EQ(app->page_mm_h, 297.0);
    EXPECT_TRUE(app->image_files.empty());
    EXPECT_EQ(row_count(), 0);
    for (TextVariable* margin :
         {&app->margin_top, &app->margin_bottom, &app->margin_left, &app->margin_right}) {
        EXPECT_EQ(field_of(*margin)->text(), QStringLiteral("15.0"));
    }
    EXPECT_EQ(field_of(app->padding_mm)->text(), QStringLiteral("3.0"));
    EXPECT_EQ(field_of(app->row_config_str)->text(), QStringLiteral("5, 2"));
    EXPECT_EQ(field_of(app->manual_ratio_str)->text(), QStringLiteral("1, 2"));
    EXPECT_EQ(app->folder_path.get(), QString());
    EXPECT_EQ(app->fit_mode.get(), QStringLiteral("fill"));
    EXPECT_EQ(app->height_mode.get(), QStringLiteral("auto"));
    // These two texts stand for the modes "auto" and "fill" checked above, so the variables and
    // the radio buttons must agree from the start.
    for (const char16_t* checked : {u"自動 (写真比率維持)", u"フレームに均等に流し込む"}) {
        EXPECT_TRUE(find_by_text<QRadioButton>(root, QString::fromUtf16(checked))->isChecked());
    }
    for (const char16_t* unchecked : {u"均等", u"手動:", u"全体を表示 (余白あり)",
                                      u"中央に100％で配置 (原寸)", u"自動認識 (AI)"}) {
        EXPECT_FALSE(find_by_text<QRadioButton>(root, QString::fromUtf16(unchecked))->isChecked());
    }
    const auto groups = root.findChildren<QGroupBox*>();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups.front()->title(), QStringLiteral("外周の余白"));
}

TEST_F(Window, LabelsAndButtonsCarryTheirTextsFontsAndColours) {
    const QFont base = QApplication::font();
    // A default-constructed QColor is invalid, and the isValid() test at the end of the loop then
    // skips the colour comparison.
    const QColor none;  // the style's own
    const struct {
        const char16_t* text;
        const char16_t* family;  // null: the default family
        int points;              // 0: the default size
        bool bold;
        QColor colour;  // of the text
    } widgets[] = {
        {u"1. 写真フォルダを選択", nullptr, 10, true, none},
        {u"参照", nullptr, 0, false, none},
        {u"2. 基本設定 (単位: mm)", nullptr, 10, true, none},
        {u"上:", nullptr, 0, false, none},
        {u"下:", nullptr, 0, false, none},
        {u"左:", nullptr, 0, false, none},
        {u"右:", nullptr, 0, false, none},
        {u"写真間の隙間:", nullptr, 0, false, none},
        {u"mm", nullptr, 0, false, none},
        {u"3. 行ごとの列数 (横の枚数)", nullptr, 10, true, QColor(0x00, 0x64, 0x00)},
        {u"例: 5, 2  → (上段5枚、下段2枚)", nullptr, 9, false, QColor(0x55, 0x55, 0x55)},
        {u"4. 行の高さ", nullptr, 10, true, QColor(0x8b, 0x00, 0x00)},
        {u"5. フィット (画像の合わせ方)", nullptr, 10, true, QColor(Qt::blue)},
        {u"InDesignに配置を実行", nullptr, 0, false, none},
        {u"★ 配置順序", nullptr, 10, true, none},
        {u"ファイル名    [ 配置先 ]", u"Consolas", 9, false, QColor(0x55, 0x55, 0x55)},
        {u"▲ 上へ", nullptr, 0, false, none},
        {u"▼ 下へ", nullptr, 0, false, none},
        {u"名前順", nullptr, 0, false, none},
        {u"× 除外", nullptr, 0, false, QColor(Qt::red)},
        {u"簡易プレビュー (210.0 x 297.0 mm)", u"Arial", 8, false, none},
        {u"🔄サイズ同期", u"Arial", 8, false, none},
    };
    for (const auto& w : widgets) {
        const QString text = QString::fromUtf16(w.text);
        SCOPED_TRACE(text.toStdString());
        QWidget* widget = nullptr;
        QColor colour;
        // The label is looked up first without demanding it, since a button's text would otherwise
        // count as a failure. The button lookup after it does demand a match, so a text found on
        // neither kind of widget is reported there.
        if (auto* label = find_by_text<QLabel>(root, text, false)) {
            widget = label;
            // Labels draw their text with the WindowText role and buttons with ButtonText, so the
            // colour has to be read from a different role for each.
            colour = label->palette().color(QPalette::WindowText);
        } else if (auto* button = find_by_text<QAbstractButton>(root, text)) {
            widget = button;
            colour = button->palette().color(QPalette::ButtonText);
        }
        ASSERT_NE(widget, nullptr);
        // QFont::family() gives the family that was asked for, not the one the system substitutes,
        // so this holds on a machine without Consolas or Arial.
        EXPECT_EQ(widget->font().family(), w.family ? QString::fromUtf16(w.family) : base.family());
        EXPECT_EQ(widget->font().pointSize(), w.points ? w.points : base.pointSize());
        EXPECT_EQ(widget->font().bold(), w.bold);
        if (w.colour.isValid()) {
            EXPECT_EQ(colour, w.colour);
        }
    }
    EXPECT_EQ(app->lb_files->font().family(), QStringLiteral("Msgothic"));
    EXPECT_EQ(app->lb_files->font().pointSize(), 9);
    auto* rows_field = field_of(app->row_config_str);
    EXPECT_EQ(rows_field->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(rows_field->font().pointSize(), 11);
    EXPECT_EQ(find_by_text<QAbstractButton>(root, QStringLiteral("InDesignに配置を実行"))
                  ->palette()
                  .color(QPalette::Button),
              QColor(0xdd, 0xdd, 0xdd));
}

// Growing from 800 x 700 to 1100 x 900 adds 300 pixels of width and 200 of height. The right pane
// stays at 420 wide and the list section at 250 high, so the width goes to the left pane and the
// height to the lower section.
TEST_F(Window, GrowingTheWindowWidensTheLeftPaneAndTheLowerSection) {
    const auto splitters = root.findChildren<QSplitter*>();
    ASSERT_EQ(splitters.size(), 1);
    QSplitter& split = *splitters.front();
    QWidget& right_pane = *split.parentWidget();
    EXPECT_EQ(right_pane.width(), 420);
    EXPECT_EQ(split.widget(0)->height(), 250);
    const int lower = split.widget(1)->height();

    root.resize(1100, 900);
    // Lets the layouts settle after the resize before any geometry is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(right_pane.width(), 420);
    // QRect::right() is left + width - 1, so a pane flush with the window's right edge ends at
    // root.width() - 1.
    EXPECT_EQ(right_pane.geometry().right(), root.width() - 1);
    EXPECT_EQ(split.widget(0)->height(), 250);
    EXPECT_EQ(split.widget(1)->height(), lower + 200);
    EXPECT_EQ(split.widget(0)->minimumHeight(), 100);
    EXPECT_EQ(split.widget(1)->minimumHeight(), 150);

    // Dragging the divider far up or down stops at the sections' minimum heights.
    QWidget* divider = split.handle(1);
    const QPoint grip = divider->rect().center();
    // 1000 pixels exceed the window's height of 900, so either drag runs past its limit. The first
    // leaves the list section at 100, and the second starts from there and pushes the lower
    // section down to 150.
    for (const int drag : {-1000, 1000}) {
        SCOPED_TRACE(drag);
        QTest::mousePress(divider, Qt::LeftButton, {}, grip);
        QTest::mouseMove(divider, grip + QPoint(0, drag));
        QTest::mouseRelease(divider, Qt::LeftButton, {}, grip + QPoint(0, drag));
        QCoreApplication::processEvents();
        if (drag < 0) {
            EXPECT_EQ(split.widget(0)->height(), 100);
        } else {
            EXPECT_EQ(split.widget(1)->height(), 150);
        }
    }
}

// The expected rectangles are the window without its frame, centred with the frame counted in. For
// 1920 x 1040 the outer size is 816 x 739, so x is (1920 - 816) / 2 + 8 = 560 and y is (1040 -
// 739) / 2, rounded down to 150, + 31 = 181.
TEST(WindowPlacement, OpensWithinTheAvailableAreaFrameIncluded) {
    const QMargins frame(8, 31, 8, 8);  // Windows 10's title bar and borders
    const struct {
        QRect area;
        QRect client;
    } cases[] = {
        // A laptop at 150 %: the height gives way, the frame stays on the screen.
        {{0, 0, 1280, 672}, {240, 31, 800, 633}},
        {{0, 0, 1920, 1040}, {560, 181, 800, 700}},
        // A second screen to the right, its task bar at the top.
        {{1920, 40, 1280, 984}, {2160, 193, 800, 700}},
        // Smaller than the window in both directions.
        {{0, 0, 640, 480}, {8, 31, 624, 441}},
    };
    for (const auto& c : cases) {
        const QRect client = client_rect_in_area(QSize(800, 700), frame, c.area);
        EXPECT_EQ(client, c.client) << c.area.width() << "x" << c.area.height();
        // Adding the margins back gives the outer rectangle, which must lie wholly inside the
        // area.
        EXPECT_TRUE(c.area.contains(client.marginsAdded(frame)));
    }
}

TEST_F(Window, ShortWindowScrollsTheSettingsKeepsTheRunButtonAndShrinksThePreviewFirst) {
    // What 1280 x 672 above the task bar leaves inside Windows 10's frame.
    const QSize laptop(1280, 672 - 31 - 8);
    // A minimum above the laptop's size would keep the window from shrinking to fit that screen.
    EXPECT_LE(root.minimumSizeHint().width(), laptop.width());
    EXPECT_LE(root.minimumSizeHint().height(), laptop.height());
    QAbstractButton* run =
        find_by_text<QAbstractButton>(root, QStringLiteral("InDesignに配置を実行"));
    const auto scrolls = root.findChildren<QScrollArea*>();
    ASSERT_EQ(scrolls.size(), 1);
    QScrollArea& settings = *scrolls.front();
    QSplitter& split = *root.findChildren<QSplitter*>().front();
    // In the cases with a preview height, the two sections and 16 further pixels make up the
    // window: 250 + 150 + 16 = 416, 134 + 150 + 16 = 300 and 100 + 150 + 16 = 266. A change to
    // spacing or to the divider's width shifts these numbers.
    const struct {
        int height;
        bool scrolled;
        int list, preview;  // the two sections' heights
    } cases[] = {
        {laptop.height(), true, 250, 0},  // 0: whatever is left
        {416, true, 250, 150},            // the preview at its minimum, the list still whole
        {300, true, 134, 150},            // then the list gives way
        {266, true, 100, 150},            // down to its minimum: the window's own
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        root.resize(laptop.width(), c.height);
        QCoreApplication::processEvents();
        // Qt raises a requested size to the widget's minimum, so an equal height shows that the
        // window really accepted the small size.
        EXPECT_EQ(root.height(), c.height);
        // The button's rectangle is mapped into window coordinates because isVisible() stays true
        // for a widget that is clipped or pushed out of the window; containment proves that the
        // whole button can be reached.
        const QRect button(run->mapTo(&root, QPoint(0, 0)), run->size());
        EXPECT_TRUE(root.rect().contains(button));
        EXPECT_TRUE(run->isVisible());
        EXPECT_EQ(settings.verticalScrollBar()->isVisible(), c.scrolled);
        // The whole of the settings can be scrolled to: the last radio button comes into view.
        settings.verticalScrollBar()->setValue(settings.verticalScrollBar()->maximum());
        QWidget* last = find_by_text<QRadioButton>(root, QStringLiteral("ファイル名 (拡張子なし)"));
        // The bottom edge of the last radio button in viewport coordinates. With the bar at its
        // maximum it must not lie below the viewport. mapTo() needs the viewport to be an
        // ancestor, so the button has to stay inside the scrolled settings.
        const QPoint last_in_view = last->mapTo(settings.viewport(), QPoint(0, last->height()));
        EXPECT_LE(last_in_view.y(), settings.viewport()->height());
        EXPECT_EQ(split.widget(0)->height(), c.list);
        if (c.preview) {
            EXPECT_EQ(split.widget(1)->height(), c.preview);
        }
    }
}

// The root is never shown here, unlike in the fixture, so what is checked comes from the
// constructor alone. The provider counts its calls to prove that building the window does not go
// looking for a host.
TEST(WindowBeforeItIsShown, HasDrawnNothingAndAskedNoHost) {
    testing::ScriptedDialogs dialogs;
    int provider_calls = 0;
    QWidget root;
    InDesignGridApp app(&root, dialogs, [&] {
        ++provider_calls;
        return std::shared_ptr<host::Application>();
    });
    EXPECT_EQ(app.lbl_preview_title->text(), QStringLiteral("簡易プレビュー"));
    EXPECT_TRUE(app.preview_canvas->scene()->items().isEmpty());
    EXPECT_EQ(app.lb_files->model()->rowCount(), 0);
    EXPECT_EQ(provider_calls, 0);
    EXPECT_TRUE(dialogs.shown.empty());

    app.update_preview();  // the canvas has no size yet: only the title changes
    EXPECT_EQ(app.lbl_preview_title->text(), QStringLiteral("簡易プレビュー (210.0 x 297.0 mm)"));
    EXPECT_TRUE(app.preview_canvas->scene()->items().isEmpty());
}

// "内蔵ドキュメントを表示" is there only for a host whose document a window of ours shows.
TEST(ShowDocumentButton, OnlyWhereTheHostsDocumentIsShownHere) {
    testing::ScriptedDialogs dialogs;
    const auto no_host = [] { return std::shared_ptr<host::Application>(); };
    const QString text = QStringLiteral("内蔵ドキュメントを表示");
    {
        QWidget root;
        InDesignGridApp app(&root, dialogs, no_host);
        EXPECT_EQ(find_by_text<QPushButton>(root, text, false), nullptr);
    }
    QWidget root;
    int shown = 0;
    // The last argument is the callback behind the button. Passing one is what makes the button
    // appear, and it runs once per click without opening a dialog.
    InDesignGridApp app(&root, dialogs, no_host, std::nullopt, [&] { ++shown; });
    auto* button = find_by_text<QPushButton>(root, text);
    ASSERT_NE(button, nullptr);
    button->click();
    button->click();
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(dialogs.shown.empty());
}

// The icon's name is relative, so the test moves the process into an empty temporary folder and
// builds a new window for each state of the file: absent, unreadable as an image, and valid.
TEST(WindowIcon, TakenFromIconIcoInTheWorkingDirectoryWhenItLoads) {
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    testing::ScriptedDialogs dialogs;
    const auto icon_of_window = [&] {
        QWidget root;
        InDesignGridApp app(&root, dialogs, [] { return std::shared_ptr<host::Application>(); });
        // A widget without an icon of its own reports the application's icon, with the same cache
        // key. A different key therefore means that the window set one itself.
        return root.windowIcon().cacheKey() != QApplication::windowIcon().cacheKey();
    };
    EXPECT_FALSE(icon_of_window());  // no such file
    QFile bad(QStringLiteral("icon.ico"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not an icon");
    // Closing writes the buffered bytes to disk, so the next window finds a file that exists but
    // does not decode.
    bad.close();
    EXPECT_FALSE(icon_of_window());
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QStringLiteral("icon.ico"), "ICO"));
    EXPECT_TRUE(icon_of_window());
    // The working directory belongs to the whole process, so it is put back before the temporary
    // folder is removed at the end of the test.
    QDir::setCurrent(previous);
}

TEST_F(Window, EachEditOfAnObservedSettingRebuildsAndRedrawsOnce) {
    load({"a.jpg", "b.jpg"});
    // The elements of a braced list in a range-based for must share one type, hence the casts to
    // the common base for the number fields.
    for (TextVariable* variable : {static_cast<TextVariable*>(&app->margin_top),
                                   static_cast<TextVariable*>(&app->margin_bottom),
                                   static_cast<TextVariable*>(&app->margin_left),
                                   static_cast<TextVariable*>(&app->margin_right),
                                   static_cast<TextVariable*>(&app->padding_mm),
                                   &app->row_config_str, &app->manual_ratio_str}) {
        QLineEdit* field = field_of(*variable);
        SCOPED_TRACE(field->text().toStdString());
        watch();
        // The key lands at the end of the text, so the value stays usable: "15.0" becomes "15.00"
        // and "5, 2" becomes "5, 20". One keystroke is one edit, which gives one rebuild and so
        // two resets.
        QTest::keyClick(field, Qt::Key_0);
        EXPECT_EQ(resets, 2);
        EXPECT_TRUE(redrawn);
        EXPECT_TRUE(variable->get().endsWith(u'0'));
        EXPECT_EQ(row_count(), 2);
    }
    watch();
    click(QStringLiteral("均等"));
    EXPECT_EQ(app->height_mode.get(), QStringLiteral("uniform"));
    EXPECT_EQ(resets, 2);
    EXPECT_TRUE(redrawn);

    watch();
    app->row_config_str.set(app->row_config_str.get());  // an equal value notifies all the same
    EXPECT_EQ(resets, 2);
    EXPECT_TRUE(redrawn);
}

TEST_F(Window, FitModeAndFolderFieldRebuildNothing) {
    load({"a.jpg"});
    watch();
    click(QStringLiteral("自動認識 (AI)"));
    EXPECT_EQ(app->fit_mode.get(), QStringLiteral("content_aware"));
    EXPECT_FALSE(
        find_by_text<QRadioButton>(root, QStringLiteral("フレームに均等に流し込む"))->isChecked());
    // Typing a path changes the variable but reads no folder; the list loaded before stays as it
    // is.
    QTest::keyClicks(field_of(app->folder_path), QStringLiteral("/tmp"));
    EXPECT_EQ(app->folder_path.get(), QStringLiteral("/tmp"));
    EXPECT_EQ(resets, 0);
    EXPECT_FALSE(redrawn);
    EXPECT_EQ(names(), std::vector<std::string>{"a.jpg"});
}

TEST_F(Window, NumberFieldWithoutNumberEmptiesRowsAndKeepsPreviewUntilItHoldsOneAgain) {
    load({"a.jpg", "b.jpg", "c.jpg"});
    QLineEdit* top = field_of(app->margin_top);
    top->selectAll();
    watch();
    // With the whole text selected, one Backspace leaves the field empty, which is not a number.
    // The rows go, but the files stay in image_files, so they can come back without choosing the
    // folder again.
    QTest::keyClick(top, Qt::Key_Backspace);
    EXPECT_EQ(row_count(), 0);
    EXPECT_EQ(app->image_files.size(), 3u);
    EXPECT_FALSE(redrawn);
    // The field keeps what the user left in it; no default is put back.
    EXPECT_EQ(top->text(), QString());

    // This edit is fine in itself, yet the rebuild still fails on the empty margin, so neither
    // rows nor preview return.
    QTest::keyClicks(field_of(app->row_config_str), QStringLiteral(",1"));
    EXPECT_EQ(row_count(), 0);
    EXPECT_FALSE(redrawn);

    QInputMethodEvent commit;  // full-width, as a Japanese input method commits it
    commit.setCommitString(QStringLiteral("１５．５"));
    // sendEvent() delivers at once, and the commit inserts its whole text as one edit. The
    // sentinel planted before the Backspace is still in place, so redrawn turns true here for the
    // first time.
    QCoreApplication::sendEvent(top, &commit);
    EXPECT_EQ(row_count(), 3);
    EXPECT_TRUE(redrawn);
    EXPECT_EQ(app->_get_current_layout_settings().margins[0], 15.5);
}

// Settings that leave no usable layout mark the field to mend with the reason; mending it clears
// the mark. The rules stay: "５，２" lays out nothing.
TEST_F(Window, EveryRedFieldSaysWhy) {
    load({"a.jpg", "b.jpg"});
    // The numbers follow from the defaults. Margins of 200 + 15 exceed the width of 210, and 290 +
    // 15 exceed the height of 297. Two rows share 297 - 30 = 267, less than one gap of 300. Five
    // columns have four gaps, and 4 x 60 = 240 exceeds the 180 between the side margins.
    const struct {
        const char* what;
        TextVariable& variable;
        const char16_t* text;
        const char16_t* tip;
    } cases[] = {
        {"full-width comma", app->row_config_str, u"５，２",
         u"区切りは半角の「,」か読点の「、」です（全角の「，」は使えません）"},
        {"no count", app->row_config_str, u"a, b",
         u"行ごとの列数を「5, 2」のように数字で入力してください"},
        {"a count of 0", app->row_config_str, u"0",
         u"列数が 0 です。1 以上の列数を入力してください"},
        {"too many", app->row_config_str, u"10001", u"1ページの写真は 10000 枚までです"},
        {"a digit without a value", app->row_config_str, u"①",
         u"列数は 0〜9 の数字で入力してください"},
        {"margins wider than the page", app->margin_left, u"200", u"左右の余白が用紙の幅以上です"},
        {"margins taller than the page", app->margin_bottom, u"290",
         u"上下の余白が用紙の高さ以上です"},
        {"gap taller than the rows", app->padding_mm, u"300",
         u"隙間が大きすぎて行の高さが残りません"},
        {"gap wider than a row", app->padding_mm, u"60", u"隙間が大きすぎて写真の幅が残りません"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QLineEdit* field = field_of(c.variable);
        // The old text is put back after each case, so every case starts from a working layout
        // with just one setting at fault.
        const QString before = c.variable.get();
        c.variable.set(QString::fromUtf16(c.text));
        EXPECT_EQ(field->toolTip(), QString::fromUtf16(c.tip));
        EXPECT_TRUE(field->styleSheet().contains(QStringLiteral("red")));
        EXPECT_TRUE(row(0).endsWith(QStringLiteral("[× 配置不可]")));
        c.variable.set(before);
        EXPECT_EQ(field->toolTip(), QString());
        EXPECT_FALSE(field->styleSheet().contains(QStringLiteral("red")));
        EXPECT_FALSE(row(0).endsWith(QStringLiteral("[× 配置不可]")));
    }
    // Both margins of a side carry the mark; ratios only count in manual mode.
    app->margin_right.set(QStringLiteral("200"));
    EXPECT_FALSE(field_of(app->margin_left)->toolTip().isEmpty());
    app->margin_right.set(QStringLiteral("15"));
    app->manual_ratio_str.set(QStringLiteral("0, 1"));
    EXPECT_TRUE(field_of(app->manual_ratio_str)->toolTip().isEmpty());
    // The ratios "0, 1" are untouched; the change of mode alone makes the zero matter and brings
    // up the mark.
    app->height_mode.set(QStringLiteral("manual"));
    EXPECT_EQ(field_of(app->manual_ratio_str)->toolTip(),
              QStringLiteral("比率は 0 より大きい数で入力してください"));
    EXPECT_TRUE(row(0).endsWith(QStringLiteral("[× 配置不可]")));
}

TEST_F(Window, FolderChoiceListsSortsAndShowsThePath) {
    const auto dir =
        make_folder({"A.JPG", "b.Png", "c.txt", "d.jpeg", "e.TIFF", "f.gif", ".jpg", "h.tif",
                     "i.jpg/", "sub/x.jpg"});  // a folder named like an image is no image
    // Qt's chooser gives forward slashes on every platform; the field and the list show the
    // platform's own.
    const QString native = QDir::toNativeSeparators(dir->path());
    dialogs.folders = {dir->path(), QString()};
    click(QStringLiteral("参照"));
    // Endings match in any letter case. The text file, the GIF and the bare ".jpg" are left out,
    // and so is the picture in the subfolder, because subfolders are not searched.
    EXPECT_EQ(names(), (std::vector<std::string>{"A.JPG", "b.Png", "d.jpeg", "e.TIFF", "h.tif"}));
    EXPECT_EQ(field_of(app->folder_path)->text(), native);
    EXPECT_EQ(app->image_files.front(),
              QDir::toNativeSeparators(dir->filePath(QStringLiteral("A.JPG"))).toStdString());
    ASSERT_EQ(row_count(), 5);
    EXPECT_TRUE(row(4).startsWith(QStringLiteral("h.tif ")));
    // With the row setting "5, 2" the first row takes five pictures, so the fifth file is number 5
    // of row 1 on page 1.
    EXPECT_TRUE(row(4).endsWith(QStringLiteral(" ➡ 1P: 1行 - 5番")));

    click(QStringLiteral("参照"));  // cancelled: nothing changes
    EXPECT_EQ(app->image_files.size(), 5u);
    EXPECT_EQ(app->folder_path.get(), native);
    EXPECT_TRUE(std::none_of(dialogs.shown.begin(), dialogs.shown.end(),
                             [](const QString& line) { return line.startsWith(u"error"); }));

    const QString missing = QDir::toNativeSeparators(dir->filePath(QStringLiteral("gone")));
    dialogs.folders = {missing};
    click(QStringLiteral("参照"));  // cannot be listed: said so, and field and list stay
    // The chooser records its own line first, so the error is the last entry.
    EXPECT_EQ(dialogs.shown.back(), QStringLiteral("error|エラー|フォルダを読み込めません: ") +
                                        missing + QStringLiteral("\nフォルダが見つかりません"));
    EXPECT_EQ(app->folder_path.get(), native);
    EXPECT_EQ(app->image_files.size(), 5u);
    EXPECT_EQ(row_count(), 5);
}

TEST_F(Window, ListScrollsSidewaysToTheEndOfTheLongestRowWhereverItStands) {
    const std::string long_name = std::string(100, 'x') + ".jpg";
    // The long name stands first, in the middle and last, so a width taken from one fixed row
    // would fail in at least one round.
    for (const std::vector<std::string>& names :
         {std::vector<std::string>{long_name, "b.jpg", "c.jpg"},
          std::vector<std::string>{"a.jpg", long_name, "c.jpg"},
          std::vector<std::string>{"a.jpg", "b.jpg", long_name}}) {
        load(names);
        QCoreApplication::processEvents();  // the view lays its rows out later
        QListView& list = *app->lb_files;
        const int longest =
            static_cast<int>(std::find(names.begin(), names.end(), long_name) - names.begin());
        SCOPED_TRACE(longest);
        const int row_width = QFontMetrics(list.font()).horizontalAdvance(row(longest));
        EXPECT_TRUE(list.horizontalScrollBar()->isVisible());
        // The bar's maximum plus the viewport's width is the rightmost point that can be scrolled
        // into view; it must reach the end of the row's text.
        EXPECT_GE(list.horizontalScrollBar()->maximum() + list.viewport()->width(), row_width);
    }
}

TEST_F(Window, FolderChoiceWhileAMarginHoldsNoNumberShowsRowsOnceItDoes) {
    const auto dir = make_folder({"2.jpg", "10.jpg", "B.jpg", "a.jpg"});
    app->margin_left.set(QStringLiteral("x"));
    dialogs.folders = {dir->path()};
    // Called directly rather than by a click, so that the exception can be seen. Path and list are
    // already updated when it is thrown, which is why they are checked afterwards.
    EXPECT_THROW(app->select_folder(), NotANumber);  // the button's guard drops it
    EXPECT_EQ(app->folder_path.get(), QDir::toNativeSeparators(dir->path()));
    // Names are ordered by character, not by numeric value: "10" comes before "2", and capitals
    // before small letters.
    EXPECT_EQ(names(), (std::vector<std::string>{"10.jpg", "2.jpg", "B.jpg", "a.jpg"}));
    EXPECT_EQ(row_count(), 0);
    app->margin_left.set(QStringLiteral("15"));
    EXPECT_EQ(row_count(), 4);
}

TEST_F(Window, MovesCarryTheSelectionAlongAndStopAtTheEnds) {
    load({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"});
    watch();
    click(QStringLiteral("▼ 下へ"));  // no selection
    EXPECT_EQ(resets, 0);
    EXPECT_FALSE(redrawn);

    select(0);
    click(QStringLiteral("▲ 上へ"));  // already first
    EXPECT_EQ(resets, 0);
    EXPECT_FALSE(redrawn);
    // Three presses carry a.jpg from row 0 to row 3 only if the selection follows it; a selection
    // left on row 0 would move a different file the second time.
    for (int i = 0; i < 3; ++i) click(QStringLiteral("▼ 下へ"));
    EXPECT_EQ(names(), (std::vector<std::string>{"b.jpg", "c.jpg", "d.jpg", "a.jpg", "e.jpg"}));
    EXPECT_EQ(selected(), 3);
    EXPECT_TRUE(redrawn);
    EXPECT_TRUE(row(3).startsWith(QStringLiteral("a.jpg")));

    select(4);
    watch();
    click(QStringLiteral("▼ 下へ"));  // already last
    EXPECT_EQ(resets, 0);
    click(QStringLiteral("▲ 上へ"));
    EXPECT_EQ(selected(), 3);
    EXPECT_EQ(names()[3], "e.jpg");

    // The rows are rebuilt after a settings edit and nothing selects one again, whereas a move
    // restores the selection itself.
    app->padding_mm.set(QStringLiteral("4"));  // a settings edit clears the selection
    EXPECT_EQ(selected(), std::nullopt);

    select(2);
    click(QStringLiteral("名前順"));
    EXPECT_EQ(names(), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}));
    EXPECT_EQ(selected(), std::nullopt);
}

TEST_F(Window, RemovalByButtonAndKeysSelectsTheNextRow) {
    load({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    watch();
    click(QStringLiteral("× 除外"));  // no selection
    QTest::keyClick(app->lb_files, Qt::Key_Delete);
    EXPECT_EQ(app->image_files.size(), 4u);
    EXPECT_FALSE(redrawn);

    select(1);
    click(QStringLiteral("× 除外"));
    EXPECT_EQ(names(), (std::vector<std::string>{"a.jpg", "c.jpg", "d.jpg"}));
    // Row 1 now holds c.jpg, which moved up into the gap, so pressing again would remove the next
    // file.
    EXPECT_EQ(selected(), 1);
    EXPECT_TRUE(redrawn);

    // The last row has no successor, so the selection falls back to the new last row: 2 becomes 1.
    select(2);
    QTest::keyClick(app->lb_files, Qt::Key_Delete);
    EXPECT_EQ(names(), (std::vector<std::string>{"a.jpg", "c.jpg"}));
    EXPECT_EQ(selected(), 1);

    QTest::keyClick(app->lb_files, Qt::Key_Backspace);
    EXPECT_EQ(names(), std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(selected(), 0);
    // Removing the only file leaves no row to select, so the selection ends up empty.
    QTest::keyClick(app->lb_files, Qt::Key_Backspace);
    EXPECT_TRUE(app->image_files.empty());
    EXPECT_EQ(row_count(), 0);
    EXPECT_EQ(selected(), std::nullopt);
}

}  // namespace
}  // namespace tavrelle
