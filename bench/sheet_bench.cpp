// `tavrelle sheet` against the command-line montage tool, each as a whole process from start to
// its PDF written, in one run: a proof sheet of the same photos (3000 × 2000 JPEGs, twelve to an
// A4 page: four columns of three rows, a 3 mm gap) by
//   sheet              tavrelle sheet FOLDER -o OUT.pdf --rows "4, 4, 4" --gap 3
//   montage            montage -define jpeg:size=1040x694 *.jpg -tile 4x3 -geometry 520x347+18+18
//                      page-%02d.jpg (cells of about 300 ppi, as the sheet exports them; the JPEGs
//                      decoded at reduced size, without which Debian's resource policy stops it
//                      before 60 photos; pages as JPEG files, since that policy forbids writing
//                      PDF), as a script would write it
//   montage_all_cores  the same, one montage process per page on every core at once (xargs -P)
// The photos (SHEET_BENCH_PHOTOS of them, 100 unless set) are made on the first run and kept
// under the build tree. The figure to read is sheet's time against each montage's, the same run.
// Without `montage` on the PATH its cases are skipped.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_photos.h"

namespace {

constexpr QSize PHOTO_SIZE(3000, 2000);

int photo_count() {
    const int asked = qEnvironmentVariableIntValue("SHEET_BENCH_PHOTOS");
    return asked > 0 ? asked : 100;
}

QString photo_folder() {
    return QStringLiteral(TAVRELLE_BENCH_DATA_DIR "/sheet-photos-%1").arg(photo_count());
}

QString output_folder() {
    return QStringLiteral(TAVRELLE_BENCH_DATA_DIR "/sheet-out");
}

std::string quoted(const QString& text) {
    std::string quoted(1, '\'');
    quoted += text.toStdString();
    quoted += '\'';
    return quoted;
}

void run_process(benchmark::State& state, const std::string& command) {
    tavrelle::bench::photos(photo_folder(), photo_count(), PHOTO_SIZE, 90);
    QDir().mkpath(output_folder());
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            return;
        }
    }
    state.counters["photos"] = photo_count();
}

void sheet(benchmark::State& state) {
    run_process(state, quoted(QStringLiteral(TAVRELLE_PROGRAM)) + " sheet " +
                           quoted(photo_folder()) + " -o " +
                           quoted(output_folder() + QStringLiteral("/sheet.pdf")) +
                           " --rows '4, 4, 4' --gap 3 2>/dev/null");
}

const char* const MONTAGE_READ = " -define jpeg:size=1040x694 ";
const char* const MONTAGE_OPTIONS = " -tile 4x3 -geometry 520x347+18+18 ";

void montage(benchmark::State& state) {
    if (QStandardPaths::findExecutable(QStringLiteral("montage")).isEmpty()) {
        state.SkipWithError("montage is not on the PATH");
        return;
    }
    run_process(state, std::string("montage") + MONTAGE_READ + quoted(photo_folder()) + "/*.jpg" +
                           MONTAGE_OPTIONS +
                           quoted(output_folder() + QStringLiteral("/montage-%02d.jpg")));
}

void montage_all_cores(benchmark::State& state) {
    if (QStandardPaths::findExecutable(QStringLiteral("montage")).isEmpty()) {
        state.SkipWithError("montage is not on the PATH");
        return;
    }
    // Twelve photos to a process, as many processes at once as there are cores; each writes its
    // page.
    run_process(state, "cd " + quoted(photo_folder()) + " && ls *.jpg | xargs -n 12 -P " +
                           std::to_string(QThread::idealThreadCount()) + " sh -c 'montage" +
                           MONTAGE_READ + "\"$@\"" + MONTAGE_OPTIONS + "\"" +
                           output_folder().toStdString() + "/page-$$.jpg\"' montage");
}

}  // namespace

BENCHMARK(sheet)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK(montage)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK(montage_all_cores)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
