// The whole Windows stack under Wine: the real window, with the real COM backend as its host
// provider on its host thread, drives our COM test server (registered under the host's ProgID by
// the test). The same window over a FakeHost with the same world is the yardstick: the server's
// trace must equal the fake's line for line. The server's moods (slow calls, a slow start, busy)
// show that the window keeps answering and that its boxes and cancel work at each stage.

#include <windows.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "automation/com/com_application.h"
#include "automation/host.h"
#include "automation/host_check.h"
#include "com_window_win.h"
#include "test_server_win.h"
#include "test_world_win.h"
#include "window_fixture.h"
#include "window_probe.h"

namespace tavrelle {
namespace {

using namespace testing::expected;
using testing::probe_limit_ms;

// The world of both hosts: one document of two A5 pages, shown at page 1, in millimetres.
host::FakeHostSetup world() {
    // Bounds run y1, x1, y2, x2, so {0, 0, 210, 148} is a portrait page 210 mm high and 148 mm
    // wide.
    host::FakeHostSetup setup;
    setup.pages_mm = {{0, 0, 210, 148}, {0, 0, 210, 148}};
    return setup;
}

// Starts a new world in the server, the fake's world with its view settings as VT_I4.
void start_server(const host::FakeHostSetup& world) {
    test_world::start_server(test_world::World{world});
}

using Window = testing::ComWindow<>;

// The server is registered once for the whole suite. A test's Window is local to its body and
// therefore gone before TearDown counts the live objects.
class ComEndToEnd : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(SUCCEEDED(DllRegisterServer())); }
    static void TearDownTestSuite() { DllUnregisterServer(); }
    void TearDown() override {
        // Every object the backend was handed has been released again.
        EXPECT_EQ(tavrelle_server_live_objects(), 0);
    }
};

TEST_F(ComEndToEnd, SyncButtonTakesThePageSizeFromTheServer) {
    start_server(world());
    Window window(&host::make_com_application);
    window.press(QStringLiteral("🔄サイズ同期"));
    EXPECT_EQ(window.take_shown(), std::vector<QString>{QStringLiteral(
                                       "info|同期完了|InDesignからページサイズを取得しました。\n"
                                       "幅: 148.0 mm / 高さ: 210.0 mm")});
    EXPECT_NEAR(window.app->page_mm_w, 148.0, 1e-9);
    EXPECT_EQ(window.app->lbl_preview_title->text(),
              QStringLiteral("簡易プレビュー (148.0 x 210.0 mm)"));
}

TEST_F(ComEndToEnd, TwoPagePlacementGivesTheFakesTrace) {
    // Nine pictures with the default rows "5, 2": seven on page 1, two on a page added for them.
    host::FakeHostSetup one_page = world();
    one_page.pages_mm.resize(1);
    const auto folder = testing::make_folder({"01.jpg", "02.jpg", "03.png", "04.jpg", "05.tif",
                                              "06.jpg", "07.psd", "08.jpg", "写真09.jpg"});
    const auto run = [&](HostProvider provider) {
        Window window(std::move(provider));
        window.app->fit_mode.set(QStringLiteral("center"));
        window.dialogs.folders = {folder->path()};
        window.app->select_folder();
        window.dialogs.answers = {true, true};
        window.dialogs.shown.clear();
        window.app->run_process();
        return window.take_shown();
    };
    const std::vector<QString> done = {CONFIRM, START_PAGE,
                                       QStringLiteral("info|完了|全 9 枚の配置が完了しました！")};

    auto fake = std::make_shared<host::FakeHost>(one_page);
    EXPECT_EQ(run([fake]() -> std::shared_ptr<host::Application> { return fake; }), done);
    ASSERT_EQ(fake->rectangles().size(), 9u);
    EXPECT_EQ(fake->rectangles().back().page, 2);

    start_server(one_page);
    EXPECT_EQ(run(&host::make_com_application), done);
    const std::vector<std::string> trace = test_world::server_trace();
    EXPECT_EQ(trace, fake->trace());
    EXPECT_NE(std::find(trace.begin(), trace.end(), "Pages.Add"), trace.end());
    std::wstring last(MAX_PATH, L'\0');
    last.resize(static_cast<std::size_t>(tavrelle_server_placed_path(9, last.data(), MAX_PATH)));
    EXPECT_TRUE(last.ends_with(L"\\写真09.jpg")) << QString::fromStdWString(last).toStdString();
}

