// A placement run of the real window over the real COM backend against the COM test server, under
// Wine: the window thread's longest event while the run goes (a probe posted every millisecond
// measures how long the window thread was held), and the run's time, with the host's calls on the
// host thread beside the same run with every call made on the window thread, as before the host
// thread. The server is the in-process one (tests/com), whose moods make its calls slow. Build and
// run: scripts/bench-windows.
//   slow host: 20 ms a call, 200 ms a Place (budget: longest event <= 16 ms)
//   quick host: calls answered at once (budget: the run's time <= 1.2x the window-thread run)
// The run's time is from the button to the last message; placing_ms is the part from the
// start-page answer to that message, the placement itself. The quick runs are short and noisy:
// each is made several times.

#include <windows.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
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
    double longest = 0;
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
        state.ResumeTiming();
        app.run_process();
        state.PauseTiming();
        longest = std::max(longest, probe.stop_ms());
        if (dialogs.shown.size() != 3) state.SkipWithError("the run did not complete");
        state.ResumeTiming();
    }
    state.counters["longest_event_ms"] = longest;
    state.counters["placing_ms"] = benchmark::Counter(
        std::chrono::duration<double, std::milli>(placing).count(), benchmark::Counter::kAvgIterations);
}

// The floor beside the runs: the same window left idle, probed the same way, for seconds. On a
// shared machine its longest event is how long the system itself held the window thread.
void BM_IdleWindow(benchmark::State& state) {
    double longest = 0;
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
        idle.exec();
        longest = std::max(longest, probe.stop_ms());
    }
    state.counters["longest_event_ms"] = longest;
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
    QApplication application(argc, argv);
    // The window thread is an apartment too: the runs of the window-thread form call from it.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(DllRegisterServer())) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DllUnregisterServer();
    return 0;
}
