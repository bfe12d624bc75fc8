// The orders beside "名前順", the folders below, the time taken in captions and presets, driven
// through the real window.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "../imaging/exif_jpeg.h"
#include "gui/long_work.h"
#include "gui/preset_file.h"
#include "gui/preview_label.h"
#include "window_fixture.h"

// Failures name the texts, not their bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace tavrelle {
namespace {

using testing::find_by_text;
using testing::make_folder;
using testing::ScriptedDialogs;

// Decodes UTF-8 explicitly, so that expected names such as "写真.jpg" or the full-width "９" compare
// character by character with the texts of the window.
QStringList utf8(std::initializer_list<const char*> texts) {
    QStringList list;
    for (const char* text : texts) list << QString::fromUtf8(text);
    return list;
}

// Gathers what the tests read from and do to the real window. Presets below derives from it,
// mainly for click().
class Orders : public testing::WindowTest {
  protected:
    // The names the rows start with, in row order.
    QStringList row_names() {
        // A row's text goes on after the name and a space, so the part before the first space is
        // the name. A file name with a space would come back cut short; the names in these tests
        // have none.
        QStringList names;
        for (int i = 0; i < row_count(); ++i) names << row(i).section(u' ', 0, 0);
        return names;
    }
    // Every text the preview shows, in drawing order.
    QStringList preview_texts() {
        // Items of other kinds fail the cast and are skipped, so positions in the result are not
        // positions in items().
        QStringList texts;
        for (QGraphicsItem* item : items()) {
            if (auto* label = dynamic_cast<PreviewLabel*>(item)) texts << label->text();
        }
        return texts;
    }
    // A failed ASSERT here returns from click() only, not from the calling test. The null check
    // still keeps mouseClick from being sent to a button that was not found.
    void click(const QString& text) {
        QPushButton* button = find_by_text<QPushButton>(root, text);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Writes bytes as the file name in dir, modified at stamp.
    static void write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes,
                      const QDateTime& stamp) {
        // The file stays open until the end of the function because Qt sets a file time only on an
        // open file.
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.flush();  // before the time is set, so that the write does not set it again
        ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    // The folder has to be queued before select_folder() runs, since the scripted dialog answers
    // from that list.
    void choose(const QTemporaryDir& dir) {
        dialogs.folders.push_back(dir.path());
        app->select_folder();
    }
};

TEST_F(Orders, EachOrderButtonSortsTheWholeListRebuildsAndRedraws) {
    resize_canvas(450, 700);
    app->row_config_str.set(QStringLiteral("2, 2"));  // slots wide enough for a whole name
    // The names mix letter case, one-digit and two-digit numbers, a full-width digit and kanji, so
    // that the two orders below give different lists.
    load({"IMG_10.jpg", "b.jpg", "IMG_2.jpg", "写真.jpg", "A.jpg", "IMG_９.jpg"});
    select(2);
    // Natural order takes digit runs as numbers, full-width ones too, and ignores case: 2, ９, 10
    // stand in that sequence, and b.jpg comes between A.jpg and the IMG files.
    click(QStringLiteral("自然順"));
    EXPECT_EQ(row_names(),
              (utf8({"A.jpg", "b.jpg", "IMG_2.jpg", "IMG_９.jpg", "IMG_10.jpg", "写真.jpg"})));
    // Row 2 was selected before the click; sorting drops the selection instead of leaving it on
    // whatever file now stands there.
    EXPECT_FALSE(selected());
    EXPECT_TRUE(preview_texts().contains(QStringLiteral("#3\nIMG_2.jpg")));
    // Name order goes by code point: "I" (0x49) comes before "b" (0x62), "1" before "2", and the
    // full-width "９" after both.
    click(QStringLiteral("名前順"));
    EXPECT_EQ(row_names(),
              (utf8({"A.jpg", "IMG_10.jpg", "IMG_2.jpg", "IMG_９.jpg", "b.jpg", "写真.jpg"})));
    EXPECT_TRUE(preview_texts().contains(QStringLiteral("#3\nIMG_2.jpg")));
    // IMG_2.jpg is third in both orders, so the check before this one would also pass on a stale
    // preview. In natural order b.jpg was second, so this one needs the redraw.
    EXPECT_TRUE(preview_texts().contains(QStringLiteral("#2\nIMG_10.jpg")));
}

TEST_F(Orders, TakenTimeOrderUsesExifThenTheFileTimeThenCodePoint) {
    QTemporaryDir dir;
    const QDateTime old(QDate(2001, 1, 1), QTime(0, 0));
    // A plain picture without a date of its own; with_exif() adds one where a test file needs it.
    const QByteArray jpeg = test::jpeg_bytes(QImage(8, 8, QImage::Format_RGB32));
    // Exif says 2010 though the file is new; the others go by their files' times.
    write(dir, QStringLiteral("a_exif.jpg"),
          test::with_exif(jpeg, test::tiff_with_date("2010:06:01 10:00:00")),
          QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    write(dir, QStringLiteral("b_2005.jpg"), jpeg, QDateTime(QDate(2005, 3, 3), QTime(3, 3)));
    // d is written before c with the same stamp, so the expected c, d cannot come from the order
    // of writing. Neither holds a real picture, yet both still get a place by their file time.
    write(dir, QStringLiteral("d_same.png"), QByteArrayLiteral("x"), old);
    write(dir, QStringLiteral("c_same.png"), QByteArrayLiteral("x"), old);
    write(dir, QStringLiteral("e_broken.jpg"),
          test::with_exif(jpeg, test::tiff_with_date("2099:99:99 99:99:99")),
          QDateTime(QDate(2020, 2, 2), QTime(2, 2)));
    choose(dir);
    click(QStringLiteral("撮影日順"));
    // The times compared are 2001 twice, 2005, 2010 and 2020. By its file time of 2024 a_exif.jpg
    // would be last, so its place before e_broken.jpg shows that Exif wins. Month 99 is no date,
    // which leaves e_broken.jpg with its file time of 2020.
    EXPECT_EQ(row_names(),
              (utf8({"c_same.png", "d_same.png", "b_2005.jpg", "a_exif.jpg", "e_broken.jpg"})));
    // A short reading shows no progress.
    for (const QString& line : dialogs.shown) EXPECT_FALSE(line.startsWith(u"work|"));
}

TEST_F(Orders, DateCaptionsShowTheTimeTakenAloneOrUnderTheName) {
    QTemporaryDir dir;
    // One byte of content holds no Exif, so the caption has to come from the file time. The 59
    // seconds are cut off, not rounded up: 19:30, not 19:31.
    write(dir, QStringLiteral("花火.jpg"), QByteArrayLiteral("x"),
          QDateTime(QDate(2023, 8, 15), QTime(19, 30, 59)));
    choose(dir);
    resize_canvas(450, 700);
    app->row_config_str.set(QStringLiteral("1"));  // a band wide enough for the whole caption
    app->caption_height_mm.set(QStringLiteral("12"));
    app->caption_mode.set(QString::fromUtf8(caption_mode_code(CaptionMode::taken_time)));
    // The file is read off the window thread, and the preview drawn again once it has been.
    EXPECT_FALSE(preview_texts().contains(QStringLiteral("2023/08/15 19:30")));
    // qWaitFor keeps the event loop running, which lets the finished reading reach the window and
    // redraw it. It returns as soon as the text appears and gives up after ten seconds.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return preview_texts().contains(QStringLiteral("2023/08/15 19:30")); }, 10'000));
    // No waiting this time: the time was read for the caption before, so the new caption must be
    // there as soon as the mode is set.
    app->caption_mode.set(
        QString::fromUtf8(caption_mode_code(CaptionMode::file_name_and_taken_time)));
    EXPECT_TRUE(preview_texts().contains(QStringLiteral("花火.jpg\n2023/08/15 19:30")));
    // Both are buttons of section 6.
    EXPECT_NE(find_by_text<QRadioButton>(root, QStringLiteral("撮影日時")), nullptr);
    EXPECT_NE(find_by_text<QRadioButton>(root, QStringLiteral("ファイル名 + 撮影日時")), nullptr);
}

TEST_F(Orders, TheCheckBoxReadsTheFolderAgainAndRowsShowPathsBelowIt) {
    // Only three of these six are expected with subfolders on: the dot folder and @eaDir are
    // passed over, and note.txt is no picture.
    const auto dir = make_folder({"z.jpg", "sub/b.jpg", "sub/deeper/c.tif", ".hidden/h.png",
                                  "@eaDir/z.jpg", "sub/note.txt"});
    auto* box = find_by_text<QCheckBox>(root, QStringLiteral("サブフォルダを含める"));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());
    box->click();  // nothing listed yet: nothing to read
    EXPECT_TRUE(dialogs.shown.empty());
    // Switches the box off again, so that choose() lists the top folder alone.
    box->click();
    choose(*dir);
    EXPECT_EQ(row_names(), (utf8({"z.jpg"})));

    resize_canvas(450, 700);
    app->row_config_str.set(QStringLiteral("2, 2"));  // slots wide enough for a whole name
    box->click();
    EXPECT_EQ(app->include_subfolders.get(), QStringLiteral("1"));
    // Rows show paths with the platform's separator, so the expected texts are converted the same
    // way.
    const auto native = [](const char* path) {
        return QDir::toNativeSeparators(QString::fromUtf8(path));
    };
    // Files of the folder itself come before those of its subfolders: z.jpg leads although "sub"
    // sorts before "z".
    const QStringList expected = {native("z.jpg"), native("sub/b.jpg"), native("sub/deeper/c.tif")};
    EXPECT_EQ(row_names(), expected);
    EXPECT_TRUE(preview_texts().contains(QStringLiteral("#2\n") + native("sub/b.jpg")));
    // Reading subfolders must not change the chosen folder: the rows carry the part below it, and
    // this field still holds the top.
    EXPECT_EQ(app->folder_path.get(), QDir::toNativeSeparators(dir->path()));

    box->click();
    EXPECT_EQ(row_names(), (utf8({"z.jpg"})));

    // A folder gone since: the reason is told, and the box and the list stay as they were.
    ASSERT_TRUE(QDir(dir->path()).removeRecursively());
    // Drops the lines of the earlier choosing, so that the single line counted below belongs to
    // this click.
    dialogs.shown.clear();
    box->click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(
        dialogs.shown[0].startsWith(QStringLiteral("error|エラー|フォルダを読み込めません: ")));
    // The click itself checks the box before the folder is read, so the failure has to put both
    // the box and its variable back.
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(app->include_subfolders.get(), QStringLiteral("0"));
    EXPECT_EQ(row_names(), (utf8({"z.jpg"})));
}

TEST_F(Orders, ANewFolderIsShownFromItsFirstRow) {
    QTemporaryDir first, second;
    // Names run from p00.jpg to p79.jpg, padded to two digits. The files stay empty, which is
    // enough for them to be listed.
    for (int i = 0; i < 80; ++i) {
        for (const QTemporaryDir* dir : {&first, &second}) {
            QFile file(dir->filePath(QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0'))));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    choose(first);
    app->lb_files->scrollToBottom();
    // Makes sure the list really was scrolled. Were all rows to fit the view, the value would be 0
    // throughout and the last check would prove nothing.
    ASSERT_GT(app->lb_files->verticalScrollBar()->value(), 0);
    choose(second);
    EXPECT_EQ(app->lb_files->verticalScrollBar()->value(), 0);
}

TEST_F(Orders, UnreadableTreeLeavesTheListAsItWas) {
    const auto dir = make_folder({"a.jpg"});
    choose(*dir);
    // With subfolders on, the missing folder goes through the reading of a whole tree, a different
    // case from a plain listing.
    app->include_subfolders.set(QStringLiteral("1"));
    dialogs.shown.clear();
    app->take_folder(dir->filePath(QStringLiteral("missing")));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(
        dialogs.shown[0].startsWith(QStringLiteral("error|エラー|フォルダを読み込めません: ")));
    EXPECT_EQ(row_names(), (utf8({"a.jpg"})));
    // The field must go on naming the folder whose files are listed, not the one that could not be
    // read.
    EXPECT_EQ(app->folder_path.get(), QDir::toNativeSeparators(dir->path()));
}

// The waiting itself, with a body that runs until it is told to stop: the view shows after the
// delay, its cancel stops the body, and nothing counts.
TEST(LongWork, ShowsProgressAfterTheDelayAndCancels) {
    ScriptedDialogs dialogs;
    dialogs.cancel_work = true;
    wait::Timings timings;
    timings.show_delay = std::chrono::milliseconds(50);
    wait::WindowWork work;
    // Atomic because the count may be read for the progress view while the body is still adding to
    // it.
    std::atomic<std::size_t> done = 0;
    // A plain bool is enough only because it is read after run_long_work() has returned, by which
    // time the body must have ended.
    bool stopped = false;
    const auto started = std::chrono::steady_clock::now();
    const std::optional<int> result = run_long_work<int>(
        {dialogs, timings, work}, QStringLiteral("読み込み"), done, 0,
        [&](std::stop_token stop) -> std::optional<int> {
            // The body has no other way out, so without the scripted cancel this test would not
            // end.
            while (!stop.stop_requested()) {
                done.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            stopped = true;
            return 1;
        });
    // Asks whether there is a value at all, not whether it is zero: the 1 returned by the body
    // after the stop is thrown away.
    EXPECT_FALSE(result);
    EXPECT_TRUE(stopped);
    // A lower bound only. The cancel comes from the progress view, which must not open before the
    // 50 ms are over; an upper bound would depend on the machine's load.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(50));
    EXPECT_EQ(dialogs.shown, (std::vector<QString>{QStringLiteral("work|読み込み|")}));
}

TEST(LongWork, ResultsAndErrorsComeBackToTheCaller) {
    ScriptedDialogs dialogs;
    const wait::Timings timings;
    wait::WindowWork work;
    std::atomic<std::size_t> done = 0;
    const std::optional<int> result = run_long_work<int>(
        {dialogs, timings, work}, QStringLiteral("x"), done, 0,
        [](std::stop_token) -> std::optional<int> { return 42; });
    EXPECT_EQ(result, 42);
    // An exception thrown in the body has to reach the caller with its type kept. The same work
    // object is used again, so the first run must have left it ready for another.
    EXPECT_THROW(run_long_work<int>({dialogs, timings, work}, QStringLiteral("x"), done, 0,
                                    [](std::stop_token) -> std::optional<int> {
                                        throw std::runtime_error("failed");
                                    }),
                 std::runtime_error);
    // Both bodies end at once, well within the default delay, so no progress view opens, not even
    // for the one that fails.
    EXPECT_TRUE(dialogs.shown.empty());
}

// Adds a folder for preset files and a snapshot of the settings, so a test can compare everything
// a preset may change in one go.
class Presets : public Orders {
  protected:
    QString file(const char* name) { return folder.filePath(QString::fromUtf8(name)); }
    // The file is closed when the function returns, so its bytes are complete before the window
    // loads it.
    void write_file(const QString& path, const QByteArray& bytes) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    // Every setting a preset holds, as the window shows it.
    QStringList settings() {
        // The order is fixed, as a test below changes expected values by index: 0 and 1 are the
        // page, 2 to 5 the margins, 6 the gap, 12 the caption height. A setting added in between
        // shifts those indexes.
        QStringList values = {QString::number(app->page_mm_w), QString::number(app->page_mm_h)};
        // The casts give the braced list one element type; number and text variables side by side
        // would not let the compiler deduce one.
        for (TextVariable* variable :
             {static_cast<TextVariable*>(&app->margin_top),
              static_cast<TextVariable*>(&app->margin_bottom),
              static_cast<TextVariable*>(&app->margin_left),
              static_cast<TextVariable*>(&app->margin_right),
              static_cast<TextVariable*>(&app->padding_mm), &app->row_config_str, &app->height_mode,
              &app->manual_ratio_str, &app->fit_mode, &app->caption_mode,
              static_cast<TextVariable*>(&app->caption_height_mm),
              static_cast<TextVariable*>(&app->caption_size_pt), &app->turn_to_frame}) {
            values << variable->get();
        }
        return values;
    }
    // Made anew for each test and removed with it, so no preset file is left over from one test to
    // the next.
    QTemporaryDir folder;
};

TEST_F(Presets, SavedSettingsComeBackAndTheStartIsTheDefaults) {
    const QStringList defaults = settings();
    app->page_mm_w = 297.5;
    app->page_mm_h = 420;
    app->margin_top.set(QStringLiteral("１２．５"));  // full-width, as an input method types it
    app->margin_right.set(QStringLiteral("0.1"));
    app->padding_mm.set(QStringLiteral("4"));
    app->row_config_str.set(QStringLiteral("3, 0, 2"));
    app->height_mode.set(QStringLiteral("manual"));
    app->manual_ratio_str.set(QStringLiteral("1, 2, 3"));
    app->fit_mode.set(QStringLiteral("content_aware"));
    app->caption_mode.set(QStringLiteral("file_name_and_taken_time"));
    app->caption_height_mm.set(QStringLiteral("9"));
    app->caption_size_pt.set(QStringLiteral("10.5"));
    app->turn_to_frame.set(QStringLiteral("1"));
    dialogs.files = {file("job")};
    click(QStringLiteral("設定を保存…"));
    ASSERT_TRUE(QFile::exists(file("job.json")));  // the suffix is added

    {
        // Another window starts from the defaults, and takes the preset up.
        testing::ScriptedDialogs other_dialogs;
        QWidget other_root;
        InDesignGridApp other(&other_root, other_dialogs, [] { return nullptr; });
        // Only the page width changes hands: the 297.5 goes to the other window, and app takes the
        // width a new window starts with. The preset was written before this and keeps 297.5.
        std::swap(app->page_mm_w, other.page_mm_w);
    }
    // Taken before the settings are spoiled below, as the state that loading has to bring back.
    const QStringList saved = settings();
    app->margin_top.set(QStringLiteral("1"));
    app->fit_mode.set(QStringLiteral("fill"));
    app->turn_to_frame.set(QStringLiteral("0"));
    app->page_mm_w = 100;
    dialogs.files = {file("job.json")};
    click(QStringLiteral("設定を読み込み…"));
    QStringList expected = saved;
    // Number fields come back with at least one decimal: the full-width text reads as 12.5, and 4
    // becomes 4.0. Texts such as "3, 0, 2" return unchanged.
    expected[2] = QStringLiteral("12.5");  // the number, as a field shows it
    expected[4] = QStringLiteral("15.0");
    expected[5] = QStringLiteral("0.1");
    expected[6] = QStringLiteral("4.0");
    expected[12] = QStringLiteral("9.0");
    expected[0] = QStringLiteral("100");  // the page stays the document's
    EXPECT_EQ(settings(), expected);
    EXPECT_NE(defaults, settings());
    // Only errors are ruled out: the preset was saved for a page 297.5 wide and is loaded on one
    // of 100, so a notice about the page is in order.
    EXPECT_TRUE(std::none_of(dialogs.shown.begin(), dialogs.shown.end(),
                             [](const QString& line) { return line.startsWith(u"error"); }));
}

// Numbers are written to a millionth: the noise of unit conversions does not reach the file.
TEST(PresetFile, WritesNumbersWithoutConversionNoise) {
    Preset preset;
    preset.page_w_mm = 210.00000000000003;  // an A4 width as a host reported it
    preset.page_h_mm = 297;
    // Exactly six decimals, so the rounding must leave this value whole.
    preset.margin_top = 12.345678;
    // In binary the sum is slightly more than 0.3, the kind of tail that has to be rounded away.
    preset.padding_mm = 0.1 + 0.2;
    const QByteArray json = preset_to_json(preset);
    // The comma belongs to the check: without it, 210.00000000000003 would match as well.
    EXPECT_TRUE(json.contains("\"page_width_mm\": 210,")) << json.toStdString();
    EXPECT_TRUE(json.contains("\"margin_top_mm\": 12.345678,")) << json.toStdString();
    EXPECT_TRUE(json.contains("\"gap_mm\": 0.3,")) << json.toStdString();
}

// A preset saved for A3 landscape, taken up while the document is A4: the layout stays on the A4
// page and the message says so; a page that shows as the same size says nothing.
TEST_F(Presets, APresetKeepsThePageInUseAndSaysWhenItWasSavedForAnother) {
    app->page_mm_w = 420;
    app->page_mm_h = 297;
    app->margin_left.set(QStringLiteral("30"));
    dialogs.files = {file("a3.json")};
    app->save_preset();
    app->page_mm_w = 210;
    app->page_mm_h = 297;
    // Moves the margin away from the saved 30, so that 30.0 below can only come from the preset.
    app->margin_left.set(QStringLiteral("1"));
    // Hides the fixture's load() inside this test. The shown lines are cleared first, so each
    // check sees one loading only.
    const auto load = [&] {
        dialogs.shown.clear();
        dialogs.files = {file("a3.json")};
        app->load_preset();
    };
    load();
    EXPECT_EQ(app->page_mm_w, 210);
    EXPECT_EQ(app->page_mm_h, 297);
    EXPECT_EQ(app->margin_left.get(), QStringLiteral("30.0"));
    EXPECT_EQ(dialogs.shown.back(),
              QStringLiteral("info|設定を読み込み|この設定は 420.0 × 297.0 mm のページで保存されま"
                             "した。現在のページ (210.0 × 297.0 mm) に配置します。"));

    // Differs from the saved 420 by less than the one decimal shown, so no notice is due. The page
    // must still keep its exact 420.04 and not be snapped to 420.
    app->page_mm_w = 420.04;  // shown as 420.0
    load();
    EXPECT_TRUE(std::none_of(dialogs.shown.begin(), dialogs.shown.end(),
                             [](const QString& line) { return line.startsWith(u"info"); }));
    EXPECT_EQ(app->page_mm_w, 420.04);
}

TEST_F(Presets, RefusedFilesChangeNothingAndSayWhy) {
    // A preset that is valid throughout, so each case below is refused for the one thing it
    // changes.
    Preset good;
    good.page_w_mm = 210, good.page_h_mm = 297;
    good.margin_top = good.margin_bottom = good.margin_left = good.margin_right = 10;
    good.padding_mm = 2, good.caption_height_mm = 5, good.caption_size_pt = 8;
    good.row_config_str = QStringLiteral("4"), good.height_mode = QStringLiteral("auto");
    good.manual_ratio_str = QStringLiteral("1"), good.fit_mode = QStringLiteral("fill");
    good.caption_mode = QStringLiteral("none");
    const QByteArray ours = preset_to_json(good);
    // Gives a changed copy of the valid file. The check matters: if the text were not found,
    // replace() would change nothing, and the case would load a good file without saying why it
    // failed.
    const auto with = [&](const char* from, const char* to) {
        QByteArray bytes = ours;
        EXPECT_TRUE(bytes.contains(from)) << from;
        return bytes.replace(from, to);
    };
    // Each case names itself, gives the file's bytes and a part of the expected message. The
    // numeric cases sit on both sides of the accepted range, such as a caption size of 0 and of
    // 1296.5 for 0.1 to 1296.
    const struct {
        const char* what;
        QByteArray bytes;
        const char* says;
    } cases[] = {
        {"no JSON", "margins: 10", "設定ファイルではありません"},
        {"an array", "[1, 2]", "設定ファイルではありません"},
        {"another program's", R"({"margin_top_mm": 10})", "設定ファイルではありません"},
        {"a later version", with("\"version\": 1", "\"version\": 2"), "新しい版"},
        {"a margin as text", with("\"margin_top_mm\": 10", "\"margin_top_mm\": \"10\""),
         "「margin_top_mm」の値が数値ではありません"},
        {"a gap of null", with("\"gap_mm\": 2", "\"gap_mm\": null"), "「gap_mm」の値が数値では"},
        {"a page of no width", with("\"page_width_mm\": 210", "\"page_width_mm\": 0"),
         "「page_width_mm」の値は 0 より大きい"},
        {"rows as a number", with("\"rows\": \"4\"", "\"rows\": 4"), "「rows」の値が文字列では"},
        {"an unknown fit", with("\"fit_mode\": \"fill\"", "\"fit_mode\": \"stretch\""),
         "「fit_mode」の値「stretch」は使えません"},
        {"a setting missing", with("\"gap_mm\": 2,", ""), "「gap_mm」がありません"},
        {"a turn as text", with("\"turn_to_frame\": false", "\"turn_to_frame\": \"yes\""),
         "「turn_to_frame」の値は true か false"},
        // Beyond what the host takes.
        {"a page of 1e308 mm", with("\"page_width_mm\": 210", "\"page_width_mm\": 1e308"),
         "「page_width_mm」の値 (1e+308 mm) は、InDesignのページの上限 5486.4 mm を超えています"},
        {"a page just over the largest",
         with("\"page_height_mm\": 297", "\"page_height_mm\": 5486.5"),
         "「page_height_mm」の値 (5486.5 mm) は、InDesignのページの上限"},
        {"a margin of 1e300 mm", with("\"margin_top_mm\": 10", "\"margin_top_mm\": 1e300"),
         "「margin_top_mm」の値 (1e+300 mm) が、ページの高さ (297.0 mm) を超えています"},
        {"a margin wider than the page", with("\"margin_left_mm\": 10", "\"margin_left_mm\": 211"),
         "「margin_left_mm」の値 (211 mm) が、ページの幅 (210.0 mm) を超えています"},
        {"a margin far below 0", with("\"margin_right_mm\": 10", "\"margin_right_mm\": -1e300"),
         "「margin_right_mm」の値 (-1e+300 mm) が、ページの幅"},
        {"a gap longer than the page", with("\"gap_mm\": 2", "\"gap_mm\": 298"),
         "「gap_mm」の値 (298 mm) が、ページの長辺 (297.0 mm) を超えています"},
        {"a caption taller than the page",
         with("\"caption_height_mm\": 5", "\"caption_height_mm\": 300"),
         "「caption_height_mm」の値 (300 mm) が、ページの高さ"},
        {"a caption size of 0", with("\"caption_size_pt\": 8", "\"caption_size_pt\": 0"),
         "「caption_size_pt」の値 (0 pt) は 0.1〜1296 pt でなければなりません"},
        {"a caption size over the largest",
         with("\"caption_size_pt\": 8", "\"caption_size_pt\": 1296.5"),
         "「caption_size_pt」の値 (1296.5 pt)"},
    };
    const QStringList before = settings();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(file("bad.json"), c.bytes);
        dialogs.shown.clear();
        dialogs.files = {file("bad.json")};
        app->load_preset();
        // Two lines are expected, the file chooser's and then the message. ASSERT stops here
        // because the next checks read the second line.
        ASSERT_EQ(dialogs.shown.size(), 2u);
        EXPECT_TRUE(dialogs.shown[1].startsWith(u"error|設定を読み込み|設定を読み込めません: "));
        EXPECT_TRUE(dialogs.shown[1].contains(QString::fromUtf8(c.says)))
            << dialogs.shown[1].toStdString();
        // A refused file must not be taken over in part: settings that come before the bad one in
        // the file stay unchanged too.
        EXPECT_EQ(settings(), before);
    }

    // The largest page, and margins as long as its sides, are taken.
    write_file(file("edge.json"), with("\"page_width_mm\": 210", "\"page_width_mm\": 5486.4")
                                      .replace("\"margin_top_mm\": 10", "\"margin_top_mm\": 297"));
    dialogs.files = {file("edge.json")};
    app->load_preset();
    // The limits themselves are allowed: a page of 5486.4 passes where 5486.5 was refused, and so
    // does a top margin of 297 on a page 297 high.
    EXPECT_EQ(app->margin_top.get(), QStringLiteral("297.0"));

    // Keys it does not know are ignored; a file that is not there says so.
    write_file(file("newer.json"), with("\"version\": 1", "\"version\": 1, \"colour\": \"red\""));
    dialogs.files = {file("newer.json")};
    app->load_preset();
    // The margin was 297.0 after the previous file, so 10.0 shows that this one was really loaded
    // despite the unknown key.
    EXPECT_EQ(app->margin_top.get(), QStringLiteral("10.0"));
    // A file from before "向きを合わせて回転" loads with it off.
    app->turn_to_frame.set(QStringLiteral("1"));
    // Takes the key out with its comma, so the JSON stays valid. A missing gap is refused above,
    // but a missing turn_to_frame counts as false; it was set to "1" just before, so the "0" must
    // come from loading.
    write_file(file("older.json"), with("\"turn_to_frame\": false,", ""));
    dialogs.files = {file("older.json")};
    app->load_preset();
    EXPECT_EQ(app->turn_to_frame.get(), QStringLiteral("0"));
    EXPECT_EQ(app->margin_top.get(), QStringLiteral("10.0"));
    dialogs.shown.clear();
    dialogs.files = {file("gone.json")};
    app->load_preset();
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_TRUE(dialogs.shown[1].startsWith(u"error|設定を読み込み|設定を読み込めません: "));
}

// Covers two ways to end without a file: a field that is no number, and a chooser that was
// cancelled.
TEST_F(Presets, NothingIsSavedWhileAFieldHoldsNoNumberOrOnCancel) {
    app->margin_left.set(QStringLiteral("abc"));
    dialogs.files = {file("job.json")};
    app->save_preset();
    EXPECT_EQ(
        dialogs.shown.back(),
        QStringLiteral("warning|設定を保存|数値が入っていない欄があるため、保存できません。"));
    EXPECT_FALSE(QFile::exists(file("job.json")));
    // Makes the field valid again, so that only the cancelled chooser can keep the file from being
    // written.
    app->margin_left.set(QStringLiteral("15.0"));
    // An empty path is how the scripted chooser answers a cancel.
    dialogs.files = {QString()};
    app->save_preset();
    EXPECT_FALSE(QFile::exists(file("job.json")));
}

}  // namespace
}  // namespace tavrelle
