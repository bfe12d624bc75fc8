// The placement run and the page size synchronisation, through the scripted dialogs and the fake
// host: every message in its order, and what reaches the host.

#include <QGraphicsScene>
#include <QLabel>

#include "automation/indesign_connector.h"

#include "window_fixture.h"

namespace tavrelle {
namespace {

const QString NO_IMAGES = QStringLiteral("warning|警告|配置する画像がありません。");
const QString NO_SLOTS =
    QStringLiteral("error|入力エラー|行構成の設定が正しくないか、配置エリアがありません。");
const QString CONFIRM = QStringLiteral("question|確認|InDesignへの配置を開始しますか？");
const QString NOT_FOUND =
    QStringLiteral("error|エラー|InDesignまたはドキュメントが見つかりません。");
const QString START_PAGE = QStringLiteral(
    "question|開始ページの確認|ドキュメントの最初のページから配置を開始しますか？\n\n"
    "「いいえ」を押すと、現在アクティブなページから開始します。");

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
    std::shared_ptr<host::FakeHost> fake = std::make_shared<host::FakeHost>();
    bool closed = false;
    bool no_document = false;  // ActiveDocument gives no object
    bool no_page = false;      // Pages.Item gives no object

    int document_count() override { return closed ? 0 : fake->document_count(); }
    std::shared_ptr<host::Document> active_document() override {
        if (closed) throw host::HostError("ActiveDocument: no document is open");
        if (no_document) return nullptr;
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
        UnreliableHost& host_;
        std::shared_ptr<host::Document> inner_;
    };
};

class Run : public testing::WindowTest {
  protected:
    void load_nine() {
        load({"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg", "7.jpg", "8.jpg", "9.jpg"});
    }
    std::vector<QString> shown() { return dialogs.shown; }
};

TEST_F(Run, RefusalsBeforeAnyQuestion) {
    host = std::make_shared<host::FakeHost>();
    app->margin_top.set(QStringLiteral("x"));
    app->run_process();  // no images comes first, even with a bad margin
    EXPECT_EQ(shown(), std::vector<QString>{NO_IMAGES});

    app->margin_top.set(QStringLiteral("15"));
    load_nine();
    app->margin_top.set(QStringLiteral("x"));
    dialogs.shown.clear();
    EXPECT_THROW(app->run_process(), NotANumber);  // the button's guard drops it: nothing shown
    EXPECT_TRUE(shown().empty());
    app->margin_top.set(QStringLiteral("15"));

    // No slot, and slots that no one would see or that the host would take as inverted.
    for (const auto& [mode, rows, ratios, gap] : {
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
        dialogs.shown.clear();
        app->height_mode.set(QString::fromUtf16(mode));
        app->row_config_str.set(QString::fromUtf16(rows));
        app->manual_ratio_str.set(QString::fromUtf16(ratios));
        app->padding_mm.set(QString::fromUtf16(gap));
        app->run_process();
        EXPECT_EQ(shown(), std::vector<QString>{NO_SLOTS});
    }
    EXPECT_EQ(provider_calls, 0);
    EXPECT_EQ(host->call_count(), 0);
}

TEST_F(Run, NoToTheFirstQuestionLeavesTheHostUntouched) {
    host = std::make_shared<host::FakeHost>();
    load_nine();
    dialogs.answers = {false};
    app->run_process();
    EXPECT_EQ(shown(), std::vector<QString>{CONFIRM});
    EXPECT_EQ(provider_calls, 0);
    EXPECT_EQ(host->call_count(), 0);
}

TEST_F(Run, NoApplicationOrNoDocument) {
    load_nine();
    for (const bool with_host : {false, true}) {
        SCOPED_TRACE(with_host);
        if (with_host) host = std::make_shared<host::FakeHost>(no_document());
        dialogs.shown.clear();
        dialogs.answers = {true, true};
        app->run_process();
        EXPECT_EQ(shown(), (std::vector<QString>{CONFIRM, NOT_FOUND}));
    }
}

TEST_F(Run, StartPageAnswerPicksPageOneOrTheShownPage) {
    for (const bool first_page : {true, false}) {
        SCOPED_TRACE(first_page);
        host::FakeHostSetup setup;
        setup.pages_mm = {{0, 0, 297, 210}, {0, 0, 297, 210}, {0, 0, 297, 210}};
        setup.shown_page = 2;
        host = std::make_shared<host::FakeHost>(setup);
        load_nine();
        app->fit_mode.set(QStringLiteral("center"));
        select(4);
        const std::vector<std::string> images = app->image_files;
        const QString last_row = row(8);
        bool redrawn = false;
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
        if (!redrawn) delete sentinel;
        EXPECT_EQ(shown(), (std::vector<QString>{
                               CONFIRM, START_PAGE,
                               QStringLiteral("info|完了|全 9 枚の配置が完了しました！")}));
        const auto& frames = host->rectangles();
        ASSERT_EQ(frames.size(), 9u);
        EXPECT_EQ(frames.front().page, first_page ? 1 : 2);
        EXPECT_EQ(frames.back().placed, app->image_files.back());
        EXPECT_EQ(host->page_count(), 4);  // the last two images went onto an added page
        ASSERT_FALSE(frames.front().scripts.empty());
        EXPECT_EQ(frames.front().scripts.front(),
                  std::string(FIT_SCRIPT_PREFIX) + get_fit_command("center"));
    }
    EXPECT_EQ(row_count(), 9);  // the run changes nothing in the window
}

TEST_F(Run, AnyErrorAfterTheFirstQuestionShowsItsText) {
    load_nine();
    host = std::make_shared<host::FakeHost>();
    host->fail_call(1, "Documents.Count failed");
    dialogs.answers = {true};
    app->run_process();
    EXPECT_EQ(
        shown(),
        (std::vector<QString>{
            CONFIRM,
            QStringLiteral("error|エラー|処理中にエラーが発生しました:\nDocuments.Count failed")}));

    host = std::make_shared<host::FakeHost>();
    host->fail_call(3, "no such page");  // Documents.Count, ActiveDocument, Pages.Item(1)
    dialogs.shown.clear();
    dialogs.answers = {true, true};
    app->run_process();
    EXPECT_EQ(shown(),
              (std::vector<QString>{
                  CONFIRM, START_PAGE,
                  QStringLiteral("error|エラー|処理中にエラーが発生しました:\nno such page")}));
    EXPECT_TRUE(host->rectangles().empty());
}

TEST_F(Run, HostThatFailsBetweenTheQuestionsEndsInTheCatchAll) {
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
        other_host = unreliable;
        dialogs.shown.clear();
        dialogs.answers = {true, c.first_page};
        dialogs.while_shown = [&] {
            if (dialogs.shown.back() == START_PAGE) unreliable->closed = c.closed;
        };
        app->run_process();
        dialogs.while_shown = nullptr;
        EXPECT_EQ(shown(), (std::vector<QString>{
                               CONFIRM, START_PAGE,
                               QStringLiteral("error|エラー|処理中にエラーが発生しました:\n") +
                                   QString::fromUtf8(c.error)}));
        EXPECT_TRUE(unreliable->fake->rectangles().empty());
    }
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
        bool redrawn = false, redrawn_while_shown = false;
        auto* sentinel = new testing::Sentinel(redrawn);
        app->preview_canvas->scene()->addItem(sentinel);
        dialogs.shown.clear();
        dialogs.while_shown = [&] { redrawn_while_shown = redrawn; };
        QTest::mouseClick(
            testing::find_by_text<QAbstractButton>(root, QStringLiteral("🔄サイズ同期")),
            Qt::LeftButton);
        dialogs.while_shown = nullptr;
        EXPECT_EQ(dialogs.shown, std::vector<QString>{message});
        EXPECT_FALSE(redrawn_while_shown);
        EXPECT_TRUE(redrawn);
        if (!redrawn) delete sentinel;
        EXPECT_EQ(selected(), 0);
    };
    sync_button(QStringLiteral("warning|InDesign未起動|InDesignが起動していません。"));
    EXPECT_EQ(app->lbl_preview_title->text(), QStringLiteral("簡易プレビュー (210.0 x 297.0 mm)"));

