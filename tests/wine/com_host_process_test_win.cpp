// The whole Windows stack under Wine: the real window, with the real COM backend as its host
// provider on its host thread, drives our COM test server as a process of its own
// (tavrelle_test_host.exe, the LocalServer32 of the host's ProgID, test_host_win.h), so every call
// crosses COM's marshalling as with the real host. The same window over a FakeHost with the same
// world is the yardstick: the server's trace must equal the fake's line for line. The server's
// moods (a slow start, busy, slow calls, gone mid-run) show that the window keeps answering: a
// probe posted to the window thread every few milliseconds is handled well within the length of
// the host's stall (a window that waited for the host would take the whole stall; how quickly it
// answers is measured in bench/com_run_bench). What the connecting box says is read off the
// window's own box. Each test starts the server anew through COM (a second or so under Wine).

#include <windows.h>

#include <QAbstractButton>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "automation/com/com_application.h"
#include "automation/com/dispatch_win.h"
#include "automation/host.h"
#include "automation/support_log.h"
#include "com_window_win.h"
#include "gui/connecting_box.h"
#include "test_host_win.h"
#include "window_fixture.h"
#include "window_probe.h"

// Readable failures: a QString printed as its text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace tavrelle {
namespace {

using namespace std::chrono_literals;
using host::Variant;

using namespace testing::expected;
using testing::probe_limit_ms;

const QString DONE_9 = QStringLiteral("info|完了|全 9 枚の配置が完了しました！");
const QString A4_SYNCED = QStringLiteral(
    "info|同期完了|InDesignからページサイズを取得しました。\n幅: 210.0 mm / 高さ: 297.0 mm");
const QString CAUGHT = QStringLiteral("error|エラー|処理中にエラーが発生しました:\n");
// What the connecting box says, and what it says instead while the host refuses calls (one
// sentence a line).
const QString CONNECTING = QStringLiteral("InDesignに接続しています…");
const QString BUSY = QStringLiteral(
    "InDesignが応答していません。\nInDesignでダイアログが開いている場合は閉じてください。");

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
        const HRESULT made =
            CoCreateInstance(test_host::CLSID_CONTROL, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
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

constexpr int CALL_MS = 20;
// Long enough that the window's turns on a machine whose every core is busy (a few hundred ms
// at worst) stay inside half of it.
constexpr int PLACE_STALL_MS = 1200;
constexpr int START_STALL_MS = 1500;
constexpr int BUSY_STALL_MS = 4000;

// The window's own connecting box (gui/connecting_box.h), whose words go into the dialogs' waits
// each time they change: the texts checked are the ones the user reads.
class ReadConnectingBox final : public HostWaitView {
  public:
    ReadConnectingBox(testing::ScriptedDialogs& dialogs, QWidget* parent)
        : dialogs_(dialogs), box_(parent) {}
    void show() override {
        box_.show();
        read();
    }
    void set_busy(bool busy) override {
        box_.set_busy(busy);
        read();
    }
    bool cancelled() const override { return dialogs_.cancel_waits || box_.cancelled(); }

  private:
    void set_waiting_behind(bool behind) override {
        box_.set_waiting_behind(behind);
        read();
    }
    // What the box says, each time it says something else.
    void read() {
        if (box_.box() == nullptr) return;  // not shown yet: what it says is read when it is
        QStringList words;
        for (const QLabel* label : box_.box()->findChildren<QLabel*>()) {
            if (label->isVisibleTo(box_.box())) words << label->text();
        }
        const QString said = words.join(u'|');
        if (said != last_) dialogs_.said(said);
        last_ = said;
    }
    QString last_;

    testing::ScriptedDialogs& dialogs_;
    ConnectingBox box_;
};

struct Dialogs final : testing::ScriptedDialogs {
    QWidget* parent = nullptr;
    std::unique_ptr<HostWaitView> connecting() override {
        return std::make_unique<ReadConnectingBox>(*this, parent);
    }
};

// The window with the dialogs scripted but for the connecting box.
using Window = testing::ComWindow<Dialogs>;

std::string lines_of(const std::vector<std::string>& trace) {
    std::string text;
    for (const std::string& line : trace) text += line + '\n';
    return text;
}

std::unique_ptr<QTemporaryDir> nine_pictures() {
    return testing::make_folder({"01.jpg", "02.jpg", "03.png", "04.jpg", "05.tif", "06.jpg",
                                 "07.psd", "08.jpg", "写真09.jpg"});
}

class ComHostProcess : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The control is reached from the test's own thread (the window's), an apartment too.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        set_start_delay(0);
        ASSERT_EQ(run_test_host(L"/RegServer"), 0);
    }
    static void TearDownTestSuite() { run_test_host(L"/UnregServer"); }
    void TearDown() override { set_start_delay(0); }
};

