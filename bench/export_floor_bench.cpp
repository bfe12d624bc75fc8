// The built-in document's PDF export of 500 photos of 4000 × 3000 (JPEG quality 92) laid out
// "5, 5, 5, 5" on A4 (frames of 33.6 × 64.5 mm), against the floor of plain decoding in the same
// run: libjpeg-turbo decoding every photo whole at 1/2 on all cores. Budgets: at most 1.0× the
// floor in "fill", at most 1.1× in the other fit modes, peak resident size at most 200 MB on 15
// cores. Run it under `taskset -c 0,1` for two cores.
//
// Beside them: ImageMagick's montage making the same pages (as JPEG), a process per page spread
// over every core; and, per fit mode, the PDF's size and the PSNR of its pictures against the
// originals (each embedded picture decoded, against the original decoded whole, turned and scaled
// smoothly to the embedded pixels of the same part). `encoder_curve` gives size and PSNR of the
// embedded pictures of "fill" for chroma subsampling and quality, on these photos and on the
// photographs of the folder TAVRELLE_BENCH_REAL_PHOTOS (scripts/real-photos installs some from
// Debian).
//
// The photos are made on the first run under the build tree (about 2 GB). Each case runs in a
// child process of its own, so that its peak resident size (VmHWM) is its own.

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRunnable>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <jpeglib.h>
#include <valgrind/callgrind.h>

#include "automation/builtin/builtin_application.h"
#include "automation/builtin/export_pictures.h"
#include "automation/builtin/pdf_export.h"
#include "automation/builtin/pdf_image_splicer.h"
#include "automation/indesign_connector.h"
#include "bench_photos.h"
#include "core/layout_calculator.h"
#include "imaging/image_probe.h"

namespace {

constexpr int PHOTOS = 500;
constexpr QSize PHOTO_SIZE(4000, 3000);
constexpr int PHOTO_QUALITY = 92;
constexpr int PER_PAGE = 20;
// Every how many pictures one is measured for PSNR.
constexpr int PSNR_EVERY = 10;
const QString CHILD_FLAG = QStringLiteral("--export-floor-child");
const char* const FIT_MODES[] = {"fill", "center", "content_aware", "actual_size"};

QString photo_folder() {
    return QStringLiteral(TAVRELLE_BENCH_DATA_DIR "/photos-4000x3000-q92");
}

std::vector<std::string> photos() {
    return tavrelle::bench::photos(photo_folder(), PHOTOS, PHOTO_SIZE, PHOTO_QUALITY);
}

// Runs work(i) for i in [0, count) on `threads` threads.
template <class Work>
void on_threads(int count, int threads, const Work& work) {
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (int i; (i = next++) < count;) work(i);
        });
    for (auto& thread : pool) thread.join();
}

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf escape;
};

// The floor: one photo decoded whole at 1/2 into RGB32, with libjpeg-turbo's defaults.
long long decode_half(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const QByteArray data = file.readAll();
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = [](j_common_ptr i) {
        std::longjmp(reinterpret_cast<JpegErrors*>(i->err)->escape, 1);
    };
    jpeg_create_decompress(&info);
    volatile long long sum = 0;
    if (!setjmp(errors.escape)) {
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.constData()),
                     static_cast<unsigned long>(data.size()));
        jpeg_read_header(&info, TRUE);
        info.scale_num = 1;
        info.scale_denom = 2;
        info.out_color_space = JCS_EXT_BGRX;
        jpeg_start_decompress(&info);
        QImage image(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                     QImage::Format_RGB32);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = image.scanLine(static_cast<int>(info.output_scanline));
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        sum = image.pixel(image.width() / 2, image.height() / 2);
    }
    jpeg_destroy_decompress(&info);
    return sum;
}

double psnr(const QImage& a, const QImage& b) {
    double squares = 0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32).scaled(x.size());
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int i = 0; i < x.width(); ++i) {
            const int dr = qRed(p[i]) - qRed(q[i]), dg = qGreen(p[i]) - qGreen(q[i]),
                      db = qBlue(p[i]) - qBlue(q[i]);
            squares += dr * dr + dg * dg + db * db;
        }
    }
    const double mse = squares / (3.0 * x.width() * x.height());
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

