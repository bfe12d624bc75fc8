// Closing the main window while work runs, with the program's own wiring: the built-in document
// and its window share the main window's busy state. A close never deadlocks and never drops
// work without a word: an export asks whether to stop, a read is cancelled and the window closes
// after it, a host session refuses the close.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QFile>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <unistd.h>

#include "automation/builtin/builtin_app.h"
#include "automation/builtin/builtin_application.h"
#include "automation/builtin/ui/document_window.h"
#include "fake_host.h"
#include "gui/app_ui.h"
#include "scripted_dialogs.h"
#include "test_images.h"

namespace tavrelle {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedDialogs;

const QString STOP_EXPORT =
    QStringLiteral("question|確認|PDFを書き出しています。中止して終了しますか？");
const QString UNSAVED = QStringLiteral(
    "question|確認|内蔵ドキュメントの配置は書き出されていません。終了すると失われます。終了しますか？");
const QString CONFIRM = QStringLiteral("question|確認|InDesignへの配置を開始しますか？");
const QString START_PAGE = QStringLiteral(
    "question|開始ページの確認|ドキュメントの最初のページから配置を開始しますか？\n\n"
    "「いいえ」を押すと、現在アクティブなページから開始します。");

// The document window's dialogs with the real export (its own thread, its wait) and a hook on the
// export's thread as it starts its first page.
struct RealExport : host::DocumentDialogs {
    std::unique_ptr<host::DocumentDialogs> real = host::make_qt_document_dialogs();
    QString path;
    QStringList shown;
    std::function<void()> at_first_page;

    std::optional<host::PageSizeMm> choose_page_size(QWidget*, host::PageSizeMm) override {
        return std::nullopt;
    }
    bool ask_yes_no(QWidget*, const QString&, const QString&) override { return false; }
    std::optional<QString> choose_pdf_path(QWidget*, const QString&) override { return path; }
    bool run_export(QWidget* parent, int pages, const ExportWork& work,
                    const ExportWait& how) override {
        return real->run_export(
            parent, pages,
            [&](const host::ExportProgress& progress) {
                return work([&](int at, int count) {
                    if (at_first_page) std::exchange(at_first_page, {})();
                    return progress(at, count);
                });
            },
            how);
    }
    void info(QWidget*, const QString& title, const QString&) override { shown << title; }
    void error(QWidget*, const QString& title, const QString& text) override {
        shown << title + text;
    }
};

// Runs close on the window thread and waits here (another thread) until it has run.
void close_from_other_thread(QWidget& root) {
    std::promise<void> closed;
    QMetaObject::invokeMethod(&root, [&] {
        root.close();
        closed.set_value();
    });
    ASSERT_EQ(closed.get_future().wait_for(30s), std::future_status::ready);
}

class Closing : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        picture = folder.filePath(QStringLiteral("a.png"));
        ASSERT_TRUE(test::write_solid_image(picture, 60, 40));
        host::BuiltinApplication::set_presenter(&host::show_document_window);
        host::builtin_application().new_document(210, 297);
    }
    // The window over the built-in document (its sessions on the window thread), or over a fake
    // host on a host thread.
    void make_window(HostProvider provider, HostThreadSetup thread) {
        app.reset();
        root = std::make_unique<QWidget>();
        app = std::make_unique<InDesignGridApp>(root.get(), dialogs, std::move(provider),
                                                std::move(thread), std::function<void()>(),
                                                &work);
        host::share_document_window_work(work, app->timings);
        root->show();
    }
    void make_builtin_window() {
        make_window(&host::make_builtin_application, std::nullopt);
        app->image_files = {picture.toStdString()};
    }
    // A placement into the built-in document: unexported work.
    void place() {
        dialogs.answers = {true, true};
        app->run_process();
        dialogs.shown.clear();
    }
    RealExport& export_dialogs(const QString& name) {
        auto dialogs_of_export = std::make_unique<RealExport>();
        dialogs_of_export->path = folder.filePath(name);
        RealExport& made = *dialogs_of_export;
        host::document_window()->set_dialogs(std::move(dialogs_of_export));
        return made;
    }
    // Whether the main window closes once the work has ended: at once when it is to, else after
    // the events the work's end left (the close made again, its question) have been taken.
    bool closes(bool expected = true) {
        if (expected) return QTest::qWaitFor([&] { return !root->isVisible(); }, 10'000);
        for (int round = 0; round < 3; ++round) QCoreApplication::processEvents();
        return !root->isVisible();
    }

    QTemporaryDir folder;
    QString picture;
    wait::WindowWork work;
    ScriptedDialogs dialogs;
    std::unique_ptr<QWidget> root;
    std::unique_ptr<InDesignGridApp> app;
};

