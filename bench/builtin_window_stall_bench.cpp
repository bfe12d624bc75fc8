// The document window's thread while it shows pages of large pictures: the longest time any one
// event kept it busy (a paint, a page turn, the arrival of a picture), and the page turn and the
// close themselves. Budget: no stall above 16 ms (one frame). Beside it, in the same run, the
// single-thread path: the first paint of the same page by a renderer that decodes as it draws,
// which is what the window thread waited for before decoding moved to worker threads.
//
// The same window thread while it exports the document as PDF: the longest it went without
// turning its event loop (a 1 ms timer's longest gap) from the export's start to its end, and its
// longest event, for a
// page with a JPEG of 30000 × 20000 pixels, one with the PNG below, and an export of 28,000
// pictures cancelled at its 20th page. Beside each, in the same run, the way the window used to
// export: on the window thread itself, events delivered only from the progress callback once the
// progress dialog is up (after half a second).
//
// The pictures are made by this program on its first run and kept under the build tree: ten
// 24-megapixel JPEGs (6000 × 4000), one PNG of 20000 × 20000 pixels (written row by row
// with zlib, as no picture of that size is held in memory to write it) and one grey JPEG of
// 30000 × 20000.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "automation/builtin/builtin_application.h"
#include "automation/builtin/page_renderer.h"
#include "automation/builtin/pdf_export.h"
#include "automation/builtin/ui/document_window.h"
#include "big_png.h"
#include "imaging/decode_service.h"
#include "imaging/image_probe.h"

namespace tavrelle::host {
namespace {

constexpr int LARGE_JPEGS = 10;
constexpr int HUGE_PNG_SIDE = 20000;

QString data_folder() {
    return QStringLiteral(TAVRELLE_BENCH_DATA_DIR "/window-stall");
}

// Times every event the window thread delivers from its event loop, outermost calls only.
class TimingApplication : public QApplication {
  public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_++ > 0 || QThread::currentThread() != thread()) {
            const bool result = QApplication::notify(receiver, event);
            --depth_;
            return result;
        }
        QElapsedTimer clock;
        clock.start();
        const bool result = QApplication::notify(receiver, event);
        longest_ns_ = std::max(longest_ns_, clock.nsecsElapsed());
        --depth_;
        return result;
    }

    void reset() { longest_ns_ = 0; }
    double longest_ms() const { return longest_ns_ / 1e6; }

  private:
    int depth_ = 0;
    qint64 longest_ns_ = 0;
};

TimingApplication& app() {
    return *static_cast<TimingApplication*>(QCoreApplication::instance());
}

std::vector<std::string> large_jpegs() {
    const QDir folder(data_folder());
    std::vector<std::string> paths;
    for (int i = 0; i < LARGE_JPEGS; ++i)
        paths.push_back(folder.filePath(QStringLiteral("large_%1.jpg").arg(i)).toStdString());
    if (QFile::exists(folder.filePath(QStringLiteral("jpegs-complete")))) return paths;
    QDir().mkpath(folder.path());
    QThreadPool pool;
    for (int i = 0; i < LARGE_JPEGS; ++i) {
        pool.start(QRunnable::create([i, path = QString::fromStdString(paths[i])] {
            QImage photo(6000, 4000, QImage::Format_RGB32);
            QPainter painter(&photo);
            QLinearGradient gradient(0, 0, 6000, 4000);
            gradient.setColorAt(0, QColor::fromHsv(i * 36, 180, 230));
            gradient.setColorAt(1, QColor::fromHsv(i * 36 + 120, 200, 80));
            painter.fillRect(photo.rect(), gradient);
            painter.end();
            QRandomGenerator random(static_cast<quint32>(i));
            for (int y = 0; y < photo.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
                for (int x = 0; x < photo.width(); ++x) {
                    const int grain = static_cast<int>(random.bounded(25u)) - 12;
                    line[x] = qRgb(std::clamp(qRed(line[x]) + grain, 0, 255),
                                   std::clamp(qGreen(line[x]) + grain, 0, 255),
                                   std::clamp(qBlue(line[x]) + grain, 0, 255));
                }
            }
            photo.save(path, "jpeg", 90);
        }));
    }
    pool.waitForDone();
    QFile(folder.filePath(QStringLiteral("jpegs-complete"))).open(QIODevice::WriteOnly);
    return paths;
}