// What the embedded picture should show: the original decoded whole, upright, the part of it
// under `source_mm`, scaled smoothly to `pixels`.
QImage reference_of(const tavrelle::host::ExportPictureJob& job, const QRectF& source_mm,
                    QSize pixels) {
    QImageReader reader(QString::fromStdString(job.graphic.path));
    reader.setAutoTransform(true);
    const QImage whole = reader.read().convertToFormat(QImage::Format_RGB32);
    const auto placed = job.graphic.rect_mm();
    const double sx = whole.width() / placed.width(), sy = whole.height() / placed.height();
    const QRectF part((source_mm.left() - placed.left) * sx, (source_mm.top() - placed.top) * sy,
                      source_mm.width() * sx, source_mm.height() * sy);
    // A fractional part: the whole pixels around it, then the painter's interpolation of the
    // already averaged picture for the rest.
    const QRect around = part.toAlignedRect().intersected(whole.rect());
    const double fx = pixels.width() / part.width(), fy = pixels.height() / part.height();
    const QImage reduced =
        whole.copy(around).scaled(std::max(1, static_cast<int>(std::lround(around.width() * fx))),
                                  std::max(1, static_cast<int>(std::lround(around.height() * fy))),
                                  Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage result(pixels, QImage::Format_RGB32);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(pixels)), reduced,
                      QRectF((part.left() - around.left()) * fx, (part.top() - around.top()) * fy,
                             pixels.width(), pixels.height()));
    return result;
}

tavrelle::host::BuiltinApplication& placed(const std::vector<std::string>& paths, const char* fit) {
    auto& host = tavrelle::host::builtin_application();
    const auto grid =
        tavrelle::calculate_grid_layout(210, 297, {15, 15, 15, 15}, 3, "5, 5, 5, 5", "auto", "");
    tavrelle::place_images_on_grid(&host, paths, grid, fit);
    return host;
}

// The PSNR and the bytes of the embedded pictures of every PSNR_EVERY-th job, as the export
// prepares them.
std::pair<double, double> picture_quality(const tavrelle::host::ExportDocument& document) {
    double db = 0, bytes = 0;
    int measured = 0;
    for (std::size_t i = 0; i < document.pictures.size(); i += PSNR_EVERY) {
        const auto& job = document.pictures[i];
        const auto picture = tavrelle::host::prepare_export_picture(job, true, {});
        if (picture.kind != tavrelle::host::ExportPicture::Kind::jpeg) continue;
        const QImage embedded = QImage::fromData(picture.jpeg, "jpeg");
        const auto& mm = picture.source_mm;
        db += psnr(embedded, reference_of(job, QRectF(mm.left, mm.top, mm.width(), mm.height()),
                                          embedded.size()));
        bytes += picture.jpeg.size();
        ++measured;
    }
    return {measured ? db / measured : 0, measured ? bytes / measured : 0};
}

int export_child(int argc, char** argv, const char* fit, bool quality) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const auto paths = photos();
    QElapsedTimer clock;
    clock.start();
    auto& host = placed(paths, fit);
    const double place_s = clock.nsecsElapsed() / 1e9;
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("export.pdf"));
    clock.restart();
    tavrelle::host::export_pdf(*host.document(), pdf);
    const double export_s = clock.nsecsElapsed() / 1e9;
    const long peak_kb = tavrelle::bench::peak_resident_kb();
    const auto [db, picture_bytes] =
        quality ? picture_quality(tavrelle::host::ExportDocument::of(*host.document()))
                : std::pair{0.0, 0.0};
    std::printf(
        "seconds=%f place_s=%f peak_kb=%ld pdf_bytes=%lld psnr_db=%f picture_kb=%f "
        "cores=%d\n",
        export_s, place_s, peak_kb, static_cast<long long>(QFile(pdf).size()), db,
        picture_bytes / 1024, QThread::idealThreadCount());
    return 0;
}

int floor_child(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const auto paths = photos();
    const int threads = QThread::idealThreadCount();
    QElapsedTimer clock;
    clock.start();
    std::atomic<long long> sum{0};
    on_threads(PHOTOS, threads, [&](int i) { sum += decode_half(paths[i]); });
    std::printf("seconds=%f peak_kb=%ld cores=%d check=%lld\n", clock.nsecsElapsed() / 1e9,
                tavrelle::bench::peak_resident_kb(), threads, sum.load());
    return 0;
}

// One thread, for callgrind's instruction counts (steady on a busy machine): the first `count`
// photos decoded at 1/2 (`floor`), or prepared for the export as a worker prepares them (decoded,
// scaled and encoded) in a fit mode. Only that loop is counted, under
// `valgrind --tool=callgrind --instr-atstart=no`.
int instructions_child(int argc, char** argv, const QString& what, int count) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    auto paths = photos();
    paths.resize(static_cast<std::size_t>(std::clamp(count, 1, PHOTOS)));
    long long sum = 0;
    if (what == QLatin1String("floor")) {
        decode_half(paths[0]);  // libjpeg's first-use set-up outside the count
        CALLGRIND_START_INSTRUMENTATION;
        for (const auto& path : paths) sum += decode_half(path);
        CALLGRIND_STOP_INSTRUMENTATION;
    } else {
        auto& host = placed(paths, what.toLatin1().constData());
        const auto document = tavrelle::host::ExportDocument::of(*host.document());
        tavrelle::host::prepare_export_picture(document.pictures[0], true, {});
        CALLGRIND_START_INSTRUMENTATION;
        for (const auto& job : document.pictures)
            sum += tavrelle::host::prepare_export_picture(job, true, {}).jpeg.size();
        CALLGRIND_STOP_INSTRUMENTATION;
    }
    std::printf("photos=%zu check=%lld\n", paths.size(), sum);
    return 0;
}