// The window's host check over COM: the report the fake gives for the same world, as information
// when the server hands the rectangle to the script and as a warning when it drops it.
TEST_F(ComEndToEnd, HostCheckButtonShowsTheServersReport) {
    for (const auto arguments : {host::ScriptArguments::arrive, host::ScriptArguments::dropped}) {
        host::FakeHostSetup setup = world();
        setup.script_arguments = arguments;
        SCOPED_TRACE(static_cast<int>(arguments));
        host::FakeHost fake(setup);
        const HostCheckReport expected = check_host(&fake);
        const QString kind = arguments == host::ScriptArguments::arrive ? QStringLiteral("info")
                                                                        : QStringLiteral("warning");

        start_server(setup);
        Window window(&host::make_com_application);
        window.press(QStringLiteral("InDesignとの接続を確認"));
        EXPECT_EQ(window.take_shown(),
                  std::vector<QString>{kind + QStringLiteral("|InDesignとの接続を確認|") +
                                       QString::fromStdString(report_text(expected)).trimmed()});
        EXPECT_EQ(test_world::server_trace(), fake.trace());
    }
}

TEST_F(ComEndToEnd, NoHostMessagesOnceTheProgIdIsGone) {
    ASSERT_TRUE(SUCCEEDED(DllUnregisterServer()));
    Window window(&host::make_com_application);
    window.press(QStringLiteral("🔄サイズ同期"));
    EXPECT_EQ(window.take_shown(), std::vector<QString>{NOT_RUNNING});

    const auto folder = testing::make_folder({"a.jpg"});
    window.dialogs.folders = {folder->path()};
    window.app->select_folder();
    window.dialogs.answers = {true, true};
    window.app->run_process();
    // The folder dialog is still in the log here. The host is missed before the start page
    // question, so the second answer stays unused.
    EXPECT_EQ(window.take_shown(),
              (std::vector<QString>{QStringLiteral("folder||"), CONFIRM, NOT_FOUND}));
    // Puts the registration back for the tests that may run after this one.
    ASSERT_TRUE(SUCCEEDED(DllRegisterServer()));
}

// Long enough that the window's turns on a machine whose every core is busy (a few hundred ms
// at worst) stay inside half of it.
constexpr int PLACE_STALL_MS = 1200;
constexpr int START_STALL_MS = 2500;
constexpr int BUSY_STALL_MS = 4000;

// The server's moods are undone after each test that sets them.
class ComMoods : public ComEndToEnd {
  protected:
    void TearDown() override {
        for (const wchar_t* mood : {L"call_ms", L"place_ms", L"busy_ms", L"start_delay_ms"}) {
            tavrelle_server_mood(mood, 0);
        }
        ComEndToEnd::TearDown();
    }
    std::unique_ptr<QTemporaryDir> nine = testing::make_folder(
        {"01.jpg", "02.jpg", "03.png", "04.jpg", "05.tif", "06.jpg", "07.psd", "08.jpg", "09.jpg"});
    const QString done = QStringLiteral("info|完了|全 9 枚の配置が完了しました！");
};

