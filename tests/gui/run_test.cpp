// The placement run and the page size synchronisation, through the scripted dialogs and the fake
// host: every message in its order, and what reaches the host.

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QLabel>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include "automation/indesign_connector.h"
#include "automation/support_log.h"
#include "automation/unsaved_work.h"
#include "gui/preview_thumbnails.h"

#include "window_fixture.h"

// Failures name the texts, not their bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
// The overload above sits in QString's own namespace because GoogleTest finds PrintTo by
// argument-dependent lookup.
QT_END_NAMESPACE

namespace tavrelle {
namespace {

// The scripted dialogs note each message as kind|title|text, so comparing `shown` with a list of
// these strings checks kind, wording and order together.
const QString NO_IMAGES = QStringLiteral("warning|警告|配置する画像がありません。");
const QString NO_SLOTS =
    QStringLiteral("error|入力エラー|行構成の設定が正しくないか、配置エリアがありません。");
const QString CONFIRM = QStringLiteral("question|確認|InDesignへの配置を開始しますか？");
const QString NOT_FOUND =
    QStringLiteral("error|エラー|InDesignまたはドキュメントが見つかりません。");
const QString START_PAGE = QStringLiteral(
    "question|開始ページの確認|ドキュメントの最初のページから配置を開始しますか？\n\n"
    "「いいえ」を押すと、現在アクティブなページから開始します。");

// A host that runs but has nothing open, as opposed to no host at all.
host::FakeHostSetup no_document() {
    host::FakeHostSetup setup;
    setup.document_count = 0;
    return setup;
}

// The fake host with the ways a real one lets a run down between the two questions: its only
// document closed while the start-page question is open, or an answer of no object where an object
// was asked for.
class UnreliableHost : public host::Application {
  public:
    // Does the real work behind the switches below. It is public so that a test can check that no
    // frame reached it.
    std::shared_ptr<host::FakeHost> fake = std::make_shared<host::FakeHost>();
    bool closed = false;
    bool no_document = false;  // ActiveDocument gives no object
    bool no_page = false;      // Pages.Item gives no object

    int document_count() override { return closed ? 0 : fake->document_count(); }
    std::shared_ptr<host::Document> active_document() override {
        // Comes before the no_document check, so a closed document gives an error even where both
        // switches are set.
        if (closed) throw host::HostError("ActiveDocument: no document is open");
        if (no_document) return nullptr;
        // Wrapped, so that page() can look at `closed` when it is called: the run may have fetched
        // the document before the question during which it closes.
        return std::make_shared<ClosableDocument>(*this, fake->active_document());
    }
    std::shared_ptr<host::Window> active_window() override { return fake->active_window(); }
    void do_script(const std::string& script, std::int64_t language,
                   const std::vector<std::shared_ptr<host::Object>>& arguments) override {
        fake->do_script(script, language, arguments);
    }

  private:
    class ClosableDocument : public host::Document {
      public:
        ClosableDocument(UnreliableHost& host, std::shared_ptr<host::Document> inner)
            : host_(host), inner_(std::move(inner)) {}
        std::shared_ptr<host::ViewPreferences> view_preferences() override {
            return inner_->view_preferences();
        }
        std::shared_ptr<host::Page> page(int number) override {
            if (host_.closed) throw host::HostError("Pages.Item: the document is closed");
            return host_.no_page ? nullptr : inner_->page(number);
        }
        std::shared_ptr<host::Page> add_page() override { return inner_->add_page(); }

