// Host sessions off the window thread: the fake host made slow, blocking or busy from its call
// hook, which runs on the host thread. Each hook waits for something only the window thread can
// do, so a window that waited for the host would hang the test instead of passing it.

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "automation/host_gate.h"
#include "automation/host_thread.h"
#include "window_fixture.h"

namespace tavrelle {
namespace {

using namespace std::chrono_literals;

const QString CONFIRM = QStringLiteral("question|確認|InDesignへの配置を開始しますか？");
const QString START_PAGE = QStringLiteral(
    "question|開始ページの確認|ドキュメントの最初のページから配置を開始しますか？\n\n"
    "「いいえ」を押すと、現在アクティブなページから開始します。");
const QString DONE = QStringLiteral("info|完了|全 9 枚の配置が完了しました！");
const QString NOT_FOUND =
    QStringLiteral("error|エラー|InDesignまたはドキュメントが見つかりません。");

// Waits on the host thread until done() holds, which the window thread brings about; false after
// ten seconds.
template <typename Done>
bool wait_for_window(Done&& done) {
    for (int i = 0; i < 10'000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// The window with a fake host behind a provider that can be held up, and nine files listed.
class HostThread : public testing::WindowTest {
  protected:
    HostThread() {
        host = std::make_shared<host::FakeHost>();
        other_host = std::make_shared<HeldProvider>(*this);
        load_files(
            {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg", "7.jpg", "8.jpg", "9.jpg"});
        window_thread = std::this_thread::get_id();
    }
    ~HostThread() override {
        hold_provider = false;  // a connection given up still ends on the host thread
        app.reset();
    }

    // Runs on the window thread soon, from the host thread.
    void on_window(std::function<void()> call) {
        QMetaObject::invokeMethod(&root, std::move(call), Qt::QueuedConnection);
    }

    // Hands out the fake once hold_provider is off; what the provider gives is the application.
    struct HeldProvider : host::Application {
        explicit HeldProvider(HostThread& test) : test(test) {}
        HostThread& test;
        int document_count() override { return test.host->document_count(); }
        std::shared_ptr<host::Document> active_document() override {
            return test.host->active_document();
        }
        std::shared_ptr<host::Window> active_window() override {
            return test.host->active_window();
        }
        void do_script(const std::string& script, std::int64_t language,
                       const std::vector<std::shared_ptr<host::Object>>& arguments) override {
            test.host->do_script(script, language, arguments);
        }
    };

    std::atomic<bool> hold_provider{false};
    std::thread::id window_thread;
};

TEST_F(HostThread, EveryHostCallIsMadeOffTheWindowThreadWhileItTakesEvents) {
    std::vector<std::thread::id> callers;
    std::atomic<bool> probe_handled{false};
    host->set_call_hook([&](const std::string& line) {
        callers.push_back(std::this_thread::get_id());
        if (line.starts_with("Rectangle[2].Place(")) {
            // A slow Place: it ends only once the window has handled an event posted now.
            on_window([&] { probe_handled = true; });
            EXPECT_TRUE(wait_for_window([&] { return probe_handled.load(); }));
        }
    });
    dialogs.answers = {true, true};
    app->run_process();
    EXPECT_EQ(dialogs.shown, (std::vector<QString>{CONFIRM, START_PAGE, DONE}));
    EXPECT_TRUE(probe_handled);
    ASSERT_FALSE(callers.empty());
    for (const std::thread::id caller : callers) EXPECT_NE(caller, window_thread);

    // The same calls, in the same order, as a run whose calls are made on the window thread.
    const std::vector<std::string> trace = host->trace();
    auto fake = std::make_shared<host::FakeHost>();
    QWidget other_root;
    testing::ScriptedDialogs other_dialogs;
    InDesignGridApp inline_app(&other_root, other_dialogs, [fake] { return fake; }, std::nullopt);
    inline_app.image_files = app->image_files;
    other_dialogs.answers = {true, true};
    inline_app.run_process();
    EXPECT_EQ(other_dialogs.shown, (std::vector<QString>{CONFIRM, START_PAGE, DONE}));
    EXPECT_EQ(fake->trace(), trace);
}

TEST_F(HostThread, ConnectingBoxAfterHalfASecondItsCancelAndTheTimeLimit) {
    // The provider does not answer: the box shows, and its cancel ends the run with nothing
    // changed and nothing said.
    hold_provider = true;
    auto held = std::make_shared<HeldProvider>(*this);
    std::atomic<bool> asked{false};
    QWidget own_root;
    InDesignGridApp own(&own_root, dialogs, [&, held] {
        asked = true;
        while (hold_provider) std::this_thread::sleep_for(1ms);
        return std::shared_ptr<host::Application>(held);
    });
    own.image_files = app->image_files;
    const auto started = std::chrono::steady_clock::now();
    dialogs.cancel_when_said = QStringLiteral("connecting");
    dialogs.answers = {true, true};
    own.run_process();
    EXPECT_GE(std::chrono::steady_clock::now() - started, own.timings.show_delay);
    EXPECT_EQ(dialogs.waits, std::vector<QString>{QStringLiteral("connecting")});
    dialogs.cancel_when_said.reset();
    EXPECT_TRUE(asked);
    EXPECT_EQ(dialogs.shown, std::vector<QString>{CONFIRM});
    EXPECT_TRUE(host->rectangles().empty());

    // A host that never answers ends like no host: for the run, and for the sync button.
    dialogs.cancel_waits = false;
    dialogs.waits.clear();
    dialogs.shown.clear();
    own.timings.connect_limit = 300ms;
    dialogs.answers = {true, true};
    own.run_process();
    EXPECT_EQ(dialogs.shown, (std::vector<QString>{CONFIRM, NOT_FOUND}));
    dialogs.shown.clear();
    own.manual_sync_page();
    EXPECT_EQ(dialogs.shown, std::vector<QString>{QStringLiteral(
                                 "warning|InDesign未起動|InDesignが起動していません。")});
    EXPECT_TRUE(host->rectangles().empty());
    EXPECT_EQ(own.page_mm_w, 210.0);
    hold_provider = false;  // the connections given up end before own goes
}

// A host that refuses calls as busy (COM's retries, made by the hook): the box says so, the user
// cancels, the refused call is cut short, and the view settings go back while the box stays and
// says so; the run ends as a cancel, not with the refused call's error.
TEST_F(HostThread, ACancelWhileTheHostRefusesPutsBackAndEndsAsACancel) {
    app->timings.show_delay = 24h;  // what the box says, without its showing
    app->timings.busy_notice = 1ms;
    dialogs.cancel_when_said = QStringLiteral("busy");
    std::atomic<bool> putting_back_said{false};
    dialogs.while_said = [&](const QString& words) {
        if (words == u"putting back") putting_back_said = true;
    };
    host->set_call_hook([&](const std::string& line) {
        host::Gate* gate = host::current_gate();
        if (line.starts_with("Rectangle[2].Place(")) {
            EXPECT_TRUE(wait_for_window([&] {
                gate->refused();
                return gate->stop_ends_retries();
            }));
            throw host::HostError("Place: HRESULT 0x80010001");
        }
        // The first put-back is refused until the box has said that the settings go back.
        if (line.starts_with("ViewPreferences.HorizontalMeasurementUnits=") &&
            gate->stop_requested()) {
            EXPECT_TRUE(wait_for_window([&] {
                gate->refused();
                return putting_back_said.load();
            }));
        }
    });
    const host::ViewState before = host->view();
    dialogs.answers = {true, true};
    app->run_process();
    EXPECT_EQ(dialogs.shown,
              (std::vector<QString>{
                  CONFIRM, START_PAGE,
                  QStringLiteral("info|中止|1 / 9 枚を配置したところで中止しました。")}));
    ASSERT_GE(dialogs.waits.size(), 2u);
    EXPECT_EQ(dialogs.waits[0], QStringLiteral("busy"));
    EXPECT_EQ(dialogs.waits[1], QStringLiteral("putting back"));
    EXPECT_EQ(host::FakeHost::format_value(host->view().ruler_origin),
              host::FakeHost::format_value(before.ruler_origin));
}

// A connection given up leaves its call on the host thread; the next session waits behind it,
// and its box says so until that call has ended.
TEST_F(HostThread, ASessionBehindAConnectionGivenUpSaysSo) {
    hold_provider = true;
    QWidget own_root;
    InDesignGridApp own(&own_root, dialogs, [&]() -> std::shared_ptr<host::Application> {
        while (hold_provider) std::this_thread::sleep_for(1ms);
        return host;
    });
    own.image_files = app->image_files;
    dialogs.cancel_when_said = QStringLiteral("connecting");
    dialogs.answers = {true, true};
    own.run_process();
    EXPECT_EQ(dialogs.shown, std::vector<QString>{CONFIRM});

    dialogs.cancel_when_said.reset();
    dialogs.cancel_waits = false;
    dialogs.waits.clear();
    dialogs.shown.clear();
    dialogs.while_said = [&](const QString& words) {
        if (words == u"behind") hold_provider = false;  // the host answers the first one now
    };
    dialogs.answers = {true, true};
    own.run_process();
    EXPECT_EQ(dialogs.shown, (std::vector<QString>{CONFIRM, START_PAGE, DONE}));
    ASSERT_FALSE(dialogs.waits.empty());
    EXPECT_EQ(dialogs.waits[0], QStringLiteral("behind"));
}

// Closing the window while a host session runs (a run, a sync, the check) is refused with
// nothing asked, and the session goes on to its end.
TEST_F(HostThread, ClosingDuringASessionIsRefused) {
    struct Case {
        const char* name;
        std::function<void()> start;
        QString said_last;  // the session's own last message, from its start
    };
    const Case cases[] = {
        {"run",
         [&] {
             dialogs.answers = {true, true};
             app->run_process();
         },
         DONE},
        {"sync", [&] { app->manual_sync_page(); }, QStringLiteral("info|同期完了|")},
        {"check", [&] { app->run_host_check(); }, QStringLiteral("info|InDesignとの接続を確認|")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> armed{true}, tried{false};
        host->set_call_hook([&](const std::string&) {
            if (!armed.exchange(false)) return;
            on_window([&] {
                EXPECT_FALSE(root.close());
                tried = true;
            });
            EXPECT_TRUE(wait_for_window([&] { return tried.load(); }));
        });
        dialogs.shown.clear();
        c.start();
        EXPECT_TRUE(tried);
        EXPECT_TRUE(root.isVisible());
        ASSERT_FALSE(dialogs.shown.empty());
        EXPECT_TRUE(dialogs.shown.back().startsWith(c.said_last))
            << dialogs.shown.back().toStdString();
        EXPECT_EQ(std::count_if(dialogs.shown.begin(), dialogs.shown.end(),
                                [](const QString& line) { return line.startsWith(u"question"); }),
                  c.name == std::string_view("run") ? 2 : 0);
        host->set_call_hook({});
    }
}

TEST_F(HostThread, CancelTakesEffectBeforeTheNextHostCall) {
    const host::ViewState before = host->view();
    host->set_call_hook([&](const std::string& line) {
        if (!line.starts_with("Rectangle[3].Place(")) return;
        // The user cancels while the third picture is being placed.
        on_window([&] { dialogs.cancel_waits = true; });
        EXPECT_TRUE(wait_for_window([] { return host::current_gate()->stop_requested(); }));
    });
    dialogs.answers = {true, true};
    app->run_process();
    EXPECT_EQ(dialogs.shown,
              (std::vector<QString>{
                  CONFIRM, START_PAGE,
                  QStringLiteral("info|中止|2 / 9 枚を配置したところで中止しました。")}));
    // The Place under way was the last call before the view settings were put back.
    const std::vector<std::string>& trace = host->trace();
    ASSERT_GE(trace.size(), 4u);
    EXPECT_TRUE(trace[trace.size() - 4].starts_with("Rectangle[3].Place("));
    EXPECT_TRUE(trace[trace.size() - 3].starts_with("ViewPreferences.HorizontalMeasurementUnits="));
    EXPECT_TRUE(trace.back().starts_with("ViewPreferences.RulerOrigin="));
    EXPECT_EQ(host->rectangles().size(), 3u);
    const host::ViewState after = host->view();
    EXPECT_EQ(host::FakeHost::format_value(after.horizontal_units),
              host::FakeHost::format_value(before.horizontal_units));
    EXPECT_EQ(host::FakeHost::format_value(after.ruler_origin),
              host::FakeHost::format_value(before.ruler_origin));

    // Cancelled while the host is asked for its documents: the run ends saying nothing.
    host = std::make_shared<host::FakeHost>();
    host->set_call_hook([&](const std::string& line) {
        if (line != "Documents.Count") return;
        on_window([&] { dialogs.cancel_waits = true; });
        EXPECT_TRUE(wait_for_window([] { return host::current_gate()->stop_requested(); }));
    });
    dialogs.cancel_waits = false;
    dialogs.shown.clear();
    dialogs.answers = {true, true};
    app->run_process();
    EXPECT_EQ(dialogs.shown, std::vector<QString>{CONFIRM});
    EXPECT_TRUE(host->rectangles().empty());
}

// The box hears of the images while the host goes on. Cancelled while it still shows the first
// and the host is placing the fourth, the run stops before the next host call, and the message
// counts the images the host finished, not the box's; nothing reaches the box after the run.
TEST_F(HostThread, TheBoxIsToldWithoutHoldingTheHostAndACancelCountsTheHostsImages) {
    std::atomic<bool> heard{false}, at_fourth{false};
    int frames_made = 0;
    host->set_call_hook([&](const std::string& line) {
        // The second frame waits until the box has heard of the first.
        if (line.ends_with(".Rectangles.Add") && ++frames_made == 2) {
            EXPECT_TRUE(wait_for_window([&] { return heard.load(); }));
        }
        if (!line.starts_with("Rectangle[4].Place(")) return;
        at_fourth = true;
        EXPECT_TRUE(wait_for_window([] { return host::current_gate()->stop_requested(); }));
    });
    std::vector<QString> box_at;
    dialogs.while_placing = [&] {
        if (!box_at.empty()) return;
        box_at.push_back(dialogs.progress.back());
        heard = true;
        // A host that waited for the box's answer would never get there.
        EXPECT_TRUE(wait_for_window([&] { return at_fourth.load(); }));
        dialogs.cancel_waits = true;
    };
    dialogs.answers = {true, true};
    app->run_process();
    dialogs.while_placing = nullptr;
    EXPECT_EQ(dialogs.shown,
              (std::vector<QString>{
                  CONFIRM, START_PAGE,
                  QStringLiteral("info|中止|3 / 9 枚を配置したところで中止しました。")}));
    EXPECT_EQ(box_at, std::vector<QString>{QStringLiteral("1/9|2.jpg")});
    // The fourth picture's Place was under way: it stays, not fitted, and the view is put back.
    const auto& frames = host->rectangles();
    ASSERT_EQ(frames.size(), 4u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].placed, app->image_files[i]);
        EXPECT_EQ(frames[i].scripts.size(), i < 3 ? 1u : 0u);
    }
    EXPECT_TRUE(host->trace().back().starts_with("ViewPreferences.RulerOrigin="));
    const std::size_t told = dialogs.progress.size();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.progress.size(), told);
}

// The box says that the host does not answer once it has refused calls for the busy notice's
// time, and takes it back once the host answers again. The hook waits for what the box says.
TEST_F(HostThread, BusyHostNoticeAfterItsTimeOfRefusals) {
    app->timings.show_delay = 50ms;
    app->timings.busy_notice = 200ms;
    std::atomic<bool> shown{false}, busy{false}, answering{false};
    dialogs.while_said = [&](const QString& words) {
        if (words == u"progress") shown = true;
        if (words == u"busy") busy = true;
        if (words == u"answering") answering = true;
    };
    host->set_call_hook([&](const std::string& line) {
        // The next call lasts until the window has seen the host answer again.
        if (line.starts_with("Rectangle[2].Place(")) {
            EXPECT_TRUE(wait_for_window([&] { return answering.load(); }));
        }
        if (!line.starts_with("Rectangle[1].Place(")) return;
        EXPECT_TRUE(wait_for_window([&] { return shown.load(); }));
        // What the COM backend does while the host refuses the call as busy.
        const auto refusing = std::chrono::steady_clock::now();
        EXPECT_TRUE(wait_for_window([&] {
            host::current_gate()->refused();
            return busy.load();
        }));
        EXPECT_GE(std::chrono::steady_clock::now() - refusing, app->timings.busy_notice);
    });
    dialogs.answers = {true, true};
    app->run_process();
    // The check of the files before the run may show its own box by the same delay.
    std::erase_if(dialogs.shown, [](const QString& line) { return line.startsWith(u"work|"); });
    EXPECT_EQ(dialogs.shown, (std::vector<QString>{CONFIRM, START_PAGE, DONE}));
    EXPECT_EQ(dialogs.waits, (std::vector<QString>{QStringLiteral("progress"),
                                                   QStringLiteral("busy"),
                                                   QStringLiteral("answering")}));
}

TEST_F(HostThread, OneSessionAtATimeASyncDuringARunIsDropped) {
    // The start-up check first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return provider_calls == 1 && !app->work().busy(); }));
    host->reset_calls();
    std::atomic<bool> tried{false};
    host->set_call_hook([&](const std::string& line) {
        if (!line.starts_with("Rectangle[1].Place(")) return;
        on_window([&] {
            const int calls = provider_calls;
            const std::size_t shown = dialogs.shown.size();
            QTest::mouseClick(
                testing::find_by_text<QAbstractButton>(root, QStringLiteral("🔄サイズ同期")),
                Qt::LeftButton);
            app->select_folder();
            app->startup_check();  // its timer, due now: it waits for the run to end
            EXPECT_EQ(provider_calls, calls);
            EXPECT_EQ(dialogs.shown.size(), shown);
            EXPECT_TRUE(dialogs.folder_starts.empty());
            tried = true;
        });
        EXPECT_TRUE(wait_for_window([&] { return tried.load(); }));
    });
    dialogs.answers = {true, true};
    app->run_process();
    EXPECT_TRUE(tried);
    EXPECT_EQ(dialogs.shown, (std::vector<QString>{CONFIRM, START_PAGE, DONE}));
    const int calls = provider_calls;
    // The start-up check, put off, reads the page size now.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return provider_calls == calls + 1 && !app->work().busy(); }));
}

// The host check is a host session too: its calls off the window thread, and a cancel while the
// script runs shows nothing and still deletes the rectangle and puts the view settings back.
TEST_F(HostThread, HostCheckRunsOffTheWindowThreadAndACancelLeavesTheDocumentAsItWas) {
    // The start-up check first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return provider_calls == 1 && !app->work().busy(); }));
    host = std::make_shared<host::FakeHost>();
    std::vector<std::thread::id> callers;
    host->set_call_hook([&](const std::string&) { callers.push_back(std::this_thread::get_id()); });
    dialogs.shown.clear();
    app->run_host_check();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].startsWith(QStringLiteral("info|InDesignとの接続を確認|")));
    ASSERT_FALSE(callers.empty());
    for (const std::thread::id caller : callers) EXPECT_NE(caller, window_thread);

    host = std::make_shared<host::FakeHost>();
    const host::ViewState before = host->view();
    host->set_call_hook([&](const std::string& line) {
        if (!line.starts_with("DoScript(")) return;
        on_window([&] { dialogs.cancel_waits = true; });
        EXPECT_TRUE(wait_for_window([] { return host::current_gate()->stop_requested(); }));
    });
    dialogs.shown.clear();
    app->run_host_check();
    EXPECT_TRUE(dialogs.shown.empty());
    ASSERT_EQ(host->rectangles().size(), 1u);
    EXPECT_TRUE(host->rectangles()[0].removed);
    const host::ViewState after = host->view();
    for (const auto& [now, then] : {std::pair{after.horizontal_units, before.horizontal_units},
                                   std::pair{after.vertical_units, before.vertical_units},
                                   std::pair{after.ruler_origin, before.ruler_origin}}) {
        EXPECT_EQ(host::FakeHost::format_value(now), host::FakeHost::format_value(then));
    }
}

}  // namespace
}  // namespace tavrelle
