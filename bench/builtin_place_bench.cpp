// Placing 1,000 images with the tool's own placement code on the built-in document: frames,
// bounds, Place (natural size from the file's header, no full decode) and the fit script run in
// the JavaScript engine. Budget: at most 5 ms per image.
//
// The content-aware fit analyses each file once (imaging/file_detail.h). Its cases place 1,000
// distinct paths (hard links to four photos), with the remembered results forgotten before every
// run, so every image is analysed: "jpg" photos carry an Exif thumbnail as camera files do,
// "jpg_plain" ones none. The "_again" case places the same folder a second time.

#include <benchmark/benchmark.h>

#include <Magick++.h>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../tests/imaging/exif_jpeg.h"
#include "automation/builtin/builtin_application.h"
#include "automation/indesign_connector.h"
#include "core/constants.h"
#include "core/layout_calculator.h"
#include "imaging/file_detail.h"

namespace {

constexpr int IMAGES_PER_RUN = 1000;

// Photo-sized sample files, made once per process; Place must not decode their pixels.
class Samples {
  public:
    static Samples& get() {
        static Samples samples;
        return samples;
    }
    const std::vector<std::string>& files(const std::string& format) { return files_[format]; }

  private:
    Samples() {
        QImage photo(4000, 3000, QImage::Format_RGB32);
        QPainter painter(&photo);
        QLinearGradient gradient(0, 0, 4000, 3000);
        gradient.setColorAt(0, Qt::darkBlue);
        gradient.setColorAt(1, Qt::yellow);
        painter.fillRect(photo.rect(), gradient);
        painter.end();
        photo.setDotsPerMeterX(11811);  // 300 ppi
        photo.setDotsPerMeterY(11811);
        for (const char* format : {"png", "tif"}) {
            for (int i = 0; i < 4; ++i) {
                const QString path = dir_.filePath(
                    QStringLiteral("photo%1.%2").arg(i).arg(QString::fromLatin1(format)));
                photo.save(path);
                files_[format].push_back(path.toStdString());
            }
        }
        // A camera's JPEG: quality 90, an Exif thumbnail of 160 × 120.
        const QByteArray plain = tavrelle::test::jpeg_bytes(photo);
        const QByteArray thumbnail = tavrelle::test::jpeg_bytes(
            photo.scaled(160, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        add_links("jpg", tavrelle::test::with_exif(plain, tavrelle::test::exif_tiff(thumbnail)));
        add_links("jpg_plain", plain);
        for (int i = 0; i < 4; ++i) {
            const QString path = dir_.filePath(QStringLiteral("page%1.pdf").arg(i));
            QPdfWriter writer(path);
            writer.setPageSize(QPageSize(QPageSize::A4));
            QPainter pdf(&writer);
            pdf.fillRect(QRect(0, 0, 2000, 2000), Qt::darkGreen);
            files_["pdf"].push_back(path.toStdString());
        }
        Magick::InitializeMagick(nullptr);
        for (int i = 0; i < 4; ++i) {
            const std::string path =
                dir_.filePath(QStringLiteral("art%1.psd").arg(i)).toStdString();
            Magick::Image psd(Magick::Geometry(3000, 2000), Magick::Color("orange"));
            psd.write("psd:" + path);
            files_["psd"].push_back(path);
        }
    }

    // Four files of `bytes` and IMAGES_PER_RUN distinct names for them, so that one run places
    // no path twice.
    void add_links(const std::string& format, const QByteArray& bytes) {
        std::vector<std::filesystem::path> originals;
        for (int i = 0; i < 4; ++i) {
            const QString path = dir_.filePath(
                QStringLiteral("%1_%2.jpg").arg(QString::fromStdString(format)).arg(i));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly)) file.write(bytes);
            originals.emplace_back(path.toStdString());
        }
        for (int i = 0; i < IMAGES_PER_RUN; ++i) {
            const std::filesystem::path link =
                dir_.filePath(
                        QStringLiteral("%1_link%2.jpg").arg(QString::fromStdString(format)).arg(i))
                    .toStdString();
            std::error_code error;
            std::filesystem::create_hard_link(originals[i % originals.size()], link, error);
            if (error) std::filesystem::copy_file(originals[i % originals.size()], link);
            files_[format].push_back(link.string());
        }
    }

    QTemporaryDir dir_;
    std::map<std::string, std::vector<std::string>> files_;
};

void place_thousand(benchmark::State& state, const std::string& format, const std::string& fit_mode,
                    bool again) {
    auto& application = tavrelle::host::builtin_application();
    const auto& files = Samples::get().files(format);
    std::vector<std::string> images;
    for (int i = 0; i < IMAGES_PER_RUN; ++i) images.push_back(files[i % files.size()]);
    const auto grid =
        tavrelle::calculate_grid_layout(210, 297, {15, 15, 15, 15}, 5, "5, 2", "auto", "");
    if (again) tavrelle::place_images_on_grid(&application, images, grid, fit_mode);
    for (auto _ : state) {
        if (!again) tavrelle::imaging::forget_file_details();
        application.new_document(210, 297);
        tavrelle::place_images_on_grid(&application, images, grid, fit_mode);
        benchmark::DoNotOptimize(application.document()->pages().size());
    }
    state.SetItemsProcessed(state.iterations() * IMAGES_PER_RUN);
    // Seconds per image (shown with an SI prefix: "95u" is 95 µs).
    state.counters["per_image"] =
        benchmark::Counter(IMAGES_PER_RUN, benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}

// One DoScript of the default fit on a placed frame: the engine's share of a placement.
void run_fill_script(benchmark::State& state) {
    auto& application = tavrelle::host::builtin_application();
    application.new_document(210, 297);
    auto frame = application.document()->pages()[0]->add_frame();
    frame->set_bounds_mm({20, 10, 80, 50});
    frame->place(Samples::get().files("jpg").front());
    const std::string script =
        std::string(tavrelle::FIT_SCRIPT_PREFIX) + tavrelle::get_fit_command("fill");
    for (auto _ : state) application.do_script(script, tavrelle::ID_JAVASCRIPT, {frame});
}
BENCHMARK(run_fill_script);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    // The default fit for each format, and the two other kinds of script on JPEG; the
    // content-aware stand-in analyses a small copy of each placed file once.
    struct Case {
        const char* format;
        const char* fit_mode;
        bool again = false;
    };
    const Case cases[] = {
        {"jpg", "fill"},
        {"png", "fill"},
        {"tif", "fill"},
        {"pdf", "fill"},
        {"psd", "fill"},
        {"jpg", "actual_size"},
        {"jpg", "content_aware"},
        {"jpg_plain", "content_aware"},
        {"jpg_plain", "content_aware", true},
    };
    for (const Case& c : cases) {
        const std::string name = std::string("place_thousand/") + c.format + "_" + c.fit_mode +
                                 (c.again ? "_again" : "");
        benchmark::RegisterBenchmark(name.c_str(), [c](benchmark::State& state) {
            place_thousand(state, c.format, c.fit_mode, c.again);
        })->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