TEST_F(ComHostProcess, SyncButtonTakesThePageSizeFromTheServer) {
    TestHost server;
    server.setup({{0, 0, 210, 148}});
    Window window;
    window.press(QStringLiteral("🔄サイズ同期"));
    EXPECT_EQ(window.take_shown(), std::vector<QString>{QStringLiteral(
                                       "info|同期完了|InDesignからページサイズを取得しました。\n"
                                       "幅: 148.0 mm / 高さ: 210.0 mm")});
    EXPECT_NEAR(window.app->page_mm_w, 148.0, 1e-9);
    EXPECT_EQ(window.app->lbl_preview_title->text(),
              QStringLiteral("簡易プレビュー (148.0 x 210.0 mm)"));
    EXPECT_EQ(server.live_objects_after_release(), 0);
}

TEST_F(ComHostProcess, TwoPagePlacementGivesTheFakesTraceWhileTheHostIsSlow) {
    // Nine pictures with the default rows "5, 2": seven on page 1, two on a page added for them.
    const auto folder = nine_pictures();
    std::vector<std::string> expected;
    std::vector<QString> progress;  // what the progress box said, file by file
    {
        auto fake = std::make_shared<host::FakeHost>();
        Window yardstick([fake]() -> std::shared_ptr<host::Application> { return fake; });
        yardstick.app->fit_mode.set(QStringLiteral("center"));
        EXPECT_EQ(yardstick.run(folder->path()),
                  (std::vector<QString>{CONFIRM, START_PAGE, DONE_9}));
        ASSERT_EQ(fake->rectangles().size(), 9u);
        expected = fake->trace();
        progress = yardstick.dialogs.progress;
    }

    TestHost server;
    server.setup({{0, 0, 297, 210}});
    server.mood(L"call_ms", CALL_MS);
    server.mood(L"place_ms", PLACE_STALL_MS);
    Window window;
    window.app->fit_mode.set(QStringLiteral("center"));
    testing::WindowProbe probe(window.root);
    EXPECT_EQ(window.run(folder->path()), (std::vector<QString>{CONFIRM, START_PAGE, DONE_9}));
    // The run's calls alone: no page-size check of the window's start may follow them.
    window.app.reset();
    EXPECT_LE(probe.stop_ms(), probe_limit_ms(PLACE_STALL_MS));
    EXPECT_EQ(window.dialogs.waits, std::vector<QString>{QStringLiteral("progress")});
    EXPECT_EQ(window.dialogs.progress, progress);
    EXPECT_EQ(progress.size(), 9u);
    const std::vector<std::string> trace = server.trace();
    EXPECT_EQ(lines_of(trace), lines_of(expected));  // one line a call: a readable diff
    EXPECT_NE(std::find(trace.begin(), trace.end(), "Pages.Add"), trace.end());
    EXPECT_TRUE(server.placed_path(9).ends_with(L"\\写真09.jpg"));
    EXPECT_EQ(server.live_objects_after_release(), 0);
}

// The window's own connection starts the server, which takes its time to come up: the
// connecting box says so and cancels; a host that takes longer than the window waits is no host.
TEST_F(ComHostProcess, ASlowStartShowsTheConnectingBoxWhichCancelsOrGivesUp) {
    set_start_delay(START_STALL_MS);
    {
        Window window;
        testing::WindowProbe probe(window.root);
        const auto started = std::chrono::steady_clock::now();
        window.press(QStringLiteral("🔄サイズ同期"));
        EXPECT_GE(std::chrono::steady_clock::now() - started,
                  std::chrono::milliseconds(START_STALL_MS));
        EXPECT_LE(probe.stop_ms(), probe_limit_ms(START_STALL_MS));
        EXPECT_EQ(window.take_shown(), std::vector<QString>{A4_SYNCED});
        EXPECT_EQ(window.dialogs.waits, std::vector<QString>{CONNECTING});
    }
    // The window has let go of the server, which has ended: each connection below starts it.
    {
        Window window;
        // Once the box has shown (after 0.5 s).
        window.dialogs.cancel_when_said = CONNECTING;
        const auto started = std::chrono::steady_clock::now();
        const auto folder = testing::make_folder({"a.jpg"});
        EXPECT_EQ(window.run(folder->path()), std::vector<QString>{CONFIRM});
        EXPECT_LT(std::chrono::steady_clock::now() - started,
                  std::chrono::milliseconds(START_STALL_MS));  // not the host's time
        EXPECT_EQ(window.dialogs.waits, std::vector<QString>{CONNECTING});
    }
    {
        Window window;
        window.app->timings.connect_limit = 1s;
        window.press(QStringLiteral("🔄サイズ同期"));
        EXPECT_EQ(window.take_shown(), std::vector<QString>{NOT_RUNNING});
        const auto folder = testing::make_folder({"a.jpg"});
        EXPECT_EQ(window.run(folder->path()), (std::vector<QString>{CONFIRM, NOT_FOUND}));
    }
}