// ImageMagick's montage: a page of 5 × 4 photos filling frames of 397 × 762 pixels (300 ppi),
// each read at its frame's size (jpeg:size lets libjpeg reduce while decoding, the read modifier
// keeps one photo at a time within the policy's memory), one process per page, as many at once
// as there are cores. The page is a JPEG at quality 94: Debian's ImageMagick policy forbids
// writing PDF.
int montage_child(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const auto paths = photos();
    const int threads = QThread::idealThreadCount();
    QTemporaryDir out;
    QElapsedTimer clock;
    clock.start();
    std::atomic<int> failed{0};
    on_threads(PHOTOS / PER_PAGE, threads, [&](int page) {
        QStringList arguments{QStringLiteral("-limit"), QStringLiteral("thread"),
                              QStringLiteral("1"), QStringLiteral("-define"),
                              QStringLiteral("jpeg:size=2032x1524")};
        for (int i = page * PER_PAGE; i < (page + 1) * PER_PAGE; ++i)
            arguments << QString::fromStdString(paths[static_cast<std::size_t>(i)]) +
                             QStringLiteral("[1016x762^]");
        arguments << QStringLiteral("-gravity") << QStringLiteral("center")
                  << QStringLiteral("-extent") << QStringLiteral("397x762")
                  << QStringLiteral("-tile") << QStringLiteral("5x4") << QStringLiteral("-geometry")
                  << QStringLiteral("397x762+18+18") << QStringLiteral("-quality")
                  << QStringLiteral("94") << out.filePath(QStringLiteral("page_%1.jpg").arg(page));
        if (QProcess::execute(QStringLiteral("montage"), arguments) != 0) ++failed;
    });
    std::printf("seconds=%f cores=%d failed=%d\n", clock.nsecsElapsed() / 1e9, threads,
                failed.load());
    return 0;
}

// Size and PSNR of the embedded pictures of a fit mode for each encoder setting, against the
// picture before it is encoded (the encoder's own loss), for the photos of `paths`.
int curve_child(int argc, char** argv, const std::vector<std::string>& paths, const char* set,
                const char* fit) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    auto& host = placed(paths, fit);
    const auto document = tavrelle::host::ExportDocument::of(*host.document());
    std::vector<QImage> pictures;
    for (std::size_t i = 0; i < document.pictures.size(); ++i) {
        auto picture = tavrelle::host::prepare_export_picture(document.pictures[i], false, {});
        if (picture.kind == tavrelle::host::ExportPicture::Kind::image)
            pictures.push_back(std::move(picture.image));
    }
    struct Setting {
        const char* name;
        int quality;
        bool full_chroma;
        bool qt;
    };
    std::vector<Setting> settings{{"qt_420", 94, false, true}};
    for (int q : {80, 85, 88, 90, 92, 94, 96}) settings.push_back({"420", q, false, false});
    for (int q : {75, 80, 85, 86, 87, 88, 89, 90, 92}) settings.push_back({"444", q, true, false});
    for (const Setting& setting : settings) {
        double bytes = 0, db = 0;
        for (const QImage& picture : pictures) {
            QByteArray jpeg;
            if (setting.qt) {
                QBuffer buffer(&jpeg);
                buffer.open(QIODevice::WriteOnly);
                picture.save(&buffer, "jpeg", setting.quality);
            } else {
                jpeg =
                    tavrelle::host::encode_pdf_jpeg(picture, setting.quality, setting.full_chroma);
            }
            bytes += jpeg.size();
            db += psnr(QImage::fromData(jpeg, "jpeg"), picture);
        }
        const double n = std::max<std::size_t>(1, pictures.size());
        std::printf("%s %s %s q%d: %.1f KB a picture, %.2f dB\n", set, fit, setting.name,
                    setting.quality, bytes / n / 1024, db / n);
    }
    return 0;
}

std::map<std::string, double> run_case(const QStringList& arguments) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList{CHILD_FLAG} + arguments);
    child.waitForFinished(-1);
    std::map<std::string, double> figures;
    const QByteArray output = child.readAllStandardOutput();
    for (const QByteArray& field : output.trimmed().split(' ')) {
        const auto parts = field.split('=');
        if (parts.size() == 2) figures[parts[0].toStdString()] = parts[1].toDouble();
    }
    if (figures.empty()) std::fputs(output.constData(), stdout);
    return figures;
}