// An RGB PNG of HUGE_PNG_SIDE², a gradient with a fine pattern, deflated row by row.
std::string huge_png() {
    const QString path = QDir(data_folder()).filePath(QStringLiteral("huge.png"));
    const QString done = QDir(data_folder()).filePath(QStringLiteral("png-complete"));
    if (QFile::exists(done)) return path.toStdString();
    std::fprintf(stderr, "writing %s\n", qPrintable(path));
    QDir().mkpath(data_folder());
    const bool written = testing::write_rgb_png_by_rows(
        path, HUGE_PNG_SIDE, HUGE_PNG_SIDE, [](int y, unsigned char* pixel) {
            for (int x = 0; x < HUGE_PNG_SIDE; ++x, pixel += 3) {
                pixel[0] = static_cast<unsigned char>(x * 255 / HUGE_PNG_SIDE);
                pixel[1] = static_cast<unsigned char>(y * 255 / HUGE_PNG_SIDE);
                pixel[2] = static_cast<unsigned char>(((x / 7) ^ (y / 5)) & 0xff);
            }
        });
    if (written) QFile(done).open(QIODevice::WriteOnly);
    return path.toStdString();
}

// A page of `paths` in a grid of two columns, each filled into its frame.
void fill_page(BuiltinDocument& document, BuiltinPage& page,
               const std::vector<std::string>& paths) {
    const int columns = paths.size() > 1 ? 2 : 1;
    const int rows = static_cast<int>((paths.size() + columns - 1) / columns);
    const double margin = 10, gap = 3;
    const double width = (document.width_mm() - 2 * margin - (columns - 1) * gap) / columns;
    const double height = (document.height_mm() - 2 * margin - (rows - 1) * gap) / rows;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const double left = margin + static_cast<double>(i % columns) * (width + gap);
        const double top = margin + static_cast<double>(i / columns) * (height + gap);
        auto frame = page.add_frame();
        frame->set_bounds_mm({left, top, left + width, top + height});
        frame->place(paths[i]);
        frame->fit(FitOption::fill_proportionally);
    }
}