TEST_F(ComHostProcess, ABusyHostIsRetriedAndSaidSoAndACancelPutsBackAndSaysSo) {
    const auto folder = nine_pictures();
    std::vector<std::string> expected;
    {
        auto fake = std::make_shared<host::FakeHost>();
        Window yardstick([fake]() -> std::shared_ptr<host::Application> { return fake; });
        EXPECT_EQ(yardstick.run(folder->path()),
                  (std::vector<QString>{CONFIRM, START_PAGE, DONE_9}));
        expected = fake->trace();
    }
    TestHost server;
    server.setup({{0, 0, 297, 210}});
    // The box says the host is busy after a shorter notice here (still after the box shows), so
    // that the stall need not be long.
    constexpr auto BUSY_NOTICE = 800ms;
    // Once the host answers, a box may say so before it goes: what it said before that.
    const auto until_answered = [](std::vector<QString> said, const QString& answered) {
        if (said.size() > 1 && said.back() == answered) said.pop_back();
        return said;
    };
    {
        // Busy from the first call on, for longer than the window waits before it says so: the
        // connecting box says the host is busy until it answers, and the run completes with the
        // fake's calls, each refused call made once.
        server.mood(L"busy_ms", BUSY_STALL_MS);
        Window window;
        window.app->timings.busy_notice = BUSY_NOTICE;
        testing::WindowProbe probe(window.root);
        EXPECT_EQ(window.run(folder->path()), (std::vector<QString>{CONFIRM, START_PAGE, DONE_9}));
        window.app.reset();
        EXPECT_LE(probe.stop_ms(), probe_limit_ms(BUSY_STALL_MS));
        // What the connecting box said (the run's progress, scripted, says it in words of its own).
        std::vector<QString> said = window.dialogs.waits;
        for (const char* scripted : {"progress", "busy", "answering"}) {
            std::erase(said, QString::fromLatin1(scripted));
        }
        EXPECT_EQ(until_answered(said, CONNECTING), (std::vector<QString>{CONNECTING, BUSY}));
        EXPECT_EQ(lines_of(server.trace()), lines_of(expected));
    }
    {
        // Busy from the second picture on (its first call, as the run's calls are counted), as a
        // host whose user opened a dialog mid-run: once the progress box says so, the user
        // cancels. The box stays and says that the view settings go back, which is retried until
        // the host takes them; the run ends as a cancel.
        const std::string add = "Page[1].Rectangles.Add";
        const auto second_add =
            std::find(std::find(expected.begin(), expected.end(), add) + 1, expected.end(), add);
        ASSERT_NE(second_add, expected.end());
        // The host stays busy until the box has said that the settings go back.
        server.mood(L"busy_for_ms", 120'000);
        server.mood(L"busy_after_calls", static_cast<LONG>(second_add - expected.begin()));
        Window window;
        window.app->timings.busy_notice = BUSY_NOTICE;
        window.dialogs.while_said = [&](const QString& words) {
            if (words == u"putting back") server.mood(L"busy_ms", 0);
        };
        window.dialogs.cancel_when_said = QStringLiteral("busy");
        const std::vector<QString> shown = window.run(folder->path());
        EXPECT_EQ(shown,
                  (std::vector<QString>{
                      CONFIRM, START_PAGE,
                      QStringLiteral("info|中止|1 / 9 枚を配置したところで中止しました。")}));
        EXPECT_EQ(until_answered(window.dialogs.waits, QStringLiteral("answering")),
                  (std::vector<QString>{QStringLiteral("progress"), QStringLiteral("busy"),
                                        QStringLiteral("putting back")}));
        window.app.reset();
        // The run went no further than the first picture, and the view settings went back.
        const std::vector<std::string> trace = server.trace();
        ASSERT_FALSE(trace.empty());
        EXPECT_TRUE(trace.back().starts_with("ViewPreferences.RulerOrigin=")) << lines_of(trace);
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "Page[1].Rectangles.Add"), 7 + 1)
            << lines_of(trace);
    }
    EXPECT_EQ(server.live_objects_after_release(), 0);
}