      private:
        // A plain reference: a document handed out must not outlive its host.
        UnreliableHost& host_;
        std::shared_ptr<host::Document> inner_;
    };
};

class Run : public testing::WindowTest {
  protected:
    // Nine is two more than the seven slots that the row setting "5, 2" gives a page, so a full
    // run needs a second page.
    void load_nine() {
        load_files(
            {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg", "7.jpg", "8.jpg", "9.jpg"});
    }
    std::vector<QString> shown() { return dialogs.shown; }
};

TEST_F(Run, RefusalsBeforeAnyQuestion) {
    host = std::make_shared<host::FakeHost>();
    // With no images loaded, the bad margin must not be reached: the warning about images is
    // expected, not a NotANumber.
    app->margin_top.set(QStringLiteral("x"));
    app->run_process();  // no images comes first, even with a bad margin
    EXPECT_EQ(shown(), std::vector<QString>{NO_IMAGES});

    app->margin_top.set(QStringLiteral("15"));
    load_nine();
    app->margin_top.set(QStringLiteral("x"));
    dialogs.shown.clear();
    // With images there, the margin is read and the exception leaves run_process() itself; the
    // test calls it directly, without the button's guard.
    EXPECT_THROW(app->run_process(), NotANumber);  // the button's guard drops it: nothing shown
    EXPECT_TRUE(shown().empty());
    app->margin_top.set(QStringLiteral("15"));

    // No slot, and slots that no one would see or that the host would take as inverted.
    for (const auto& [mode, rows, ratios, gap] : {
             // Unlike the bad margin, none of these throws: each ends in the same message. In the
             // last row a gap of 200 between five images side by side takes 4 × 200 = 800 mm, far
             // more than the 210 mm page width.
             std::tuple{u"auto", u"x, 0", u"1", u"3"},
             std::tuple{u"manual", u"5, 2", u"1, inf", u"3"},
             std::tuple{u"manual", u"5, 2", u"nan, 1", u"3"},
             std::tuple{u"manual", u"5, 2", u"0, 0", u"3"},
             std::tuple{u"manual", u"5, 2", u"-1, 2", u"3"},
             std::tuple{u"auto", u"5, 2", u"1", u"200"},
         }) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3 gap %4")
                         .arg(QString::fromUtf16(mode), QString::fromUtf16(rows),
                              QString::fromUtf16(ratios), QString::fromUtf16(gap))
                         .toStdString());
        // The list grows with each message, so it is emptied for every case; otherwise the
        // comparison would see the earlier refusals as well.
        dialogs.shown.clear();
        app->height_mode.set(QString::fromUtf16(mode));
        app->row_config_str.set(QString::fromUtf16(rows));
        app->manual_ratio_str.set(QString::fromUtf16(ratios));
        app->padding_mm.set(QString::fromUtf16(gap));
        app->run_process();
        EXPECT_EQ(shown(), std::vector<QString>{NO_SLOTS});
    }
    // The settings are checked before the host is even looked up, so a refusal works without one
    // running.
    EXPECT_EQ(provider_calls, 0);
    EXPECT_EQ(host->call_count(), 0);
}

TEST_F(Run, NoToTheFirstQuestionLeavesTheHostUntouched) {
    host = std::make_shared<host::FakeHost>();
    load_nine();
    // Answers are used up in the order the questions come; this one is for CONFIRM.
    dialogs.answers = {false};
    app->run_process();
    EXPECT_EQ(shown(), std::vector<QString>{CONFIRM});
    // The host is looked up after the first question, so a No costs no connection.
    EXPECT_EQ(provider_calls, 0);
    EXPECT_EQ(host->call_count(), 0);
}

TEST_F(Run, NoApplicationOrNoDocument) {
    load_nine();
    // No application and no open document end in the same message, so one expectation serves both
    // passes.
    for (const bool with_host : {false, true}) {
        SCOPED_TRACE(with_host);
        if (with_host) host = std::make_shared<host::FakeHost>(no_document());
        dialogs.shown.clear();
        // The second answer is spare: the expected list shows that the start-page question is not
        // reached.
        dialogs.answers = {true, true};
        app->run_process();
        EXPECT_EQ(shown(), (std::vector<QString>{CONFIRM, NOT_FOUND}));
    }
}

TEST_F(Run, StartPageAnswerPicksPageOneOrTheShownPage) {
    for (const bool first_page : {true, false}) {
        SCOPED_TRACE(first_page);
        host::FakeHostSetup setup;
        // Three pages, with the second one shown, so page one and the active page differ. The
        // overflow goes onto a new page even when later pages exist: 3 + 1 = 4 for both answers.
        setup.pages_mm = {{0, 0, 297, 210}, {0, 0, 297, 210}, {0, 0, 297, 210}};
        setup.shown_page = 2;
        host = std::make_shared<host::FakeHost>(setup);
        load_nine();
        app->fit_mode.set(QStringLiteral("center"));
        select(4);
        // Copied before the run, to compare with the list afterwards.
        const std::vector<std::string> images = app->image_files;
        const QString last_row = row(8);
        bool redrawn = false;
        // A marker item in the preview's scene: `redrawn` turns true when a redraw clears it away.
        auto* sentinel = new testing::Sentinel(redrawn);
        app->preview_canvas->scene()->addItem(sentinel);
        dialogs.shown.clear();
        dialogs.answers = {true, first_page};
        app->run_process();
        // The run changes nothing in the window: list, rows, selection and preview stay.
        EXPECT_EQ(app->image_files, images);
        EXPECT_EQ(row(8), last_row);
        EXPECT_EQ(selected(), 4);
        EXPECT_FALSE(redrawn);
        // After a redraw the item is already gone, and deleting it again would be a double delete;
        // it is removed here only if it is still in the scene.
        if (!redrawn) delete sentinel;
        EXPECT_EQ(shown(), (std::vector<QString>{
                               CONFIRM, START_PAGE,
                               QStringLiteral("info|完了|全 9 枚の配置が完了しました！")}));
        const auto& frames = host->rectangles();
        ASSERT_EQ(frames.size(), 9u);
        // This is where the answer shows: Yes starts on page 1, No on page 2, the one set as
        // shown.
        EXPECT_EQ(frames.front().page, first_page ? 1 : 2);
        EXPECT_EQ(frames.back().placed, app->image_files.back());
        EXPECT_EQ(host->page_count(), 4);  // the last two images went onto an added page
        // Stops the test before front() is called on an empty list.
        ASSERT_FALSE(frames.front().scripts.empty());
        EXPECT_EQ(frames.front().scripts.front(),
                  std::string(FIT_SCRIPT_PREFIX) + get_fit_command("center"));
    }
    EXPECT_EQ(row_count(), 9);  // the run changes nothing in the window
}

TEST_F(Run, AnyErrorAfterTheFirstQuestionShowsItsText) {
    load_nine();
    host = std::make_shared<host::FakeHost>();
    // Makes the host's first call fail. That call comes before the start-page question, so one
    // answer is enough and one question is expected.
    host->fail_call(1, "Documents.Count failed");
    dialogs.answers = {true};
    app->run_process();
    EXPECT_EQ(
        shown(),
        (std::vector<QString>{
            CONFIRM,
            QStringLiteral("error|エラー|処理中にエラーが発生しました:\nDocuments.Count failed")}));

    // A fresh host, because the number given to fail_call() counts that host's calls from its
    // start.
    host = std::make_shared<host::FakeHost>();
    host->fail_call(3, "no such page");  // Documents.Count, ActiveDocument, Pages.Item(1)
    dialogs.shown.clear();
    dialogs.answers = {true, true};
    app->run_process();
    EXPECT_EQ(shown(),
              (std::vector<QString>{
                  CONFIRM, START_PAGE,
                  QStringLiteral("error|エラー|処理中にエラーが発生しました:\nno such page")}));
    // The page is fetched before any frame is made, so the failure leaves nothing behind in the
    // document.
    EXPECT_TRUE(host->rectangles().empty());
}

TEST_F(Run, HostThatFailsBetweenTheQuestionsEndsInTheCatchAll) {
    // The same closed document gives two errors. Without a start page the run has to look for the
    // active one and finds no document; with page 1 it asks the document it already holds, whose
    // page() throws.
    const struct {
        const char* what;
        bool closed, no_document, no_page, first_page;
        const char* error;
    } cases[] = {
        {"closed, no start page", true, false, false, false,
         "InDesignドキュメントが見つかりません。"},
        {"closed, page 1", true, false, false, true, "Pages.Item: the document is closed"},
        {"no document object, page 1", false, true, false, true,
         "ActiveDocument: オブジェクトが返されませんでした。"},
        {"no page object, page 1", false, false, true, true,
         "Pages.Item(1): オブジェクトが返されませんでした。"},
    };
    load_nine();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto unreliable = std::make_shared<UnreliableHost>();
        unreliable->no_document = c.no_document;
        unreliable->no_page = c.no_page;
        // Used in place of the fixture's `host`, which takes nothing but a FakeHost.
        other_host = unreliable;
        dialogs.shown.clear();
        dialogs.answers = {true, c.first_page};
        // Closes the document while the start-page question is up. Closed any sooner, the run
        // would end at the check for an open document, before that question.
        dialogs.while_shown = [&] {
            if (dialogs.shown.back() == START_PAGE) unreliable->closed = c.closed;
        };
        app->run_process();
        // The lambda refers to this pass's `c` and `unreliable`, so it must not stay installed
        // beyond it.
        dialogs.while_shown = nullptr;
        EXPECT_EQ(shown(), (std::vector<QString>{
                               CONFIRM, START_PAGE,
                               QStringLiteral("error|エラー|処理中にエラーが発生しました:\n") +
                                   QString::fromUtf8(c.error)}));
        EXPECT_TRUE(unreliable->fake->rectangles().empty());
    }
}

TEST_F(Run, CancelAtTheStartPageQuestionEndsTheRunAskingTheHostNothingMore) {
    host = std::make_shared<host::FakeHost>();
    load_nine();
    // nullopt is the third answer, cancel, beside true and false.
    dialogs.answers = {true, std::nullopt};
    app->run_process();
    EXPECT_EQ(shown(), (std::vector<QString>{CONFIRM, START_PAGE}));
    // Both calls come before the question: after the cancel there is no Pages.Item, no window and
    // no script.
    EXPECT_EQ(host->trace(), (std::vector<std::string>{"Documents.Count", "ActiveDocument"}));
    EXPECT_TRUE(dialogs.progress.empty());
}

TEST_F(Run, FilesGoneSinceTheyWereListedAreOfferedForRemoval) {
    // Counting from 101 keeps the names equally long, so sorting by name and by number agree:
    // p109.jpg comes before p110.jpg, where p9.jpg would come after p10.jpg.
    const auto names = [](int count) {
        std::vector<std::string> list;
        for (int i = 1; i <= count; ++i) list.push_back("p" + std::to_string(100 + i) + ".jpg");
        return list;
    };
    const QString title = QStringLiteral("question|ファイルの確認|");
    const QString head = QStringLiteral("次のファイルが見つからないか、読み込めません:\n\n");
    const QString tail = QStringLiteral("\nこれらを一覧から外して配置を続けますか？");
    // In the case of thirteen files, position 11 (p112.jpg) is the one that stays. Twelve are gone
    // and ten are named, so the question ends with 12 - 10 = 2 more, and one image is placed.
    const struct {
        const char* what;
        int listed;
        std::vector<int> gone;  // positions, from 0
        bool take_off;
        QString names;  // as the question lists them
        std::vector<QString> after;
    } cases[] = {
        {"one gone, taken off",
         4,
         {1},
         true,
         QStringLiteral("p102.jpg\n"),
         {CONFIRM, START_PAGE, QStringLiteral("info|完了|全 3 枚の配置が完了しました！")}},
        {"two gone, kept: the run ends",
         4,
         {0, 3},
         false,
         QStringLiteral("p101.jpg\np104.jpg\n"),
         {}},
        {"twelve gone: ten names and the rest counted",
         13,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12},
         true,
         QStringLiteral("p101.jpg\np102.jpg\np103.jpg\np104.jpg\np105.jpg\np106.jpg\n"
                        "p107.jpg\np108.jpg\np109.jpg\np110.jpg\nほか 2 件\n"),
         {CONFIRM, START_PAGE, QStringLiteral("info|完了|全 1 枚の配置が完了しました！")}},
        {"all gone, taken off: nothing left to place",
         2,
         {0, 1},
         true,
         QStringLiteral("p101.jpg\np102.jpg\n"),
         {NO_IMAGES}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host = std::make_shared<host::FakeHost>();
        load_files(names(c.listed));
        // A copy, since the run itself may shorten the list in the window.
        const std::vector<std::string> listed = app->image_files;
        std::vector<std::string> kept;
        for (int i = 0; i < c.listed; ++i) {
            if (std::find(c.gone.begin(), c.gone.end(), i) == c.gone.end()) {
                kept.push_back(listed[static_cast<std::size_t>(i)]);
                continue;
            }
            // Deleted, or replaced by a folder of the same name.
            const QString path = QString::fromStdString(listed[static_cast<std::size_t>(i)]);
            ASSERT_TRUE(QFile::remove(path));
            // The odd positions get a folder of the same name, so a check that the path merely
            // exists would miss them.
            if (i % 2 == 1) {
                ASSERT_TRUE(QDir().mkdir(path));
            }
        }
        const QString first_row = row(0);
        dialogs.shown.clear();
        // The question about the files comes before CONFIRM, so its answer is first. The two that
        // follow are for the placement and go unused when the run ends early.
        dialogs.answers = {c.take_off, true, true};
        app->run_process();

        std::vector<QString> expected = {title + head + c.names + tail};
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(shown(), expected);
        // A No changes nothing, not even for files known to be gone: the full list stays, so the
        // user can put them back and run again.
        EXPECT_EQ(app->image_files, c.take_off ? kept : listed);
        EXPECT_EQ(row_count(), static_cast<int>(app->image_files.size()));
        if (!c.take_off) {
            EXPECT_EQ(row(0), first_row);
        }
        if (!kept.empty() && c.take_off) {
            // The rows were rebuilt: the first kept file is now in the first row.
            EXPECT_TRUE(
                row(0).startsWith(QString::fromStdString(std::string(base_name(kept.front())))));
        }
        // Zero both when the question was declined and when nothing was left to place.
        EXPECT_EQ(host->rectangles().size(), c.take_off ? kept.size() : 0u);
    }
}

// Files that are no pictures a reader of ours understands are listed in the same question: text
// named .jpg, an empty PNG, a damaged PDF and PSD (their probe fails); a PNG cut short, whose
// header still reads, once the preview has tried to draw it.
TEST_F(Run, FilesThatAreNoPicturesAreOfferedForRemovalToo) {
    host = std::make_shared<host::FakeHost>();
    load_files({"fine.png", "text.jpg", "empty.png", "broken.pdf", "broken.psd", "cut.png"});
    // Looks the path up by position in the window's list, which therefore has to keep the order in
    // which the names are loaded above.
    const auto path = [&](std::size_t i) { return QString::fromStdString(app->image_files[i]); };
    const auto write = [](const QString& file, const QByteArray& bytes) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    };
    write(path(1), "not a picture\n");
    write(path(2), "");
    write(path(3), "%PDF-1.4\n1 0 obj << /Type /Catalog >>\n");
    // The length 6 is given because the literal contains a zero byte: taken as a C string, it
    // would end after the first four characters.
    write(path(4), QByteArray("8BPS\0\1", 6) + QByteArray(20, '\xff'));
    {
        // Pixels that vary all over compress badly, so the PNG is far longer than the part kept of
        // it.
        QImage noise(300, 300, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, qRgb((x * 37 + y * 91) % 256, (x * y) % 256, (x + y) % 256));
        QByteArray png;
        QBuffer out(&png);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && noise.save(&out, "PNG"));
        // Cut after the header: the size reads, the picture does not.
        write(path(5), png.left(33));
    }
    const QString question = QStringLiteral(
        "question|ファイルの確認|次のファイルが見つからないか、読み込めません:\n\n%1"
        "\nこれらを一覧から外して配置を続けますか？");
    const std::vector<std::string> listed = app->image_files;
    // The first run is declined, so the files stay listed for the second one. cut.png is not in
    // the question yet: reading its header finds nothing wrong.
    dialogs.answers = {false};
    app->run_process();
    EXPECT_EQ(shown(), (std::vector<QString>{question.arg(
                           QStringLiteral("text.jpg\nempty.png\nbroken.pdf\nbroken.psd\n"))}));
    EXPECT_EQ(app->image_files, listed);

    app->show_images.set(QStringLiteral("1"));
    // The thumbnails are drawn in a thread pool. Without this wait the run might begin before the
    // attempt on cut.png has failed, and the question would miss it.
    app->preview_thumbnails().wait_for_pool();
    dialogs.shown.clear();
    dialogs.answers = {true, true, true};
    app->run_process();
    EXPECT_EQ(
        shown(),
        (std::vector<QString>{
            question.arg(QStringLiteral("text.jpg\nempty.png\nbroken.pdf\nbroken.psd\ncut.png\n")),
            CONFIRM, START_PAGE, QStringLiteral("info|完了|全 1 枚の配置が完了しました！")}));
    EXPECT_EQ(app->image_files, std::vector<std::string>{listed[0]});
}