    host = std::make_shared<host::FakeHost>(no_document());
    sync_button(
        QStringLiteral("warning|ドキュメントなし|InDesignのドキュメントが開かれていません。"));
    EXPECT_EQ(app->page_mm_w, 210.0);

    host::FakeHostSetup setup;
    setup.pages_mm = {{0, 0, 210, 148}};
    host = std::make_shared<host::FakeHost>(setup);
    sync_button(
        QStringLiteral("info|同期完了|InDesignからページサイズを取得しました。\n"
                       "幅: 148.0 mm / 高さ: 210.0 mm"));
    EXPECT_NEAR(app->page_mm_w, 148.0, 1e-9);
    EXPECT_NEAR(app->page_mm_h, 210.0, 1e-9);
    EXPECT_EQ(app->lbl_preview_title->text(), QStringLiteral("簡易プレビュー (148.0 x 210.0 mm)"));
    EXPECT_EQ(row(0), row_before);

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
    app->padding_mm.set(QStringLiteral("3"));
    EXPECT_TRUE(row(0).endsWith(QStringLiteral(" [× 配置不可]")));
}

TEST_F(Sync, StartupCheckIsSilentAndRunsOnceFromTheEventLoop) {
    host::FakeHostSetup setup;
    setup.pages_mm = {{0, 0, 210, 148}};
    host = std::make_shared<host::FakeHost>(setup);
    load({"a.jpg"});
    select(0);
    EXPECT_EQ(provider_calls, 0);
    QTest::qWait(700);
    EXPECT_EQ(provider_calls, 1);
    EXPECT_EQ(selected(), 0);  // the rows were not rebuilt
    EXPECT_NEAR(app->page_mm_w, 148.0, 1e-9);
    EXPECT_EQ(app->lbl_preview_title->text(), QStringLiteral("簡易プレビュー (148.0 x 210.0 mm)"));
    QTest::qWait(600);
    EXPECT_EQ(provider_calls, 1);
    EXPECT_TRUE(dialogs.shown.empty());
}

}  // namespace
}  // namespace tavrelle
