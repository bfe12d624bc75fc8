// Not built yet: the window's tests against the COM test server as its own process
// (tavrelle_test_host.exe). They passed once here and then hung in Wine's activation, whose RpcSs
// service did not start in later prefixes on this machine; to try them, build this file like
// com_end_to_end_test with TAVRELLE_TEST_HOST_EXE="$<TARGET_FILE:tavrelle_test_host>".
// The whole Windows stack under Wine: the real window, with the real COM backend as its host
// provider on its host thread, drives our COM test server as a process of its own
// (tavrelle_test_host.exe, the LocalServer32 of the host's ProgID, test_host_win.h), so every call
// crosses COM's marshalling as with the real host. The same window over a FakeHost with the same
// world is the yardstick: the server's trace must equal the fake's line for line. The server's
// moods (a slow start, busy, slow calls, gone mid-run) show that the window keeps answering: a
// probe posted to the window thread every few milliseconds is handled well within the length of
// the host's stall (a window that waited for the host would take the whole stall; how quickly it
// answers is measured in bench/com_run_bench).

#include <windows.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "automation/com/com_application.h"
#include "automation/com/dispatch_win.h"
#include "automation/host.h"
#include "test_host_win.h"
#include "window_fixture.h"
#include "window_probe.h"

namespace tavrelle {
namespace {

using namespace std::chrono_literals;
using host::Variant;

const QString CONFIRM = QStringLiteral("question|確認|InDesignへの配置を開始しますか？");
const QString START_PAGE = QStringLiteral(
    "question|開始ページの確認|ドキュメントの最初のページから配置を開始しますか？\n\n"
    "「いいえ」を押すと、現在アクティブなページから開始します。");
const QString NOT_FOUND =
    QStringLiteral("error|エラー|InDesignまたはドキュメントが見つかりません。");
const QString NOT_RUNNING = QStringLiteral("warning|InDesign未起動|InDesignが起動していません。");
const QString DONE_9 = QStringLiteral("info|完了|全 9 枚の配置が完了しました！");
const QString A4_SYNCED = QStringLiteral(
    "info|同期完了|InDesignからページサイズを取得しました。\n幅: 210.0 mm / 高さ: 297.0 mm");

// The server's program, as Windows sees it (drive Z: is the Linux root).
std::wstring test_host_exe() {
    std::wstring path = L"Z:" + host::utf8_to_wide(TAVRELLE_TEST_HOST_EXE);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

int run_test_host(const wchar_t* option) {
    std::wstring command = L"\"" + test_host_exe() + L"\" " + option;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return -1;
    }
    WaitForSingleObject(process.hProcess, 30'000);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

void set_start_delay(DWORD ms) {
    RegSetKeyValueW(HKEY_CURRENT_USER, test_host::SETTINGS_KEY, test_host::START_DELAY_VALUE,
                    REG_DWORD, &ms, sizeof ms);
}

// The server's control, held for the length of a test: it keeps the server process and its
// world alive.
class TestHost {
  public:
    TestHost() {
        const HRESULT made = CoCreateInstance(test_host::CLSID_CONTROL, nullptr,
                                              CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                              control_.put_void());
        EXPECT_TRUE(SUCCEEDED(made)) << std::hex << made;
    }
    // The server ends with the test that held it.
    ~TestHost() { quit_now(); }
    void quit_now() {
        if (!control_) return;
        try {
            host::call_method(control_.get(), L"Quit");
        } catch (const host::HostError&) {
            // Gone already.
        }
        control_.reset();
    }
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // One document of pages (y1, x1, y2, x2 in mm), shown at page 1.
    void setup(const std::vector<host::Bounds>& pages) {
        host::SafeArray numbers(pages.size() * 4);
        for (std::size_t i = 0; i < pages.size(); ++i) {
            for (std::size_t k = 0; k < 4; ++k) {
                numbers.set(i * 4 + k, Variant::from_double(pages[i][k]).get());
            }
        }
        const Variant documents = Variant::from_i4(1), shown = Variant::from_i4(1);
        const Variant array = Variant::from_array(std::move(numbers));
        host::call_method(control_.get(), L"Setup", {&documents, &shown, &array});
    }
    void mood(const wchar_t* name, LONG value) {
        const Variant which = Variant::from_string(name), amount = Variant::from_i4(value);
        host::call_method(control_.get(), L"Mood", {&which, &amount});
    }
    std::vector<std::string> trace() {
        const Variant text = host::get_property(control_.get(), L"Trace");
        std::istringstream stream(host::wide_to_utf8(host::view_of(text.get().bstrVal)));
        std::vector<std::string> lines;
        for (std::string line; std::getline(stream, line);) lines.push_back(line);
        return lines;
    }
    std::wstring placed_path(int rectangle) {
        const Variant number = Variant::from_i4(rectangle);
        const Variant path = host::call_method(control_.get(), L"PlacedPath", {&number});
        return std::wstring(host::view_of(path.get().bstrVal));
    }
    // Once the window has let go of every object (its host thread does so after the session).
    int live_objects_after_release() {
        int live = -1;
        for (int i = 0; i < 200; ++i) {
            live = static_cast<int>(host::get_property(control_.get(), L"LiveObjects").get().lVal);
            if (live == 0) break;
            QTest::qWait(10);
        }
        return live;
    }

  private:
    host::ComPtr<IDispatch> control_;
};

// The longest a probe may wait: a fraction of the shortest stall a mood makes (200 ms), with room
// for a loaded machine.
constexpr double PROBE_LIMIT_MS = 150.0;


// A window as the program makes it, with the host provider given and the dialogs scripted.
struct Window {
    explicit Window(HostProvider provider, HostThreadSetup host_thread = &host::enter_com_thread)
        : app(std::make_unique<InDesignGridApp>(&root, dialogs, std::move(provider),
                                                std::move(host_thread))) {
        root.show();
        // Shown and laid out once before anything is measured.
        QTest::qWaitForWindowExposed(&root);
        QTest::qWait(100);
    }
    ~Window() { app.reset(); }

    void press(const QString& text) {
        QTest::mouseClick(testing::find_by_text<QAbstractButton>(root, text), Qt::LeftButton);
    }
    std::vector<QString> take_shown() { return std::exchange(dialogs.shown, {}); }
    // Runs a placement of the folder's pictures, answering yes to both questions.
    std::vector<QString> run(const QString& folder) {
        dialogs.folders = {folder};
        app->select_folder();
        dialogs.answers = {true, true};
        dialogs.shown.clear();
        app->run_process();
        return take_shown();
    }

    testing::ScriptedDialogs dialogs;
    QWidget root;
    std::unique_ptr<InDesignGridApp> app;
};

std::unique_ptr<QTemporaryDir> nine_pictures() {
    return testing::make_folder({"01.jpg", "02.jpg", "03.png", "04.jpg", "05.tif", "06.jpg",
                                 "07.psd", "08.jpg", "写真09.jpg"});
}

class ComEndToEnd : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The control is reached from the test's own thread (the window's), an apartment too.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        set_start_delay(0);
        ASSERT_EQ(run_test_host(L"/RegServer"), 0);
    }
    static void TearDownTestSuite() { run_test_host(L"/UnregServer"); }
};

TEST_F(ComEndToEnd, SyncButtonTakesThePageSizeFromTheServer) {
    fprintf(stderr, "DBG start\n");
    TestHost server;
    fprintf(stderr, "DBG control\n");
    server.setup({{0, 0, 210, 148}});
    fprintf(stderr, "DBG setup\n");
    Window window(&host::make_com_application);
    fprintf(stderr, "DBG window\n");
    window.press(QStringLiteral("🔄サイズ同期"));
    EXPECT_EQ(window.take_shown(), std::vector<QString>{QStringLiteral(
                                       "info|同期完了|InDesignからページサイズを取得しました。\n"
                                       "幅: 148.0 mm / 高さ: 210.0 mm")});
    EXPECT_NEAR(window.app->page_mm_w, 148.0, 1e-9);
    EXPECT_EQ(window.app->lbl_preview_title->text(),
              QStringLiteral("簡易プレビュー (148.0 x 210.0 mm)"));
    EXPECT_EQ(server.live_objects_after_release(), 0);
}

TEST_F(ComEndToEnd, TwoPagePlacementGivesTheFakesTraceWhileTheHostIsSlow) {
    // Nine pictures with the default rows "5, 2": seven on page 1, two on a page added for them.
    const auto folder = nine_pictures();
    auto fake = std::make_shared<host::FakeHost>();
    Window yardstick([fake]() -> std::shared_ptr<host::Application> { return fake; });
    yardstick.app->fit_mode.set(QStringLiteral("center"));
    EXPECT_EQ(yardstick.run(folder->path()), (std::vector<QString>{CONFIRM, START_PAGE, DONE_9}));
    ASSERT_EQ(fake->rectangles().size(), 9u);

    TestHost server;
    server.setup({{0, 0, 297, 210}});
    server.mood(L"call_ms", 20);
    server.mood(L"place_ms", 200);
    Window window(&host::make_com_application);
    window.app->fit_mode.set(QStringLiteral("center"));
    testing::WindowProbe probe(window.root);
    EXPECT_EQ(window.run(folder->path()), (std::vector<QString>{CONFIRM, START_PAGE, DONE_9}));
    EXPECT_LE(probe.stop_ms(), PROBE_LIMIT_MS);
    EXPECT_EQ(window.dialogs.waits, std::vector<QString>{QStringLiteral("progress")});
    const std::vector<std::string> trace = server.trace();
    EXPECT_EQ(trace, fake->trace());
    for (std::size_t i = 0; i < std::min(trace.size(), fake->trace().size()); ++i) {
        if (trace[i] != fake->trace()[i]) {
            ADD_FAILURE() << i << ": " << trace[i] << " / " << fake->trace()[i];
            break;
        }
    }
    EXPECT_EQ(trace.size(), fake->trace().size());
    EXPECT_NE(std::find(trace.begin(), trace.end(), "Pages.Add"), trace.end());
    EXPECT_TRUE(server.placed_path(9).ends_with(L"\\写真09.jpg"));
    EXPECT_EQ(server.live_objects_after_release(), 0);
}

TEST_F(ComEndToEnd, ASlowStartShowsTheConnectingBoxWhichCancels) {
    set_start_delay(2500);
    {
        // The window's own connection starts the server, which takes its time.
        Window window(&host::make_com_application);
        testing::WindowProbe probe(window.root);
        const auto started = std::chrono::steady_clock::now();
        window.press(QStringLiteral("🔄サイズ同期"));
        EXPECT_GE(std::chrono::steady_clock::now() - started, 2s);
        EXPECT_LE(probe.stop_ms(), PROBE_LIMIT_MS);
        EXPECT_EQ(window.take_shown(), std::vector<QString>{A4_SYNCED});
        EXPECT_EQ(window.dialogs.waits, std::vector<QString>{QStringLiteral("connecting")});
    }
    { TestHost().quit_now(); }  // so that the next connection starts the server again
    {
        Window window(&host::make_com_application);
        QTimer::singleShot(1000, &window.root, [&] { window.dialogs.cancel_waits = true; });
        const auto folder = testing::make_folder({"a.jpg"});
        EXPECT_EQ(window.run(folder->path()), std::vector<QString>{CONFIRM});
        EXPECT_EQ(window.dialogs.waits, std::vector<QString>{QStringLiteral("connecting")});
    }
    set_start_delay(0);
}

TEST_F(ComEndToEnd, ABusyHostIsRetriedAndSaidSoAndItsWaitCancels) {
    TestHost server;
    server.setup({{0, 0, 297, 210}});
    const auto folder = nine_pictures();
    {
        server.mood(L"busy_ms", 4000);
        Window window(&host::make_com_application);
        testing::WindowProbe probe(window.root);
        EXPECT_EQ(window.run(folder->path()), (std::vector<QString>{CONFIRM, START_PAGE, DONE_9}));
        EXPECT_LE(probe.stop_ms(), PROBE_LIMIT_MS);
        ASSERT_GE(window.dialogs.waits.size(), 2u);
        EXPECT_EQ(window.dialogs.waits[0], QStringLiteral("connecting"));
        EXPECT_EQ(window.dialogs.waits[1], QStringLiteral("busy"));
    }
    {
        server.mood(L"busy_ms", 30'000);
        Window window(&host::make_com_application);
        QTimer::singleShot(3600, &window.root, [&] {
            EXPECT_NE(std::find(window.dialogs.waits.begin(), window.dialogs.waits.end(),
                                QStringLiteral("busy")),
                      window.dialogs.waits.end());
            window.dialogs.cancel_waits = true;
        });
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(window.run(folder->path()), std::vector<QString>{CONFIRM});
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
        server.mood(L"busy_ms", 0);
    }
    EXPECT_EQ(server.live_objects_after_release(), 0);
}

TEST_F(ComEndToEnd, CancelDuringASlowPlaceActsBeforeTheNextCall) {
    TestHost server;
    server.setup({{0, 0, 297, 210}});
    server.mood(L"place_ms", 1500);
    Window window(&host::make_com_application);
    QTimer::singleShot(800, &window.root, [&] { window.dialogs.cancel_waits = true; });
    const auto folder = nine_pictures();
    EXPECT_EQ(window.run(folder->path()),
              (std::vector<QString>{
                  CONFIRM, START_PAGE,
                  QStringLiteral("info|中止|0 / 9 枚を配置したところで中止しました。")}));
    const std::vector<std::string> trace = server.trace();
    ASSERT_GE(trace.size(), 4u);
    EXPECT_TRUE(trace[trace.size() - 4].starts_with("Rectangle[1].Place("));
    EXPECT_EQ(trace.back(), "ViewPreferences.RulerOrigin=1380143983");  // put back
    EXPECT_EQ(server.live_objects_after_release(), 0);
}

TEST_F(ComEndToEnd, AHostGoneMidRunEndsInTheCaughtError) {
    const auto folder = nine_pictures();
    std::vector<QString> shown;
    {
        TestHost server;
        server.setup({{0, 0, 297, 210}});
        server.mood(L"gone_after_calls", 15);
        Window window(&host::make_com_application);
        shown = window.run(folder->path());
    }
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1], START_PAGE);
    EXPECT_TRUE(shown[2].startsWith(QStringLiteral("error|エラー|処理中にエラーが発生しました:\n")))
        << shown[2].toStdString();
    EXPECT_GT(shown[2].size(), QStringLiteral("error|エラー|処理中にエラーが発生しました:\n").size());
}

TEST_F(ComEndToEnd, NoHostMessagesOnceTheProgIdIsGone) {
    ASSERT_EQ(run_test_host(L"/UnregServer"), 0);
    Window window(&host::make_com_application);
    window.press(QStringLiteral("🔄サイズ同期"));
    EXPECT_EQ(window.take_shown(), std::vector<QString>{NOT_RUNNING});
    const auto folder = testing::make_folder({"a.jpg"});
    EXPECT_EQ(window.run(folder->path()), (std::vector<QString>{CONFIRM, NOT_FOUND}));
    ASSERT_EQ(run_test_host(L"/RegServer"), 0);
}

}  // namespace
}  // namespace tavrelle