TEST_F(Run, CancelAfterImageKKeepsWhatWasPlacedAndSaysHowFarItGot) {
    // Nine images under "5, 2": seven slots on page 1, two on an added page 2.
    const struct {
        const char* what;
        // `k` is the number of images placed when the cancel arrives. At 7 the first page is
        // exactly full and page_count must stay 1, so the second page is added for image 8 and not
        // in advance. At 9 nothing is left to stop, and the run counts as complete.
        std::size_t k;
        int page_count;
        QString message;
    } cases[] = {
        {"first", 1, 1, QStringLiteral("info|中止|1 / 9 枚を配置したところで中止しました。")},
        {"middle", 4, 1, QStringLiteral("info|中止|4 / 9 枚を配置したところで中止しました。")},
        {"page boundary", 7, 1,
         QStringLiteral("info|中止|7 / 9 枚を配置したところで中止しました。")},
        {"last: the run is complete", 9, 2,
         QStringLiteral("info|完了|全 9 枚の配置が完了しました！")},
    };
    // On the window thread, as the built-in document runs, the box's answer to image k comes
    // before the next host call; host_thread_test.cpp has the host thread's form.
    std::shared_ptr<host::FakeHost> fake;  // this window's host; the fixture's has none
    QWidget own_root;
    // The provider captures `fake` by reference, so this one window gets the new host of each
    // case.
    InDesignGridApp own(
        &own_root, dialogs, [&fake] { return std::shared_ptr<host::Application>(fake); },
        std::nullopt);
    load_nine();
    // The files belong to the fixture's window; this one borrows their paths instead of loading
    // them again.
    own.image_files = app->image_files;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake = std::make_shared<host::FakeHost>();
        // Taken before the run, to show that a cancelled run puts the units and the ruler origin
        // back as a complete one does.
        const host::ViewState before = fake->view();
        dialogs.shown.clear();
        dialogs.progress.clear();
        dialogs.answers = {true, true};
        dialogs.cancel_after = c.k;
        own.run_process();
        EXPECT_EQ(shown(), (std::vector<QString>{CONFIRM, START_PAGE, c.message}));
        // One report for each image placed, and none after the one answered with cancel.
        ASSERT_EQ(dialogs.progress.size(), c.k);
        // A report has the number done and then the file that comes next: after the first image it
        // names 2.jpg. After the ninth there is no next file, so the name is empty.
        EXPECT_EQ(dialogs.progress.front(), QStringLiteral("1/9|2.jpg"));
        EXPECT_EQ(dialogs.progress.back(),
                  c.k == 9 ? QStringLiteral("9/9|")
                           : QStringLiteral("%1/9|%2.jpg").arg(c.k).arg(c.k + 1));
        const auto& frames = fake->rectangles();
        ASSERT_EQ(frames.size(), c.k);
        for (std::size_t i = 0; i < c.k; ++i) {
            EXPECT_EQ(frames[i].placed, own.image_files[i]);
            // The fit script has run for the last frame too: a cancel takes effect between images,
            // not halfway through one.
            EXPECT_EQ(frames[i].scripts.size(), 1u);
        }
        EXPECT_EQ(fake->page_count(), c.page_count);
        const host::ViewState after = fake->view();
        EXPECT_EQ(host::FakeHost::format_value(after.horizontal_units),
                  host::FakeHost::format_value(before.horizontal_units));
        EXPECT_EQ(host::FakeHost::format_value(after.vertical_units),
                  host::FakeHost::format_value(before.vertical_units));
        EXPECT_EQ(host::FakeHost::format_value(after.ruler_origin),
                  host::FakeHost::format_value(before.ruler_origin));
    }
}