double floor_s = 0;

void floor_case(benchmark::State& state) {
    std::map<std::string, double> figures;
    for (auto _ : state) {
        figures = run_case({QStringLiteral("floor")});
        state.SetIterationTime(figures["seconds"]);
    }
    floor_s = figures["seconds"];
    state.counters["cores"] = figures["cores"];
    state.counters["peak_MB"] = figures["peak_kb"] / 1024;
}

void export_case(benchmark::State& state, const char* fit, bool quality) {
    std::map<std::string, double> figures;
    for (auto _ : state) {
        figures = run_case({QStringLiteral("export"), QString::fromLatin1(fit),
                            quality ? QStringLiteral("quality") : QString()});
        state.SetIterationTime(figures["seconds"]);
    }
    state.counters["cores"] = figures["cores"];
    state.counters["peak_MB"] = figures["peak_kb"] / 1024;
    state.counters["pdf_MB"] = figures["pdf_bytes"] / (1 << 20);
    if (quality) {
        state.counters["psnr_dB"] = figures["psnr_db"];
        state.counters["picture_KB"] = figures["picture_kb"];
    }
    if (floor_s > 0 && figures["seconds"] > 0)
        state.counters["x_floor"] = figures["seconds"] / floor_s;
}

void montage_case(benchmark::State& state) {
    std::map<std::string, double> figures;
    for (auto _ : state) {
        figures = run_case({QStringLiteral("montage")});
        state.SetIterationTime(figures["seconds"]);
    }
    state.counters["cores"] = figures["cores"];
    state.counters["failed_pages"] = figures["failed"];
    if (floor_s > 0 && figures["seconds"] > 0)
        state.counters["x_floor"] = figures["seconds"] / floor_s;
}

std::vector<std::string> real_photos() {
    std::vector<std::string> paths;
    const QString folder = qEnvironmentVariable("TAVRELLE_BENCH_REAL_PHOTOS");
    if (folder.isEmpty()) return paths;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files))
        paths.push_back(QDir(folder).filePath(name).toStdString());
    return paths;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && QString::fromLatin1(argv[1]) == CHILD_FLAG) {
        const QString what = QString::fromLatin1(argv[2]);
        if (what == QLatin1String("floor")) return floor_child(argc, argv);
        if (what == QLatin1String("montage")) return montage_child(argc, argv);
        if (what == QLatin1String("instructions") && argc >= 5)
            return instructions_child(argc, argv, QString::fromLatin1(argv[3]),
                                      QString::fromLatin1(argv[4]).toInt());
        if (what == QLatin1String("curve")) {
            const bool real = argc > 3 && QString::fromLatin1(argv[3]) == QLatin1String("real");
            std::vector<std::string> paths = real ? real_photos() : photos();
            if (!real) paths.resize(100);
            return curve_child(argc, argv, paths, real ? "real" : "synthetic",
                               argc > 4 ? argv[4] : "fill");
        }
        if (what == QLatin1String("export") && argc >= 4)
            return export_child(
                argc, argv, argv[3],
                argc > 4 && QString::fromLatin1(argv[4]) == QLatin1String("quality"));
        return 2;
    }
    QCoreApplication application(argc, argv);
    photos();  // made before any case is timed
    const auto timed = [](benchmark::internal::Benchmark* b) {
        b->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
    };
    // The floor first, then each export against it; the floor again last, for the drift of a
    // shared machine.
    timed(benchmark::RegisterBenchmark("export_floor/decode_floor", floor_case));
    for (const char* fit : FIT_MODES)
        timed(benchmark::RegisterBenchmark(
            (std::string("export_floor/export/") + fit).c_str(),
            [fit](benchmark::State& state) { export_case(state, fit, false); }));
    timed(benchmark::RegisterBenchmark("export_floor/decode_floor_again", floor_case));
    timed(benchmark::RegisterBenchmark("export_floor/montage", montage_case));
    for (const char* fit : FIT_MODES)
        timed(benchmark::RegisterBenchmark(
            (std::string("export_floor/quality/") + fit).c_str(),
            [fit](benchmark::State& state) { export_case(state, fit, true); }));
    // "fill" shrinks the photos about four times, "actual_size" draws their own pixels.
    benchmark::RegisterBenchmark("export_floor/encoder_curve", [](benchmark::State& state) {
        for (auto _ : state)
            for (const char* fit : {"fill", "actual_size"})
                for (const char* set : {"synthetic", "real"})
                    if (set[0] == 's' || !real_photos().empty())
                        QProcess::execute(QCoreApplication::applicationFilePath(),
                                          {CHILD_FLAG, QStringLiteral("curve"),
                                           QString::fromLatin1(set), QString::fromLatin1(fit)});
    })->Iterations(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
