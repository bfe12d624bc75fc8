#include "automation/builtin/pdf_export.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "automation/builtin/builtin_text_frame.h"
#include "automation/builtin/export_pictures.h"
#include "automation/builtin/page_renderer.h"
#include "automation/builtin/pdf_image_splicer.h"

namespace tavrelle::host {

namespace {

// Device units of the writer: fine enough that frame edges land within 0.04 mm.
constexpr int WRITER_DPI = 720;
constexpr double DOTS_PER_MM = WRITER_DPI / MM_PER_INCH;

QRectF to_dots(const RectMm& rect) {
    return QRectF(rect.left * DOTS_PER_MM, rect.top * DOTS_PER_MM, rect.width() * DOTS_PER_MM,
                  rect.height() * DOTS_PER_MM);
}

// Draws the part of the graphic that shows through the frame. With a splicer, a picture that
// arrives encoded is drawn as the splicer's stand-in, whose image data it then replaces.
void draw_picture(QPainter& painter, const Graphic& graphic, const RectMm& frame,
                  ExportPicture& picture, PdfImageSplicer* splicer) {
    painter.save();
    painter.setClipRect(to_dots(graphic.rect_mm().intersected(frame)), Qt::IntersectClip);
    switch (picture.kind) {
        case ExportPicture::Kind::nothing:
            break;
        case ExportPicture::Kind::placeholder:
            draw_placeholder(painter, to_dots(graphic.rect_mm()), graphic_file_name(graphic));
            break;
        case ExportPicture::Kind::image:
            painter.drawImage(to_dots(picture.source_mm), picture.image);
            break;
        case ExportPicture::Kind::jpeg:
            Q_ASSERT(splicer);
            splicer->begin_picture(std::move(picture.jpeg), picture.pixels);
            painter.drawImage(to_dots(picture.source_mm), PdfImageSplicer::stand_in());
            splicer->end_picture();
            break;
    }
    painter.restore();
}

// Every graphic the export draws, in the order it draws them.
std::vector<ExportPictureJob> picture_jobs(const BuiltinDocument& document) {
    std::vector<ExportPictureJob> jobs;
    for (const auto& page : document.pages())
        for (const auto& frame : page->frames())
            if (const Graphic* graphic = frame->graphic();
                graphic && frame->bounds_mm().has_area() &&
                shows_graphic(*graphic, frame->bounds_mm()))
                jobs.push_back({*graphic, frame->bounds_mm()});
    return jobs;
}

// What the export draws as text: the captions and the names on placeholders.
QStringList drawn_texts(const BuiltinDocument& document) {
    QStringList texts;
    for (const auto& page : document.pages()) {
        for (const auto& frame : page->frames())
            if (const Graphic* graphic = frame->graphic())
                texts.append(graphic_file_name(*graphic));
        for (const auto& text_frame : page->text_frames())
            texts.append(QString::fromStdString(text_frame->contents()));
    }
    return texts;
}

// One worker per core, but for the core of the exporting thread, which draws and writes the pages
// meanwhile, where there are more than two: a worker holds one decoded picture (about 9 MB for a
// photo placed 9 cm wide), so a 15th one adds more memory than speed.
int default_export_threads() {
    const int cores = QThread::idealThreadCount();
    return cores > 2 ? cores - 1 : std::max(1, cores);
}

QPageSize page_size_of(const BuiltinDocument& document) {
    return QPageSize(QSizeF(document.width_mm(), document.height_mm()), QPageSize::Millimeter,
                     QString(), QPageSize::ExactMatch);
}

PdfExportError failure(const QString& path, const QString& reason) {
    return PdfExportError(
        QStringLiteral("PDFを書き出せませんでした: %1\n%2").arg(path, reason).toStdString());
}

}  // namespace

bool export_pdf(const BuiltinDocument& document, const QString& path,
                const ExportProgress& progress, const ExportOptions& options) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw failure(path, file.errorString());
    const int threads = options.threads > 0 ? options.threads : default_export_threads();
    const bool parallel = threads > 1 && PdfImageSplicer::works();
    try {
        // On both paths the splicer mends the fonts' maps back to characters; it replaces
        // pictures only on the parallel one.
        PdfImageSplicer splicer(file);
        splicer.set_texts(drawn_texts(document));
        std::optional<ExportPicturePipeline> pipeline;
        if (parallel) pipeline.emplace(picture_jobs(document), threads);
        QPdfWriter writer(&splicer);
        writer.setCreator(QStringLiteral("InDesign Tavrelle"));
        writer.setResolution(WRITER_DPI);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        writer.setPageSize(page_size_of(document));
        QPainter painter;
        if (!painter.begin(&writer)) throw failure(path, QStringLiteral("PDFを開始できません。"));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const auto& pages = document.pages();
        const int page_count = static_cast<int>(pages.size());
        const auto cancel = [&] {
            painter.end();
            file.cancelWriting();
            return false;
        };
        for (int index = 0; index < page_count; ++index) {
            if (progress && !progress(index, page_count)) return cancel();
            if (index > 0) {
                splicer.begin_page_break();
                const bool added = writer.newPage();
                splicer.end_page_break();
                if (!added) {
                    painter.end();
                    throw failure(path, QStringLiteral("ページを追加できません。"));
                }
            }
            const BuiltinPage& page = *pages[static_cast<std::size_t>(index)];
            for (const auto& frame : page.frames()) {
                const RectMm& bounds = frame->bounds_mm();
                const Graphic* graphic = frame->graphic();
                if (!graphic || !bounds.has_area() || !shows_graphic(*graphic, bounds)) continue;
                ExportPicture picture;
                if (pipeline) {
                    auto ready =
                        pipeline->next([&] { return !progress || progress(index, page_count); });
                    if (!ready) return cancel();
                    picture = std::move(*ready);
                } else {
                    picture = prepare_export_picture({*graphic, bounds}, false);
                }
                draw_picture(painter, *graphic, bounds, picture, parallel ? &splicer : nullptr);
            }
            // Text goes into the PDF as text, in the fonts it is drawn with, so it can be found
            // and copied.
            for (const auto& text_frame : page.text_frames()) {
                const RectMm& bounds = text_frame->bounds_mm();
                if (!bounds.has_area()) continue;
                draw_text_frame(painter, *text_frame, to_dots(bounds), DOTS_PER_MM);
            }
        }
        splicer.begin_tail();
        if (!painter.end()) throw failure(path, QStringLiteral("PDFを完成できません。"));
        splicer.finish();
    } catch (const PdfSpliceError& error) {
        throw failure(path, QString::fromStdString(error.what()));
    }
    if (!file.commit()) throw failure(path, file.errorString());
    return true;
}

}  // namespace tavrelle::host