TEST_F(Run, NoSecondRunAndNoClosingWhileOneIsGoing) {
    host = std::make_shared<host::FakeHost>();
    load_nine();
    auto* button =
        testing::find_by_text<QAbstractButton>(root, QStringLiteral("InDesignに配置を実行"));
    ASSERT_NE(button, nullptr);
    int tries = 0;
    dialogs.answers = {true, true};
    dialogs.while_placing = [&] {
        // The hook may be called more than once during a run; the clicks are tried the first time
        // only.
        if (tries++ > 0) return;
        const std::size_t before = dialogs.shown.size();
        QTest::mouseClick(button, Qt::LeftButton);  // as the event loop would deliver it
        // The window must refuse to close while the run still uses it, and must do so without
        // asking anything.
        root.close();
        EXPECT_EQ(dialogs.shown.size(), before);  // no question of a second run
        EXPECT_TRUE(root.isVisible());
    };
    app->run_process();
    // The lambda holds references to `tries` and `button`, which end with this test.
    dialogs.while_placing = nullptr;
    EXPECT_GE(tries, 1);
    EXPECT_EQ(host->rectangles().size(), 9u);
    EXPECT_EQ(shown(),
              (std::vector<QString>{CONFIRM, START_PAGE,
                                    QStringLiteral("info|完了|全 9 枚の配置が完了しました！")}));
    // One look-up for one run: the click in the middle did not reach the host either.
    EXPECT_EQ(provider_calls, 1);

    // Once it is over, the button starts a run again.
    dialogs.shown.clear();
    // A No is enough to show that the button works again, and it leaves the host alone.
    dialogs.answers = {false};
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(shown(), std::vector<QString>{CONFIRM});
}