// Delivers events until the window's decodes are done and their pictures drawn.
void pump_until_drawn(DocumentWindow& window) {
    imaging::DecodeQueue& loader = *window.page_view()->renderer().decodes();
    do {
        QCoreApplication::processEvents();
        QThread::usleep(200);
    } while (!loader.idle());
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Page 1 blank; page 2 holds `pictures`. The window turns to page 2 and back again while the
// pictures arrive, then is closed and deleted.
void window_thread(benchmark::State& state, const std::vector<std::string>& pictures) {
    double longest_event = 0, longest_turn = 0, close_ms = 0, delete_ms = 0, first_paint = 0;
    for (auto _ : state) {
        BuiltinApplication application;
        application.document()->add_page();
        fill_page(*application.document(), *application.document()->pages()[1], pictures);
        auto* window = new DocumentWindow(application, make_qt_document_dialogs());
        window->resize(520, 700);
        window->show();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();

        // The single-thread path: the same page drawn by a renderer that decodes as it draws.
        {
            QImage target(window->page_view()->size(), QImage::Format_RGB32);
            PageRenderer decoding_renderer;
            QElapsedTimer clock;
            clock.start();
            QPainter painter(&target);
            decoding_renderer.render(painter, *application.document(),
                                     *application.document()->pages()[1],
                                     window->page_view()->page_rect());
            first_paint = clock.nsecsElapsed() / 1e6;
        }

        // The decode service's workers have decoded before, as they have in a session (the
        // preview's thumbnails) and as the window's workers had here when they were Qt's shared
        // pool, which the path above had just used: a cold worker's first decode (its thread
        // made, its memory first touched) slows the window thread beside it. Nothing is kept.
        for (const std::string& path : pictures)
            imaging::decode_service().start(
                imaging::DecodePriority::on_screen, [path](std::stop_token stop) {
                    imaging::load_scaled_image(path, imaging::probe_image(path).kind, 256, stop);
                });
        imaging::decode_service().wait_until_done();

        app().reset();
        QElapsedTimer clock;
        const auto turn = [&](int step) {
            clock.start();
            step > 0 ? window->next_page() : window->previous_page();
            longest_turn = std::max(longest_turn, clock.nsecsElapsed() / 1e6);
            QCoreApplication::processEvents();  // the turn's refresh and paint
        };
        // To the page, away and back while its pictures are still arriving; once they are all
        // there, away and back again.
        for (const int step : {+1, -1, +1}) turn(step);
        pump_until_drawn(*window);
        for (const int step : {-1, +1}) turn(step);
        pump_until_drawn(*window);
        longest_event = app().longest_ms();

        // Closing and deleting the window while it decodes.
        window->page_view()->renderer().clear_cache();
        window->page_view()->repaint();
        clock.start();
        window->close();
        close_ms = clock.nsecsElapsed() / 1e6;
        clock.start();
        delete window;
        delete_ms = clock.nsecsElapsed() / 1e6;
        imaging::decode_service().wait_until_done();
    }
    state.counters["longest_event_ms"] = longest_event;
    state.counters["page_turn_ms"] = longest_turn;
    state.counters["close_ms"] = close_ms;
    state.counters["delete_ms"] = delete_ms;
    state.counters["single_thread_first_paint_ms"] = first_paint;
    if (longest_event > 0) state.counters["x_single_thread"] = first_paint / longest_event;
}

void BM_PageOf24MegapixelJpegs(benchmark::State& state) {
    window_thread(state, large_jpegs());
}
BENCHMARK(BM_PageOf24MegapixelJpegs)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Png20000x20000(benchmark::State& state) {
    window_thread(state, {huge_png()});
}
BENCHMARK(BM_Png20000x20000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A grey JPEG of 30000 × 20000 (600 MB while it is written, once).
std::string huge_jpeg() {
    const QString path = QDir(data_folder()).filePath(QStringLiteral("huge.jpg"));
    const QString done = QDir(data_folder()).filePath(QStringLiteral("jpeg-complete"));
    if (QFile::exists(done)) return path.toStdString();
    std::fprintf(stderr, "writing %s\n", qPrintable(path));
    QDir().mkpath(data_folder());
    {
        QImage picture(30000, 20000, QImage::Format_Grayscale8);
        for (int y = 0; y < picture.height(); ++y) {
            uchar* line = picture.scanLine(y);
            for (int x = 0; x < picture.width(); ++x)
                line[x] = static_cast<uchar>((x / 11 + y / 7) & 0xff);
        }
        picture.save(path, "jpeg", 85);
    }
    QFile(done).open(QIODevice::WriteOnly);
    return path.toStdString();
}

// The window thread's longest gap between turns of its event loop while it lives.
class Heartbeat {
  public:
    Heartbeat() {
        clock_.start();
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { beat(); });
        timer_.start(1);
    }
    double longest_ms() {
        beat();
        return longest_ns_ / 1e6;
    }

  private:
    void beat() {
        const qint64 now = clock_.nsecsElapsed();
        longest_ns_ = std::max(longest_ns_, now - last_ns_);
        last_ns_ = now;
    }
    QElapsedTimer clock_;
    QTimer timer_;
    qint64 last_ns_ = 0;
    qint64 longest_ns_ = 0;
};

// Stops the export as its progress dialog's キャンセル does, from the window thread.
void press_cancel(wait::WindowWork& work) {
    QMetaObject::invokeMethod(qApp, [&work] { work.stop(); });
}

// One export of `document`, cancelled at page `cancel_at` (never with -1), as the window does it
// now (off its thread, with its progress dialog) or as it did (on its thread).
void export_stall(benchmark::State& state, const BuiltinDocument& document, int cancel_at) {
    const bool on_window_thread = state.range(0) == 1;
    double stall = 0, total = 0, longest_event = 0;
    for (auto _ : state) {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("out.pdf"));
        QElapsedTimer clock;
        clock.start();
        Heartbeat heartbeat;
        app().reset();
        if (on_window_thread) {
            // The window's old progress: events only once the dialog is up.
            export_pdf(document, path, [&](int page, int) {
                if (clock.elapsed() >= 500) QCoreApplication::processEvents();
                return page != cancel_at;
            });
        } else {
            const auto dialogs = make_qt_document_dialogs();
            const ExportDocument copy = ExportDocument::of(document);
            bool pressed = false;
            wait::WindowWork work;
            const wait::WindowWork::Hold held = work.hold(wait::Work::export_pdf);
            dialogs->run_export(nullptr, static_cast<int>(copy.pages.size()),
                                [&](const ExportProgress& progress) {
                                    return export_pdf(copy, path, [&](int page, int count) {
                                        if (page == cancel_at && !pressed) {
                                            pressed = true;
                                            press_cancel(work);
                                        }
                                        return progress(page, count);
                                    });
                                },
                                {std::chrono::milliseconds(500), work});
        }
        stall = heartbeat.longest_ms();
        longest_event = app().longest_ms();
        total = clock.nsecsElapsed() / 1e6;
    }
    // The gap also holds the time the window thread waited for a core: on a busy machine it can
    // exceed the work of the longest event.
    state.counters["window_stall_ms"] = stall;
    state.counters["longest_event_ms"] = longest_event;
    state.counters["export_ms"] = total;
}

