// The window's costs per user action, offscreen: one keystroke in an observed field (list rebuild
// and preview redraw) and one folder choice.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsView>
#include <QListView>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "gui/app_ui.h"

namespace tavrelle {
namespace {

// Answers the folder chooser with one folder and every question with no.
class FixedDialogs : public Dialogs {
  public:
    QString folder;
    void info(const QString&, const QString&) override {}
    void warning(const QString&, const QString&) override {}
    void error(const QString&, const QString&) override {}
    bool ask_yes_no(const QString&, const QString&) override { return false; }
    std::optional<QString> choose_folder(const QString& = QString()) override { return folder; }
};

// The real window, shown offscreen with the preview canvas at a typical size.
struct Window {
    FixedDialogs dialogs;
    QWidget root;
    InDesignGridApp app{&root, dialogs, [] { return std::shared_ptr<host::Application>(); }};

    Window() {
        root.show();
        QCoreApplication::processEvents();
        app.preview_canvas->resize(410, 420);
    }
};

// Between two user actions the event loop runs; it is not part of either action.
void between_actions(benchmark::State& state) {
    state.PauseTiming();
    QCoreApplication::processEvents();
    state.ResumeTiming();
}

QString rows_of(int rows, int per_row) {
    QStringList counts;
    for (int i = 0; i < rows; ++i) counts << QString::number(per_row);
    return counts.join(QStringLiteral(", "));
}

// Arguments: images, rows, frames per row; with_events also counts the event loop's layout and
// painting of what the keystroke changed; with_captions puts the file name under every picture.
void keystroke(benchmark::State& state, bool with_events, bool with_captions = false) {
    Window window;
    if (with_captions) window.app.caption_mode.set(QStringLiteral("file_name"));
    for (int i = 0; i < state.range(0); ++i) {
        window.app.image_files.push_back("/photos/shoot/IMG_" + std::to_string(100000 + i) +
                                         ".jpg");
    }
    window.app.row_config_str.set(
        rows_of(static_cast<int>(state.range(1)), static_cast<int>(state.range(2))));
    QCoreApplication::processEvents();
    bool odd = false;
    for (auto _ : state) {
        window.app.padding_mm.set(odd ? QStringLiteral("3.0") : QStringLiteral("3.5"));
        odd = !odd;
        if (with_events) {
            QCoreApplication::processEvents();
        } else {
            between_actions(state);
        }
    }
    state.counters["slots"] = static_cast<double>(state.range(1) * state.range(2));
}

void BM_Keystroke(benchmark::State& state) {
    keystroke(state, false);
}
void BM_KeystrokeAndRepaint(benchmark::State& state) {
    keystroke(state, true);
}
void BM_KeystrokeWithCaptions(benchmark::State& state) {
    keystroke(state, false, true);
}

// 10,000 images under 100 slots (10 rows of 10) and under 1,000 slots (25 rows of 40).
BENCHMARK(BM_Keystroke)
    ->Args({10000, 10, 10})
    ->Args({10000, 25, 40})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeAndRepaint)
    ->Args({10000, 10, 10})
    ->Args({10000, 25, 40})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeWithCaptions)
    ->Args({10000, 10, 10})
    ->Args({10000, 25, 40})
    ->Unit(benchmark::kMillisecond);

// A folder of 20,000 entries, nine in ten of them images; the choice lists, filters, sorts,
// rebuilds the rows and redraws the preview.
void BM_FolderChoice(benchmark::State& state) {
    QTemporaryDir dir;
    for (int i = 0; i < state.range(0); ++i) {
        const QString name =
            QStringLiteral("photo_%1.%2").arg(i).arg(i % 10 == 0 ? u"txt" : u"JPG");
        QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
    }
    Window window;
    window.dialogs.folder = dir.path();
    for (auto _ : state) {
        window.app.select_folder();
        between_actions(state);
    }
    state.counters["images"] = static_cast<double>(window.app.image_files.size());
}
BENCHMARK(BM_FolderChoice)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrelle

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
