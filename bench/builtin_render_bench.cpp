// The document window's costs: repainting a page of 100 placed pictures (budget 50 ms), and the
// memory that exporting 100 pages with 1,000 pictures takes (budget 500 MB peak resident size).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "automation/builtin/builtin_application.h"
#include "automation/builtin/page_renderer.h"
#include "automation/builtin/pdf_export.h"
#include "automation/builtin/ui/document_window.h"
#include "imaging/image_probe.h"

namespace tavrelle::host {
namespace {

// Pictures written once for the whole program into a folder of their own.
struct PictureSet {
    QTemporaryDir folder;
    std::vector<std::string> paths;

    PictureSet(int count, QSize size, const char* format) {
        for (int i = 0; i < count; ++i) {
            QImage image(size, QImage::Format_RGB32);
            QPainter painter(&image);
            QLinearGradient gradient(0, 0, size.width(), size.height());
            gradient.setColorAt(0, QColor::fromHsv((i * 37) % 360, 180, 230));
            gradient.setColorAt(1, QColor::fromHsv((i * 37 + 120) % 360, 200, 90));
            painter.fillRect(image.rect(), gradient);
            painter.setBrush(Qt::white);
            painter.drawEllipse(
                QPointF(size.width() * (0.25 + (i % 8) * 0.05), size.height() / 2.0),
                size.width() / 8.0, size.height() / 8.0);
            painter.end();
            const QString path = folder.filePath(
                QStringLiteral("photo_%1.%2").arg(i).arg(QString::fromLatin1(format)));
            image.save(path, format, 85);
            paths.push_back(path.toStdString());
        }
    }
};

// 200 photo-sized JPEGs (1600 × 1200, 7.7 MB decoded each).
const PictureSet& photos() {
    static const PictureSet set(200, QSize(1600, 1200), "jpg");
    return set;
}

// A few 24-megapixel PNGs, which Qt decodes whole (96 MB each) before scaling them down.
const PictureSet& large_pngs() {
    static const PictureSet set(5, QSize(6000, 4000), "png");
    return set;
}

// Fills `page` with a rows × columns grid of frames, each with a picture filled into it.
void fill_page(BuiltinDocument& document, BuiltinPage& page, int rows, int columns, int& next,
               const PictureSet& pictures = photos()) {
    const double margin = 10, gap = 2;
    const double width = (document.width_mm() - 2 * margin - (columns - 1) * gap) / columns;
    const double height = (document.height_mm() - 2 * margin - (rows - 1) * gap) / rows;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            auto frame = page.add_frame();
            const double left = margin + c * (width + gap), top = margin + r * (height + gap);
            frame->set_bounds_mm({left, top, left + width, top + height});
            frame->place(pictures.paths[static_cast<std::size_t>(next++) % pictures.paths.size()]);
            frame->fit(FitOption::fill_proportionally);
            frame->fit(FitOption::center_content);
        }
    }
}

long peak_resident_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;  // kilobytes on Linux
}

// An A4 document of `pages` pages with ten filled frames each, exported once; the counters tell the
// peak resident size of the whole program after the export and the file's size.
void export_pages(benchmark::State& state, int pages, const PictureSet& pictures) {
    auto document = BuiltinDocument::create(210, 297, nullptr);
    int next = 0;
    for (int p = 0; p < pages; ++p) {
        if (p > 0) document->add_page();
        fill_page(*document, *document->pages()[static_cast<std::size_t>(p)], 5, 2, next, pictures);
    }
    state.counters["peak_RSS_MB_before"] = static_cast<double>(peak_resident_mb());
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("export.pdf"));
    for (auto _ : state) export_pdf(*document, path);
    state.counters["peak_RSS_MB"] = static_cast<double>(peak_resident_mb());
    state.counters["pdf_MB"] = static_cast<double>(QFileInfo(path).size()) / (1 << 20);
}

// 100 pages, 1,000 pictures: the figure against the 500 MB budget, so it is registered first.
void BM_Export100Pages1000Pictures(benchmark::State& state) {
    export_pages(state, 100, photos());
}
BENCHMARK(BM_Export100Pages1000Pictures)->Unit(benchmark::kSecond)->Iterations(1);

// 24-megapixel PNGs: one whole decoded picture at a time is what the peak may add.
void BM_Export3PagesOfLargePngs(benchmark::State& state) {
    export_pages(state, 3, large_pngs());
}
BENCHMARK(BM_Export3PagesOfLargePngs)->Unit(benchmark::kSecond)->Iterations(1);

// A repaint of the window's page view with 100 frames, the pictures' copies already decoded (the
// state after the first paint: every later repaint is like this one).
void BM_RepaintWindow100Frames(benchmark::State& state) {
    BuiltinApplication application;
    int next = 0;
    fill_page(*application.document(), *application.document()->pages()[0], 10, 10, next);
    DocumentWindow window(application, make_qt_document_dialogs());
    window.resize(520, 700);
    window.show();
    QApplication::processEvents();
    QPixmap target(window.page_view()->size());
    window.page_view()->render(&target);  // the first paint decodes
    for (auto _ : state) {
        window.page_view()->render(&target);
        benchmark::DoNotOptimize(target);
    }
    state.counters["cache_MB"] =
        static_cast<double>(window.page_view()->renderer().cache().bytes()) / (1 << 20);
}
BENCHMARK(BM_RepaintWindow100Frames)->Unit(benchmark::kMillisecond);

// The first paint of such a page: every picture decoded at the size the screen needs.
void BM_FirstPaint100Frames(benchmark::State& state) {
    auto document = BuiltinDocument::create(210, 297, nullptr);
    int next = 0;
    fill_page(*document, *document->pages()[0], 10, 10, next);
    QImage target(500, 707, QImage::Format_RGB32);
    for (auto _ : state) {
        PageRenderer renderer;
        QPainter painter(&target);
        renderer.render(painter, *document, *document->pages()[0], QRectF(target.rect()));
    }
}
BENCHMARK(BM_FirstPaint100Frames)->Unit(benchmark::kMillisecond);

// One of the photos read at a longest side of state.range(0) pixels, as the export (1110: a
// 94 mm frame at 300 ppi) and the window's cache (powers of two) ask for it.
void BM_ScaledJpegRead(benchmark::State& state) {
    const std::string& path = photos().paths.front();
    const int side = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(imaging::load_scaled_image(path, GraphicKind::raster, side));
}
BENCHMARK(BM_ScaledJpegRead)
    ->Arg(1110)
    ->Arg(1024)
    ->Arg(600)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond);

// The same reads left to Qt's JPEG reader at the final size, for comparison: it decodes at n/8 of
// the size and resamples, which the sizes other than 1/2, 1/4 and 1/8 make slow.
void BM_QtScaledJpegRead(benchmark::State& state) {
    const QString path = QString::fromStdString(photos().paths.front());
    const int side = static_cast<int>(state.range(0));
    for (auto _ : state) {
        QImageReader reader(path);
        reader.setScaledSize(reader.size().scaled(side, side, Qt::KeepAspectRatio));
        benchmark::DoNotOptimize(reader.read());
    }
}
BENCHMARK(BM_QtScaledJpegRead)
    ->Arg(1110)
    ->Arg(1024)
    ->Arg(600)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrelle::host

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
