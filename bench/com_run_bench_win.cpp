// A placement run of the real window over the real COM backend against the COM test server, under
// Wine: the window thread's longest event while the run goes (a probe posted every millisecond
// measures how long the window thread was held), and the run's time, with the host's calls on the
// host thread beside the same run with every call made on the window thread, as before the host
// thread. The server is the in-process one (tests/com), whose moods make its calls slow. Build and
// run: scripts/bench-windows.
//   slow host: 20 ms a call, 200 ms a Place (budget: longest event <= 16 ms)
//   quick host: calls answered at once (budget: the run's time <= 1.2x the window-thread run)
// longest_handling_ms is the other side of the same figure: the longest that Qt took to hand one
// event to the window thread's objects (the probe's wait also holds the time the system took to
// wake the thread). The window-thread form makes its host calls outside any event here, so only
// the probe shows them. The run's time is from the button to the last message; placing_ms is the part from the
// start-page answer to that message, the placement itself. The quick runs are short and noisy:
// each is made several times.

#include <windows.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "automation/com/com_application.h"
#include "gui/app_ui.h"
#include "scripted_dialogs.h"
#include "test_server_win.h"
#include "test_world_win.h"
#include "window_probe.h"

namespace tavrelle {
namespace {

using namespace std::chrono_literals;

// Times each event that the window thread's objects take, outermost ones only, while on.
class TimedApplication : public QApplication {
  public:
    using QApplication::QApplication;
    void start_timing() {
        longest_ = {};
        timing_ = true;
    }
    // The longest event since start_timing, in milliseconds.
    double stop_timing() {
        timing_ = false;
        return std::chrono::duration<double, std::milli>(longest_).count();
    }
    bool notify(QObject* receiver, QEvent* event) override {
        if (!timing_ || depth_ > 0 || QThread::currentThread() != thread()) {
            return QApplication::notify(receiver, event);
        }
        const auto started = std::chrono::steady_clock::now();
        ++depth_;
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        longest_ = std::max(longest_, std::chrono::steady_clock::now() - started);
        return handled;
    }

  private:
    bool timing_ = false;
    int depth_ = 0;  // on the window thread
    std::chrono::steady_clock::duration longest_{};
};

TimedApplication* timed_application() {
    return static_cast<TimedApplication*>(QCoreApplication::instance());
}

// The server's world for one run: one A4 document shown at page 1, with the moods given.
void start_server(LONG call_ms, LONG place_ms) {
    test_world::start_server(test_world::World{});
    tavrelle_server_mood(L"call_ms", call_ms);
    tavrelle_server_mood(L"place_ms", place_ms);
}


// args: on the host thread (1) or the window thread (0), images, ms a call, ms a Place.
void BM_ComRun(benchmark::State& state) {
    const bool on_host_thread = state.range(0) != 0;
    const int images = static_cast<int>(state.range(1));
    QTemporaryDir folder;
    std::vector<std::string> files;
    for (int i = 0; i < images; ++i) {
        const QString path =
            QDir::toNativeSeparators(folder.filePath(QStringLiteral("p%1.jpg").arg(i, 4, 10, QLatin1Char('0'))));
        QFile(path).open(QIODevice::WriteOnly);
        files.push_back(path.toStdString());
    }
    double longest = 0, longest_handling = 0;
    std::chrono::steady_clock::duration placing{};
    for (auto _ : state) {
        state.PauseTiming();
        start_server(static_cast<LONG>(state.range(2)), static_cast<LONG>(state.range(3)));
        QWidget root;
        testing::ScriptedDialogs dialogs;
        dialogs.when_used_up = true;
        std::chrono::steady_clock::time_point asked_start_page;
        dialogs.while_shown = [&] {
            const auto now = std::chrono::steady_clock::now();
            if (dialogs.shown.size() == 2) asked_start_page = now;
            if (dialogs.shown.size() == 3) placing += now - asked_start_page;
        };
        HostThreadSetup thread = std::nullopt;
        if (on_host_thread) thread = &host::enter_com_thread;
        InDesignGridApp app(&root, dialogs, &host::make_com_application, std::move(thread));
        root.show();
        QCoreApplication::processEvents();
        app.image_files = files;
        testing::WindowProbe probe(root, 1ms);  // probing every millisecond
        timed_application()->start_timing();
        state.ResumeTiming();
        app.run_process();
        state.PauseTiming();
        longest_handling = std::max(longest_handling, timed_application()->stop_timing());
        longest = std::max(longest, probe.stop_ms());
        if (dialogs.shown.size() != 3) state.SkipWithError("the run did not complete");
        state.ResumeTiming();
    }
    state.counters["longest_event_ms"] = longest;
    state.counters["longest_handling_ms"] = longest_handling;
    state.counters["placing_ms"] = benchmark::Counter(
        std::chrono::duration<double, std::milli>(placing).count(), benchmark::Counter::kAvgIterations);
}

// The floor beside the runs: the same window left idle, probed the same way, for seconds. On a
// shared machine its longest event is how long the system itself held the window thread.
void BM_IdleWindow(benchmark::State& state) {
    double longest = 0, longest_handling = 0;
    for (auto _ : state) {
        start_server(0, 0);
        QWidget root;
        testing::ScriptedDialogs dialogs;
        InDesignGridApp app(&root, dialogs, &host::make_com_application, &host::enter_com_thread);
        root.show();
        QCoreApplication::processEvents();
        testing::WindowProbe probe(root, 1ms);
        QEventLoop idle;
        QTimer::singleShot(std::chrono::seconds(state.range(0)), &idle, &QEventLoop::quit);
        timed_application()->start_timing();
        idle.exec();
        longest_handling = std::max(longest_handling, timed_application()->stop_timing());
        longest = std::max(longest, probe.stop_ms());
    }
    state.counters["longest_event_ms"] = longest;
    state.counters["longest_handling_ms"] = longest_handling;
}

BENCHMARK(BM_IdleWindow)
    ->ArgNames({"seconds"})
    ->Arg(30)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ComRun)
    ->ArgNames({"host_thread", "images", "call_ms", "place_ms"})
    ->Args({1, 200, 20, 200})
    ->Args({0, 200, 20, 200})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ComRun)
    ->ArgNames({"host_thread", "images", "call_ms", "place_ms"})
    ->Args({1, 200, 0, 0})
    ->Args({0, 200, 0, 0})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace tavrelle

int main(int argc, char** argv) {
    tavrelle::TimedApplication application(argc, argv);
    // The window thread is an apartment too: the runs of the window-thread form call from it.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(DllRegisterServer())) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DllUnregisterServer();
    return 0;
}
