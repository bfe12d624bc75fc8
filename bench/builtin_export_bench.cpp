// The built-in document's PDF export of 500 photos of 3000 × 2000 placed ten to a page (five rows
// of two), on every core against the single-thread path in the same run. Budget: at least 6× the
// single-thread path on 15 cores, at least 1.7× on 2 (run the program under `taskset -c 0,1`), peak
// resident size below 200 MB.
//
// The photos are made by this program on its first run (noisy gradients, JPEG quality 90, about
// a megabyte each) and kept under the build tree. Each case runs in a child process of its own,
// so that its peak resident size (VmHWM) is its own: the child places the photos with the tool's
// placement code and exports them; the time reported is the export's. A last case cancels an
// export half-way and reports how long the cancel took (budget: half a second).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRunnable>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "automation/builtin/builtin_application.h"
#include "automation/builtin/pdf_export.h"
#include "automation/indesign_connector.h"
#include "bench_photos.h"
#include "core/layout_calculator.h"

namespace {

constexpr int PHOTOS = 500;
constexpr QSize PHOTO_SIZE(3000, 2000);
const QString CHILD_FLAG = QStringLiteral("--export-child");

QString photo_folder() {
    return QStringLiteral(TAVRELLE_BENCH_DATA_DIR "/photos-3000x2000");
}

std::vector<std::string> photos() {
    return tavrelle::bench::photos(photo_folder(), PHOTOS, PHOTO_SIZE, 90);
}

// The child: places the photos ten to a page and exports them with `threads`; prints the
// figures on one line.
int run_child(int argc, char** argv, int threads) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const auto paths = photos();
    auto& host = tavrelle::host::builtin_application();
    const auto grid =
        tavrelle::calculate_grid_layout(210, 297, {15, 15, 15, 15}, 5, "2, 2, 2, 2, 2", "auto", "");
    QElapsedTimer clock;
    clock.start();
    tavrelle::place_images_on_grid(&host, paths, grid, "fill");
    const double place_s = clock.nsecsElapsed() / 1e9;
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("export.pdf"));
    // With `cancel`, the export is cancelled on page 20: the time is then from the cancel (the
    // progress call that returned false) to the export's return.
    const bool cancel = qEnvironmentVariableIsSet("TAVRELLE_BENCH_CANCEL");
    qint64 cancelled_at = 0;
    clock.restart();
    tavrelle::host::export_pdf(*host.document(), pdf,
                               [&](int page, int) {
                                   if (!cancel || page < 20) return true;
                                   cancelled_at = clock.nsecsElapsed();
                                   return false;
                               },
                               {.threads = threads});
    const double export_s = (clock.nsecsElapsed() - cancelled_at) / 1e9;
    std::printf("place_s=%f export_s=%f peak_kb=%ld pdf_bytes=%lld pages=%zu cores=%d\n", place_s,
                export_s, tavrelle::bench::peak_resident_kb(),
                static_cast<long long>(QFile(pdf).size()), host.document()->pages().size(),
                QThread::idealThreadCount());
    return 0;
}

std::map<std::string, double> run_case(int threads, bool cancel = false) {
    QProcess child;
    if (cancel) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TAVRELLE_BENCH_CANCEL"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
    }
    child.start(QCoreApplication::applicationFilePath(), {CHILD_FLAG, QString::number(threads)});
    child.waitForFinished(-1);
    std::map<std::string, double> figures;
    for (const QByteArray& field : child.readAllStandardOutput().trimmed().split(' ')) {
        const auto parts = field.split('=');
        if (parts.size() == 2) figures[parts[0].toStdString()] = parts[1].toDouble();
    }
    return figures;
}

double single_thread_export_s = 0;

void export_photos(benchmark::State& state, int threads) {
    std::map<std::string, double> figures;
    for (auto _ : state) {
        figures = run_case(threads);
        state.SetIterationTime(figures["export_s"]);
    }
    if (threads == 1) single_thread_export_s = figures["export_s"];
    state.counters["cores"] = figures["cores"];
    state.counters["place_s"] = figures["place_s"];
    state.counters["peak_MB"] = figures["peak_kb"] / 1024;
    state.counters["pdf_MB"] = figures["pdf_bytes"] / (1 << 20);
    if (single_thread_export_s > 0 && figures["export_s"] > 0)
        state.counters["x_single_thread"] = single_thread_export_s / figures["export_s"];
}

// From pressing キャンセル (the progress call that says so) to the export's return, on all cores.
void cancel_export(benchmark::State& state) {
    std::map<std::string, double> figures;
    for (auto _ : state) {
        figures = run_case(0, true);
        state.SetIterationTime(figures["export_s"]);
    }
    state.counters["cores"] = figures["cores"];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && QString::fromLatin1(argv[1]) == CHILD_FLAG)
        return run_child(argc, argv, QString::fromLatin1(argv[2]).toInt());
    QCoreApplication application(argc, argv);
    photos();  // made before any case is timed
    // The single-thread path first: the others are reported against it.
    benchmark::RegisterBenchmark("export_500_photos/single_thread",
                                 [](benchmark::State& state) { export_photos(state, 1); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("export_500_photos/all_cores",
                                 [](benchmark::State& state) { export_photos(state, 0); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("export_500_photos/cancel_latency", cancel_export)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