TEST_F(ComHostProcess, CancelDuringASlowPlaceActsBeforeTheNextCall) {
    TestHost server;
    server.setup({{0, 0, 297, 210}});
    server.mood(L"place_ms", 1500);
    Window window;
    window.dialogs.cancel_when_said = QStringLiteral("progress");  // during the first place
    const auto folder = nine_pictures();
    EXPECT_EQ(window.run(folder->path()),
              (std::vector<QString>{
                  CONFIRM, START_PAGE,
                  QStringLiteral("info|中止|0 / 9 枚を配置したところで中止しました。")}));
    window.app.reset();
    const std::vector<std::string> trace = server.trace();
    ASSERT_GE(trace.size(), 4u);
    EXPECT_TRUE(trace[trace.size() - 4].starts_with("Rectangle[1].Place(")) << lines_of(trace);
    EXPECT_EQ(trace.back(), "ViewPreferences.RulerOrigin=1380143983");  // put back
    EXPECT_EQ(server.live_objects_after_release(), 0);
}

// The server process ends at its 15th call, half-way through the first picture: the run stops
// with the caught-error message, which names what COM said of the call that found it gone, and
// the support log's record names that call with its HRESULT and the same text.
TEST_F(ComHostProcess, AHostGoneMidRunEndsInTheCaughtError) {
    const auto folder = nine_pictures();
    QTemporaryDir state;
    const auto journal = std::make_shared<support_log::Journal>(
        std::make_shared<support_log::Log>(state.filePath(QStringLiteral("logs")).toStdString()),
        "InDesign Tavrelle", "COM");
    std::vector<QString> shown;
    {
        TestHost server;
        server.setup({{0, 0, 297, 210}});
        server.mood(L"gone_after_calls", 15);
        Window window;
        window.app->record_sessions(journal);
        shown = window.run(folder->path());
        QCoreApplication::processEvents();
    }
    journal->flush();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1], START_PAGE);
    EXPECT_TRUE(shown[2].startsWith(CAUGHT)) << shown[2].toStdString();
    // The host's text: the member that failed and COM's word for a server that is gone (Wine
    // says the server is unavailable; Windows may say the call failed or the object is gone).
    const QStringList gone = {QStringLiteral("HRESULT 0x800706BA"),
                              QStringLiteral("HRESULT 0x800706BE"),
                              QStringLiteral("HRESULT 0x80010108")};
    EXPECT_TRUE(std::any_of(gone.begin(), gone.end(), [&](const QString& code) {
        return shown[2].contains(code);
    })) << shown[2].toStdString();

    QFile file(state.filePath(QStringLiteral("logs/log.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    const QRegularExpressionMatch failing =
        QRegularExpression(QStringLiteral("\nfirst failing call: (\\S+) after [0-9.]+ ms, "
                                          "(HRESULT 0x[0-9A-F]{8}): ([^\n]*)\n"))
            .match(log);
    ASSERT_TRUE(failing.hasMatch()) << log.toStdString();
    EXPECT_TRUE(gone.contains(failing.captured(2))) << log.toStdString();
    // The message shown is that of the first failing call, or of a put-back that failed after
    // it: the record lists both.
    const QString host_text = shown[2].mid(CAUGHT.size()).section(u'\n', 0, 0);
    EXPECT_TRUE(log.contains(QStringLiteral(": ") + host_text + u'\n')) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(" | run | backend: COM\nsettings:\n")));
    EXPECT_TRUE(
        log.contains(QStringLiteral("\noutcome:\n  error|エラー|処理中にエラーが発生しました:\n")))
        << log.toStdString();
}

TEST_F(ComHostProcess, NoHostMessagesOnceTheProgIdIsGone) {
    ASSERT_EQ(run_test_host(L"/UnregServer"), 0);
    Window window;
    window.press(QStringLiteral("🔄サイズ同期"));
    EXPECT_EQ(window.take_shown(), std::vector<QString>{NOT_RUNNING});
    const auto folder = testing::make_folder({"a.jpg"});
    EXPECT_EQ(window.run(folder->path()), (std::vector<QString>{CONFIRM, NOT_FOUND}));
    ASSERT_EQ(run_test_host(L"/RegServer"), 0);
}

}  // namespace
}  // namespace tavrelle
