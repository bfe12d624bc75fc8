// From process start to the window shown with its first preview painted, as a user starts the
// tool: each iteration starts this program again as a child that builds the window the way the
// entry point does and reports through a pipe once the preview canvas has been painted with items.
// Beside it, in the same iterations, a bare Qt window (a QWidget shown and painted once): the
// budget is the tool at most 1.5 times the bare window. Beside both, the bare window with one label
// of Japanese text: what finding and drawing the system's fonts for it costs any window, which
// the tool's figure cannot go below. Each child also reports how many shared libraries it had
// loaded at its first paint (from /proc/self/maps).

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QObject>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "automation/builtin/builtin_app.h"
#include "automation/builtin/builtin_application.h"
#include "automation/builtin/ui/document_window.h"
#include "first_paint.h"
#include "gui/app_ui.h"
#include "gui/qt_dialogs.h"
#include "gui/widget_style.h"

extern char** environ;

namespace tavrelle {
namespace {

constexpr const char* CHILD_FLAG = "--startup-child";
constexpr const char* LABEL_FLAG = "--label";  // the bare window's, for its label

int run_child(int argc, char** argv, int report_fd) {
    QApplication application(argc, argv);
    cache_style_pictures();
    tavrelle::host::BuiltinApplication::set_presenter(&tavrelle::host::show_document_window);
    QWidget root;
    QtDialogs dialogs(&root);
    InDesignGridApp app(&root, dialogs, &tavrelle::host::make_builtin_application, std::nullopt);
    FirstPaint first_paint(
        [canvas = app.preview_canvas] { return !canvas->scene()->items().isEmpty(); }, report_fd);
    app.preview_canvas->viewport()->installEventFilter(&first_paint);
    root.show();
    return QApplication::exec();
}

std::string self_path;
std::string bare_window_path;  // startup_bare_window, beside this program

// One start of `program` (this one with `flag`, or the bare window without): seconds to its first
// paint and its shared libraries then, or nothing when it ended without painting.
struct Start {
    double seconds = 0;
    int libraries = 0;
};
std::optional<Start> start_child(std::string& program, const char* flag = nullptr) {
    int report[2];
    if (pipe(report) != 0) return std::nullopt;
    std::string fd_text = std::to_string(report[1]);
    std::vector<char*> child_argv = {program.data()};
    if (flag) child_argv.push_back(const_cast<char*>(flag));
    child_argv.push_back(fd_text.data());
    child_argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, child_argv.data(), environ) != 0) {
        close(report[0]);
        close(report[1]);
        return std::nullopt;
    }
    close(report[1]);
    Start result;
    const bool reported = read(report[0], &result.libraries, sizeof result.libraries) ==
                          static_cast<ssize_t>(sizeof result.libraries);
    const auto end = std::chrono::steady_clock::now();
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!reported) return std::nullopt;
    result.seconds = std::chrono::duration<double>(end - start).count();
    return result;
}

void window_shown_and_drawn(benchmark::State& state) {
    for (auto _ : state) {
        const auto tool = start_child(self_path, CHILD_FLAG);
        if (!tool) {
            state.SkipWithError("the child ended without drawing the preview");
            return;
        }
        state.SetIterationTime(tool->seconds);
        state.counters["shared_libraries"] = tool->libraries;
    }
}

// The tool, a bare window and the window with a label started by turns, so that all see the same
// machine: the figure is the tool's time, the counters the yardsticks' and the ratios of the sums.
void against_a_bare_window(benchmark::State& state) {
    double tool_seconds = 0, bare_seconds = 0, label_seconds = 0;
    int tool_libraries = 0, bare_libraries = 0;
    for (auto _ : state) {
        const auto bare = start_child(bare_window_path);
        const auto label = start_child(bare_window_path, LABEL_FLAG);
        const auto tool = start_child(self_path, CHILD_FLAG);
        if (!bare || !label || !tool) {
            state.SkipWithError("a child ended without painting");
            return;
        }
        state.SetIterationTime(tool->seconds);
        tool_seconds += tool->seconds;
        bare_seconds += bare->seconds;
        label_seconds += label->seconds;
        tool_libraries = tool->libraries;
        bare_libraries = bare->libraries;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["bare_window_ms"] = bare_seconds / runs * 1000;
    state.counters["x_bare_window"] = bare_seconds > 0 ? tool_seconds / bare_seconds : 0;
    state.counters["label_window_ms"] = label_seconds / runs * 1000;
    state.counters["label_x_bare_window"] = bare_seconds > 0 ? label_seconds / bare_seconds : 0;
    state.counters["shared_libraries"] = tool_libraries;
    state.counters["bare_window_shared_libraries"] = bare_libraries;
}

BENCHMARK(window_shown_and_drawn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(against_a_bare_window)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace tavrelle

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], tavrelle::CHILD_FLAG) == 0) {
        return tavrelle::run_child(1, argv, std::atoi(argv[2]));
    }
    // Without a display the child draws offscreen, like the tests.
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    tavrelle::self_path = argv[0];
    const auto slash = tavrelle::self_path.rfind('/');
    tavrelle::bare_window_path =
        (slash == std::string::npos ? std::string(".") : tavrelle::self_path.substr(0, slash)) +
        "/startup_bare_window";
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
