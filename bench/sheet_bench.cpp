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
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QRunnable>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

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

// A gradient with a disc and grain, so that it decodes about as slowly as a photo.
void make_photo(int index, const QString& path) {
    QImage photo(PHOTO_SIZE, QImage::Format_RGB32);
    {
        QPainter painter(&photo);
        QLinearGradient gradient(0, 0, PHOTO_SIZE.width(), PHOTO_SIZE.height());
        gradient.setColorAt(0, QColor::fromHsv((index * 41) % 360, 160, 220));
        gradient.setColorAt(1, QColor::fromHsv((index * 41 + 120) % 360, 190, 80));
        painter.fillRect(photo.rect(), gradient);
        painter.setBrush(QColor::fromHsv((index * 59) % 360, 110, 245));
        painter.drawEllipse(QPointF(700 + (index % 7) * 230, 950), 420, 360);
    }
    QRandomGenerator random(static_cast<quint32>(index) + 7u);
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            const int grain = static_cast<int>(random.bounded(21u)) - 10;
            const QRgb p = line[x];
            line[x] =
                qRgb(std::clamp(qRed(p) + grain, 0, 255), std::clamp(qGreen(p) + grain, 0, 255),
                     std::clamp(qBlue(p) + grain, 0, 255));
        }
    }
    photo.save(path, "jpeg", 90);
}

void make_photos() {
    const QDir folder(photo_folder());
    const QString done =
        QStringLiteral(TAVRELLE_BENCH_DATA_DIR "/sheet-photos-%1.complete").arg(photo_count());
    if (QFile::exists(done)) return;
    std::fprintf(stderr, "making %d photos in %s\n", photo_count(), qPrintable(folder.path()));
    QDir().mkpath(folder.path());
    QThreadPool pool;
    for (int i = 0; i < photo_count(); ++i)
        pool.start(QRunnable::create(
            [i, path = folder.filePath(
                    QStringLiteral("photo_%1.jpg").arg(i, 4, 10, QLatin1Char('0')))] {
                make_photo(i, path);
            }));
    pool.waitForDone();
    QFile(done).open(QIODevice::WriteOnly);
}

std::string quoted(const QString& text) {
    std::string quoted(1, '\'');
    quoted += text.toStdString();
    quoted += '\'';
    return quoted;
}

void run_process(benchmark::State& state, const std::string& command) {
    make_photos();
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