TEST_F(ComMoods, SlowCallsLeaveTheWindowAnsweringAndMakeTheFakesCalls) {
    host::FakeHostSetup one_page = world();
    one_page.pages_mm.resize(1);
    auto fake = std::make_shared<host::FakeHost>(one_page);
    EXPECT_EQ(
        Window([fake]() -> std::shared_ptr<host::Application> { return fake; }).run(nine->path()),
        (std::vector<QString>{CONFIRM, START_PAGE, done}));

    start_server(one_page);
    tavrelle_server_mood(L"call_ms", 20);
    tavrelle_server_mood(L"place_ms", PLACE_STALL_MS);
    Window window(&host::make_com_application);
    testing::WindowProbe probe(window.root);
    EXPECT_EQ(window.run(nine->path()), (std::vector<QString>{CONFIRM, START_PAGE, done}));
    EXPECT_LE(probe.stop_ms(), probe_limit_ms(PLACE_STALL_MS));
    EXPECT_EQ(window.dialogs.waits, std::vector<QString>{QStringLiteral("progress")});
    EXPECT_EQ(test_world::server_trace(), fake->trace());
}

TEST_F(ComMoods, ASlowStartShowsTheConnectingBoxWhichCancels) {
    start_server(world());
    tavrelle_server_mood(L"start_delay_ms", START_STALL_MS);
    {
        Window window(&host::make_com_application);
        testing::WindowProbe probe(window.root);
        const auto started = std::chrono::steady_clock::now();
        window.press(QStringLiteral("🔄サイズ同期"));
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        EXPECT_LE(probe.stop_ms(), probe_limit_ms(START_STALL_MS));
        EXPECT_EQ(window.take_shown(),
                  std::vector<QString>{
                      QStringLiteral("info|同期完了|InDesignからページサイズを取得しました。\n"
                                     "幅: 148.0 mm / 高さ: 210.0 mm")});
        EXPECT_EQ(window.dialogs.waits, std::vector<QString>{QStringLiteral("connecting")});
    }
    Window window(&host::make_com_application);
    window.dialogs.cancel_when_said = QStringLiteral("connecting");
    EXPECT_EQ(window.run(nine->path()), std::vector<QString>{CONFIRM});
    EXPECT_EQ(window.dialogs.waits, std::vector<QString>{QStringLiteral("connecting")});
}

TEST_F(ComMoods, ABusyHostIsRetriedAndSaidSoAndItsWaitCancels) {
    start_server(world());
    {
        tavrelle_server_mood(L"busy_ms", BUSY_STALL_MS);
        Window window(&host::make_com_application);
        testing::WindowProbe probe(window.root);
        EXPECT_EQ(window.run(nine->path()), (std::vector<QString>{CONFIRM, START_PAGE, done}));
        EXPECT_LE(probe.stop_ms(), probe_limit_ms(BUSY_STALL_MS));
        ASSERT_GE(window.dialogs.waits.size(), 2u);
        EXPECT_EQ(window.dialogs.waits[0], QStringLiteral("connecting"));
        EXPECT_EQ(window.dialogs.waits[1], QStringLiteral("busy"));
    }
    tavrelle_server_mood(L"busy_ms", 30'000);
    Window window(&host::make_com_application);
    window.app->timings.busy_notice = std::chrono::milliseconds(800);  // after the box shows
    window.dialogs.cancel_when_said = QStringLiteral("busy");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(window.run(nine->path()), std::vector<QString>{CONFIRM});
    EXPECT_EQ(window.dialogs.waits,
              (std::vector<QString>{QStringLiteral("connecting"), QStringLiteral("busy")}));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST_F(ComMoods, CancelDuringASlowPlaceActsBeforeTheNextCall) {
    start_server(world());
    tavrelle_server_mood(L"place_ms", 1500);
    Window window(&host::make_com_application);
    window.dialogs.cancel_when_said = QStringLiteral("progress");  // during the first place
    EXPECT_EQ(window.run(nine->path()),
              (std::vector<QString>{
                  CONFIRM, START_PAGE,
                  QStringLiteral("info|中止|0 / 9 枚を配置したところで中止しました。")}));
    const std::vector<std::string> trace = test_world::server_trace();
    ASSERT_GE(trace.size(), 4u);
    EXPECT_TRUE(trace[trace.size() - 4].starts_with("Rectangle[1].Place("));
    EXPECT_TRUE(trace.back().starts_with("ViewPreferences.RulerOrigin="));  // put back
}

}  // namespace
}  // namespace tavrelle