// The fake host with the side that only the built-in application has: work that closing loses.
class HostWithUnsavedWork : public host::Application, public host::UnsavedWork {
  public:
    host::FakeHost fake;
    bool unsaved = false;

    bool has_unsaved_work() const override { return unsaved; }
    int document_count() override { return fake.document_count(); }
    std::shared_ptr<host::Document> active_document() override { return fake.active_document(); }
    std::shared_ptr<host::Window> active_window() override { return fake.active_window(); }
    void do_script(const std::string& script, std::int64_t language,
                   const std::vector<std::shared_ptr<host::Object>>& arguments) override {
        // Set before the call is passed on, so a script that fails counts as work too. A run sends
        // a fit script for its frames, which is how placing sets the flag.
        unsaved = true;
        fake.do_script(script, language, arguments);
    }
};

TEST_F(Run, ClosingAsksOnlyWhileTheBuiltInDocumentHoldsUnexportedFrames) {
    const QString question = QStringLiteral(
        "question|確認|内蔵ドキュメントの配置は書き出されていません。終了すると失われます。"
        "終了しますか？");
    // Shows the window first, because an earlier close may have hidden it. The result is close()'s
    // own: false when the window refused.
    const auto try_close = [this](std::optional<bool> answer) {
        dialogs.shown.clear();
        dialogs.answers = {answer};
        root.show();
        return root.close();
    };
    EXPECT_TRUE(try_close(std::nullopt));  // nothing placed yet
    EXPECT_TRUE(dialogs.shown.empty());

    // A host that keeps its document itself: nothing to ask.
    host = std::make_shared<host::FakeHost>();
    load_nine();
    root.show();
    dialogs.answers = {true, true};
    app->run_process();
    ASSERT_EQ(host->rectangles().size(), 9u);
    // Nine frames are placed and still there is no question. A question would have been noted in
    // `shown`, and the scripted nullopt would not have agreed to close.
    EXPECT_TRUE(try_close(std::nullopt));
    EXPECT_TRUE(dialogs.shown.empty());

    auto builtin = std::make_shared<HostWithUnsavedWork>();
    // Takes precedence over `host`, which is still set: the run below reaches this one.
    other_host = builtin;
    root.show();
    dialogs.answers = {true, true};
    app->run_process();
    ASSERT_TRUE(builtin->unsaved);
    // No keeps the window open and keeps the work; the same question comes again at the next
    // attempt.
    EXPECT_FALSE(try_close(false));
    EXPECT_EQ(dialogs.shown, std::vector<QString>{question});
    EXPECT_TRUE(root.isVisible());
    EXPECT_TRUE(try_close(true));
    EXPECT_EQ(dialogs.shown, std::vector<QString>{question});
    EXPECT_FALSE(root.isVisible());

    builtin->unsaved = false;  // exported since
    // The scripted No is never asked for, so the window closes: the flag is read afresh at each
    // close.
    EXPECT_TRUE(try_close(false));
    EXPECT_TRUE(dialogs.shown.empty());
}

