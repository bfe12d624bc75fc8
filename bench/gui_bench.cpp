// The window's costs per user action, offscreen: one keystroke in an observed field (list rebuild
// and preview redraw), without and with the slots' pictures, and one folder choice.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/app_ui.h"
#include "gui/preview_picture.h"
#include "gui/preview_thumbnails.h"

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

// The slots' pictures during a keystroke: off; on with every picture ready (decoded before); on
// with every picture asked for again (the files forgotten before each keystroke, so that each slot
// queues a request; the pool's work is done between keystrokes, outside the figure).
enum Pictures { pictures_off = 0, pictures_ready = 1, pictures_asked = 2 };

// JPEGs of 600 x 400 for the first `count` images, so that every slot shown has a real file.
struct PictureFolder {
    QTemporaryDir dir;
    std::vector<std::string> paths;
    explicit PictureFolder(int count) {
        QImage image(600, 400, QImage::Format_RGB32);
        for (int i = 0; i < count; ++i) {
            image.fill(QColor::fromHsv(i * 37 % 360, 160, 200));
            QPainter(&image).fillRect(QRect(100, 100, 200, 150), Qt::black);
            const QString path = dir.filePath(QStringLiteral("IMG_%1.jpg").arg(i));
            image.save(path, "JPEG", 85);
            paths.push_back(path.toStdString());
        }
    }
};

// Arguments: images, rows, frames per row, Pictures, the gap in tenths of a millimetre (the
// keystroke adds 0.5 mm to it and takes it off again); with_events also counts the event loop's
// layout and painting of what the keystroke changed; with_captions puts the file name under every
// picture. The counter "shown" is the number of slots
// that show a picture after the last keystroke (slots under 2 px get none).
void keystroke(benchmark::State& state, bool with_events, bool with_captions = false) {
    const int slot_count = static_cast<int>(state.range(1) * state.range(2));
    const auto pictures = static_cast<Pictures>(state.range(3));
    const QString gaps[] = {QString::number(state.range(4) / 10.0, 'f', 1),
                            QString::number(state.range(4) / 10.0 + 0.5, 'f', 1)};
    std::optional<PictureFolder> folder;
    if (pictures != pictures_off) folder.emplace(slot_count);
    Window window;
    if (with_captions) window.app.caption_mode.set(QStringLiteral("file_name"));
    for (int i = 0; i < state.range(0); ++i) {
        window.app.image_files.push_back(
            folder && i < slot_count ? folder->paths[static_cast<std::size_t>(i)]
                                     : "/photos/shoot/IMG_" + std::to_string(100000 + i) + ".jpg");
    }
    window.app.row_config_str.set(
        rows_of(static_cast<int>(state.range(1)), static_cast<int>(state.range(2))));
    PreviewThumbnails& thumbnails = window.app.preview_thumbnails();
    if (pictures != pictures_off) {
        window.app.show_images.set(QStringLiteral("1"));
        // Both gap values' slots have their copies (their sizes may fall in different buckets).
        for (const QString& gap : {gaps[1], gaps[0]}) {
            window.app.padding_mm.set(gap);
            thumbnails.wait_for_pool();
        }
    } else {
        window.app.padding_mm.set(gaps[0]);
    }
    QCoreApplication::processEvents();
    bool odd = false;
    for (auto _ : state) {
        window.app.padding_mm.set(gaps[odd ? 0 : 1]);
        odd = !odd;
        if (with_events) {
            QCoreApplication::processEvents();
        } else {
            between_actions(state);
        }
        if (pictures == pictures_asked) {
            state.PauseTiming();
            thumbnails.wait_for_pool();
            thumbnails.forget_files();
            state.ResumeTiming();
        }
    }
    thumbnails.wait_for_pool();
    int shown = 0;
    for (QGraphicsItem* item : window.app.preview_canvas->scene()->items())
        if (item->type() == PreviewPicture::Type) ++shown;
    state.counters["slots"] = slot_count;
    state.counters["pictures"] = state.range(3);
    state.counters["shown"] = shown;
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

// 10,000 images under 100 slots (10 rows of 10) and under 1,000 slots (25 rows of 40), gap 3 mm,
// each without pictures, with them ready and with them asked for; and the 1,000 slots with a gap
// of 0.5 mm, which leaves them wide enough for pictures.
void keystroke_cases(benchmark::internal::Benchmark* benchmark) {
    for (const std::int64_t pictures : {pictures_off, pictures_ready, pictures_asked}) {
        benchmark->Args({10000, 10, 10, pictures, 30});
        benchmark->Args({10000, 25, 40, pictures, 30});
        benchmark->Args({10000, 25, 40, pictures, 5});
    }
    benchmark->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Keystroke)->Apply(keystroke_cases);
BENCHMARK(BM_KeystrokeAndRepaint)->Apply(keystroke_cases);
// Captions on, without pictures.
BENCHMARK(BM_KeystrokeWithCaptions)
    ->Args({10000, 10, 10, pictures_off, 30})
    ->Args({10000, 25, 40, pictures_off, 30})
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