TEST_F(Closing, DuringAnExportItAsksAndStopsItOrLetsItFinish) {
    struct Case {
        const char* name;
        bool exported_before;  // a repeated export: nothing unsaved
        std::deque<std::optional<bool>> answers;
        std::vector<QString> asked;
        bool closed;
        bool written;
    };
    const Case cases[] = {
        {"first, stopped", false, {true, true}, {STOP_EXPORT, UNSAVED}, true, false},
        {"first, stopped, then kept open", false, {true, false}, {STOP_EXPORT, UNSAVED}, false,
         false},
        {"first, let finish", false, {false}, {STOP_EXPORT}, false, true},
        {"repeated, stopped", true, {true}, {STOP_EXPORT}, true, false},
        {"repeated, let finish", true, {false}, {STOP_EXPORT}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        make_builtin_window();
        place();
        host::DocumentWindow* window = host::document_window();
        ASSERT_NE(window, nullptr);
        if (c.exported_before) {
            const RealExport& before = export_dialogs(QString::fromUtf8(c.name) + QStringLiteral(" before.pdf"));
            window->export_pdf();
            ASSERT_TRUE(QFile::exists(before.path));
        }
        RealExport& exporting = export_dialogs(QString::fromUtf8(c.name) + QStringLiteral(".pdf"));
        exporting.at_first_page = [&] { close_from_other_thread(*root); };
        dialogs.answers = c.answers;
        window->export_pdf();
        EXPECT_EQ(closes(c.closed), c.closed);
        EXPECT_EQ(dialogs.shown, c.asked);
        EXPECT_EQ(QFile::exists(exporting.path), c.written);
        EXPECT_EQ(exporting.shown, c.written ? QStringList{QStringLiteral("書き出し完了")}
                                             : QStringList{});
        EXPECT_FALSE(work.busy());
        app.reset();
        dialogs.shown.clear();
    }
}

TEST_F(Closing, DuringARunOrTheHostCheckItIsRefusedAndNothingIsAsked) {
    // The built-in document's run lets the window's events through between its calls.
    make_builtin_window();
    int closes_tried = 0;
    dialogs.while_placing = [&] {
        if (closes_tried++ == 0) {
            EXPECT_FALSE(root->close());
        }
    };
    dialogs.answers = {true, true};
    app->run_process();
    EXPECT_EQ(closes_tried, 1);
    EXPECT_EQ(dialogs.shown, (std::vector<QString>{
                                 CONFIRM, START_PAGE,
                                 QStringLiteral("info|完了|全 1 枚の配置が完了しました！")}));
    EXPECT_TRUE(root->isVisible());
    app.reset();

    // The host check on a host thread: the close comes while the host is being connected to.
    dialogs.shown.clear();
    auto fake = std::make_shared<host::FakeHost>();
    make_window(
        [&]() -> std::shared_ptr<host::Application> {
            close_from_other_thread(*root);
            return fake;
        },
        host::HostThread::Setup());
    app->run_host_check();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].startsWith(QStringLiteral("info|InDesignとの接続を確認|")))
        << dialogs.shown[0].toStdString();
    EXPECT_TRUE(root->isVisible());
}

TEST_F(Closing, DuringAReadItCancelsTheReadAndCloses) {
    // A file whose reading waits for a writer, so that the read is surely under way at the close.
    const QString waiting = folder.filePath(QStringLiteral("b.jpg"));
    ASSERT_EQ(mkfifo(QFile::encodeName(waiting).constData(), 0600), 0);
    make_window(&host::make_builtin_application, std::nullopt);
    app->timings.show_delay = 0ms;
    app->image_files = {waiting.toStdString(), picture.toStdString()};
    dialogs.while_shown = [&] {
        if (dialogs.shown.back() != QStringLiteral("work|撮影日時を読み込み中…|")) return;
        EXPECT_FALSE(root->close());
        // The read ends (no picture there): the reading goes on only to its stop.
        const int writer = open(QFile::encodeName(waiting).constData(), O_WRONLY | O_NONBLOCK);
        EXPECT_GE(writer, 0);
        close(writer);
    };
    app->sort_taken();
    EXPECT_TRUE(closes());
    EXPECT_EQ(dialogs.shown, std::vector<QString>{QStringLiteral("work|撮影日時を読み込み中…|")});
    EXPECT_EQ(app->image_files,
              (std::vector<std::string>{waiting.toStdString(), picture.toStdString()}));
}

}  // namespace
}  // namespace tavrelle
