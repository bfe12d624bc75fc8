// From process start to the window shown with its first preview painted, as a user starts the
// tool: each iteration starts this program again as a child that builds the window the way the
// entry point does and reports through a pipe once the preview canvas has been painted with items.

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
#include <string>

#include "automation/builtin/builtin_app.h"
#include "automation/builtin/builtin_application.h"
#include "automation/builtin/ui/document_window.h"
#include "gui/app_ui.h"
#include "gui/qt_dialogs.h"

extern char** environ;

namespace tavrelle {
namespace {

constexpr const char* CHILD_FLAG = "--startup-child";

// Writes one byte to the report pipe and ends the process at the first paint of a drawn preview.
class FirstPaint : public QObject {
  public:
    FirstPaint(QGraphicsView* canvas, int report_fd) : canvas_(canvas), report_fd_(report_fd) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !canvas_->scene()->items().isEmpty()) {
            // Reported once the paint is done, so the frame the user sees is in the figure.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    const char done = 1;
                    [[maybe_unused]] const auto written = write(report_fd_, &done, 1);
                    _exit(0);
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QGraphicsView* canvas_;
    int report_fd_;
};

int run_child(int argc, char** argv, int report_fd) {
    QApplication application(argc, argv);
    tavrelle::host::BuiltinApplication::set_presenter(&tavrelle::host::show_document_window);
    QWidget root;
    QtDialogs dialogs(&root);
    InDesignGridApp app(&root, dialogs, &tavrelle::host::make_builtin_application, std::nullopt);
    FirstPaint first_paint(app.preview_canvas, report_fd);
    app.preview_canvas->viewport()->installEventFilter(&first_paint);
    root.show();
    return QApplication::exec();
}

std::string self_path;

void window_shown_and_drawn(benchmark::State& state) {
    for (auto _ : state) {
        int report[2];
        if (pipe(report) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        const std::string fd_text = std::to_string(report[1]);
        char* child_argv[] = {self_path.data(), const_cast<char*>(CHILD_FLAG),
                              const_cast<char*>(fd_text.c_str()), nullptr};
        const auto start = std::chrono::steady_clock::now();
        pid_t child = 0;
        if (posix_spawn(&child, self_path.c_str(), nullptr, nullptr, child_argv, environ) != 0) {
            state.SkipWithError("spawn");
            return;
        }
        close(report[1]);
        char done = 0;
        const bool reported = read(report[0], &done, 1) == 1;
        const auto end = std::chrono::steady_clock::now();
        close(report[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (!reported) {
            state.SkipWithError("the child ended without drawing the preview");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

BENCHMARK(window_shown_and_drawn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
