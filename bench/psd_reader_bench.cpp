// A 256-pixel thumbnail of a 3300 × 5100 CMYK Photoshop document (US letter at 300 ppi with
// noise, RLE, written by ImageMagick), through our composite reader, which unpacks only the rows
// the copy needs, beside ImageMagick decoding the whole composite and scaling it (the reader it
// replaced). Target: under 0.5 s; the ratio of the two is the figure to compare across machines.
// The document is made once and kept in the bench data folder.

#include <benchmark/benchmark.h>

#include <Magick++.h>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>

#include <string>

#include "imaging/image_probe.h"

namespace {

constexpr int THUMBNAIL_SIDE = 256;

const std::string& document() {
    static const std::string path = [] {
        QDir().mkpath(QStringLiteral(TAVRELLE_BENCH_DATA_DIR));
        const std::string file = TAVRELLE_BENCH_DATA_DIR "/letter-cmyk-3300x5100.psd";
        if (!QFileInfo::exists(QString::fromStdString(file))) {
            Magick::InitializeMagick(nullptr);
            Magick::Image image;
            image.size(Magick::Geometry(3300, 5100));
            image.read("plasma:fractal");
            image.colorSpace(MagickCore::CMYKColorspace);
            image.depth(8);
            image.compressType(MagickCore::RLECompression);
            image.write("psd:" + file);
        }
        return file;
    }();
    return path;
}

void BM_PsdThumbnail(benchmark::State& state) {
    const std::string& path = document();
    for (auto _ : state) {
        const QImage image =
            tavrelle::imaging::load_scaled_image(path, tavrelle::imaging::ImageKind::psd,
                                                 THUMBNAIL_SIDE);
        if (image.isNull()) state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PsdThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PsdThumbnailMagickBaseline(benchmark::State& state) {
    const std::string& path = document();
    for (auto _ : state) {
        Magick::Image image;
        image.subImage(0);
        image.subRange(1);
        image.read("psd:" + path);
        image.resize(Magick::Geometry(THUMBNAIL_SIDE, THUMBNAIL_SIDE));
        benchmark::DoNotOptimize(image.columns());
    }
}
BENCHMARK(BM_PsdThumbnailMagickBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