class Sync : public testing::WindowTest {};

TEST_F(Sync, ButtonMessagesAndThePageSizeTheyLeave) {
    resize_canvas(450, 700);
    load({"a.jpg"});
    select(0);
    const QString row_before = row(0);
    // Presses the button: one message, the preview redrawn only once it has been closed, and the
    // rows not rebuilt (a rebuild would clear the selection).
    const auto sync_button = [this](const QString& message) {
        // The window takes events while it waits for the host: a redraw still due from before
        // comes first.
        QCoreApplication::processEvents();
        bool redrawn = false, redrawn_while_shown = false;
        auto* sentinel = new testing::Sentinel(redrawn);
        app->preview_canvas->scene()->addItem(sentinel);
        dialogs.shown.clear();
        // Notes whether the redraw had already happened while the message was up; it has to follow
        // the closing of the message.
        dialogs.while_shown = [&] { redrawn_while_shown = redrawn; };
        QTest::mouseClick(
            testing::find_by_text<QAbstractButton>(root, QStringLiteral("🔄サイズ同期")),
            Qt::LeftButton);
        dialogs.while_shown = nullptr;
        EXPECT_EQ(dialogs.shown, std::vector<QString>{message});
        EXPECT_FALSE(redrawn_while_shown);
        EXPECT_TRUE(redrawn);
        if (!redrawn) delete sentinel;
        // The selection is the sign that the rows were left alone.
        EXPECT_EQ(selected(), 0);
    };
    // No host is set yet, so the provider has none to give. The title below still shows the size
    // the window started with.
    sync_button(QStringLiteral("warning|InDesign未起動|InDesignが起動していません。"));
    EXPECT_EQ(app->lbl_preview_title->text(), QStringLiteral("簡易プレビュー (210.0 x 297.0 mm)"));

    host = std::make_shared<host::FakeHost>(no_document());
    sync_button(
        QStringLiteral("warning|ドキュメントなし|InDesignのドキュメントが開かれていません。"));
    EXPECT_EQ(app->page_mm_w, 210.0);

    host::FakeHostSetup setup;
    // The bounds run top, left, bottom, right: {0, 0, 210, 148} is 148 mm wide and 210 mm high.
    // The two differ so that a swap would show.
    setup.pages_mm = {{0, 0, 210, 148}};
    host = std::make_shared<host::FakeHost>(setup);
    sync_button(
        QStringLiteral("info|同期完了|InDesignからページサイズを取得しました。\n"
                       "幅: 148.0 mm / 高さ: 210.0 mm"));
    EXPECT_NEAR(app->page_mm_w, 148.0, 1e-9);
    EXPECT_NEAR(app->page_mm_h, 210.0, 1e-9);
    EXPECT_EQ(app->lbl_preview_title->text(), QStringLiteral("簡易プレビュー (148.0 x 210.0 mm)"));
    EXPECT_EQ(row(0), row_before);

    // The message rounds to one decimal, 209.97 to 210.0, while page_mm_w keeps the value as it
    // was read; rounding it would shift the layout by 0.03 mm.
    setup.pages_mm = {{0, 0, 297, 209.97}};  // shown rounded, kept as read
    host = std::make_shared<host::FakeHost>(setup);
    sync_button(
        QStringLiteral("info|同期完了|InDesignからページサイズを取得しました。\n"
                       "幅: 210.0 mm / 高さ: 297.0 mm"));
    EXPECT_NEAR(app->page_mm_w, 209.97, 1e-6);

    // A page too small for the margins: the preview shows no slot at once, the rows keep their
    // position texts until the next rebuild.
    setup.pages_mm = {{0, 0, 20, 20}};
    host = std::make_shared<host::FakeHost>(setup);
    sync_button(
        QStringLiteral("info|同期完了|InDesignからページサイズを取得しました。\n"
                       "幅: 20.0 mm / 高さ: 20.0 mm"));
    EXPECT_EQ(items().size(), 2);  // paper and margin outline
    EXPECT_EQ(row(0), row_before);
    // Changing a setting rebuilds the rows, and now the position text catches up with the small
    // page.
    app->padding_mm.set(QStringLiteral("3"));
    EXPECT_TRUE(row(0).endsWith(QStringLiteral(" [× 配置不可]")));
}