// One page with `count` frames of the picture, each filled.
void BM_ExportStartWithHugePicture(benchmark::State& state, const std::string& picture, int count) {
    BuiltinApplication application;
    fill_page(*application.document(), *application.document()->pages()[0],
              std::vector<std::string>(static_cast<std::size_t>(count), picture));
    export_stall(state, *application.document(), -1);
}
// Four frames of about 20 cm: at 300 ppi the JPEG is read at an eighth of its size.
BENCHMARK_CAPTURE(BM_ExportStartWithHugePicture, jpeg_30000x20000, huge_jpeg(), 4)
    ->ArgName("on_window_thread")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExportStartWithHugePicture, png_20000x20000, huge_png(), 1)
    ->ArgName("on_window_thread")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// 28,000 small pictures, ten to a page, cancelled on page 20.
void BM_ExportCancelOf28000Pictures(benchmark::State& state) {
    const QString small = QDir(data_folder()).filePath(QStringLiteral("small.jpg"));
    if (!QFile::exists(small)) {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor(40, 120, 200));
        picture.save(small, "jpeg", 90);
    }
    BuiltinApplication application;
    BuiltinDocument& document = *application.document();
    const std::vector<std::string> ten(10, small.toStdString());
    for (int page = 0; page < 2800; ++page) {
        if (page > 0) document.add_page();
        fill_page(document, *document.pages()[static_cast<std::size_t>(page)], ten);
    }
    export_stall(state, document, 20);
}
BENCHMARK(BM_ExportCancelOf28000Pictures)
    ->ArgName("on_window_thread")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrelle::host

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    tavrelle::host::TimingApplication application(argc, argv);
    tavrelle::host::large_jpegs();
    tavrelle::host::huge_png();
    tavrelle::host::huge_jpeg();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