TEST_F(Sync, StartupCheckIsSilentAndRunsOnceFromTheEventLoop) {
    host::FakeHostSetup setup;
    setup.pages_mm = {{0, 0, 210, 148}};
    host = std::make_shared<host::FakeHost>(setup);
    load({"a.jpg"});
    select(0);
    // The check waits for the event loop, so building the window does not have to wait for the
    // host.
    EXPECT_EQ(provider_calls, 0);
    // Both conditions are needed: the provider is called at the start of the work, and the page
    // size is there only once the work is no longer busy.
    EXPECT_TRUE(QTest::qWaitFor([&] { return provider_calls == 1 && !app->work().busy(); }));
    EXPECT_EQ(selected(), 0);  // the rows were not rebuilt
    EXPECT_NEAR(app->page_mm_w, 148.0, 1e-9);
    EXPECT_EQ(app->lbl_preview_title->text(), QStringLiteral("簡易プレビュー (148.0 x 210.0 mm)"));
    // Keeps the event loop running a while longer, so that a repeated check would have time to
    // show up in the count.
    QTest::qWait(600);
    EXPECT_EQ(provider_calls, 1);
    EXPECT_TRUE(dialogs.shown.empty());
}

// Each session leaves one record in the support log, with the run's settings, its failing call
// and the message shown, also the one a sync shows once it is over; a question never is one.
TEST_F(Run, EachSessionLeavesARecordInTheSupportLog) {
    QTemporaryDir state;
    const auto journal = std::make_shared<support_log::Journal>(
        std::make_shared<support_log::Log>(state.filePath(QStringLiteral("logs")).toStdString()),
        "InDesign Tavrelle 2.1", "fake");
    // Has to come before the run, whose session would otherwise leave no record.
    app->record_sessions(journal);
    const auto log_text = [&] {
        QCoreApplication::processEvents();  // the records of sessions that have ended
        QFile file(state.filePath(QStringLiteral("logs/log.txt")));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll());
    };

    load_nine();
    host = std::make_shared<host::FakeHost>();
    // The failing call is the third, which is why the record has to say three host calls and name
    // Pages.Item.
    host->fail_call(3, "no such page");  // Documents.Count, ActiveDocument, Pages.Item(1)
    dialogs.answers = {true, true};
    app->run_process();
    QString text = log_text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("==== "))) << text.toStdString();
    // Checked piece by piece because the text between them, such as the time and the folder,
    // differs from run to run.
    for (const QString& part :
         {QStringLiteral(" | InDesign Tavrelle 2.1 | run | backend: fake\nsettings:\n  folder: "),
          QStringLiteral("\n  images: 9\n  start: page 1\n"),
          QStringLiteral("\n  layout: { \"caption\": \"none\", "),
          QStringLiteral("host calls: 3, "),
          QStringLiteral("first failing call: Document.Pages.Item after "),
          QStringLiteral(
              "outcome:\n  error|エラー|処理中にエラーが発生しました:\n  no such page\n\n")}) {
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
    }
    // Two questions were shown and answered in this run, but the outcome holds just the error.
    EXPECT_FALSE(text.contains(QStringLiteral("question|")));

    host::FakeHostSetup setup;
    setup.pages_mm = {{0, 0, 210, 148}};
    host = std::make_shared<host::FakeHost>(setup);
    app->manual_sync_page();
    text = log_text();
    // The log still has the run's record in front, so the search for the lines of the sync starts
    // from this position.
    const qsizetype sync = text.indexOf(QStringLiteral(" | sync | "));
    ASSERT_GT(sync, 0) << text.toStdString();
    EXPECT_TRUE(text.indexOf(QStringLiteral("first failing call: none\nput back:\n"), sync) > 0);
    // New records go to the end of the file. The message's second line is indented by two spaces,
    // like the first, so a message of several lines stays inside its record.
    EXPECT_TRUE(text.endsWith(
        QStringLiteral("outcome:\n  info|同期完了|InDesignからページサイズを取得しました。\n"
                       "  幅: 148.0 mm / 高さ: 210.0 mm\n\n")))
        << text.toStdString();
}

}  // namespace
}  // namespace tavrelle
