#include "automation/builtin/pdf_export.h"

#include <QDir>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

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

// Draws the part of the graphic that shows through the frame. With a splicer for pictures, a
// picture that arrives encoded is drawn as the splicer's stand-in, whose image data it then
// replaces. The splicer hears of every text drawn.
void draw_picture(QPainter& painter, const ExportPictureJob& job, ExportPicture& picture,
                  PdfImageSplicer& splicer) {
    painter.save();
    painter.setClipRect(to_dots(job.graphic.rect_mm().intersected(job.frame)), Qt::IntersectClip);
    switch (picture.kind) {
        case ExportPicture::Kind::nothing:
            break;
        case ExportPicture::Kind::placeholder:
            splicer.add_drawn_text(draw_placeholder(painter, to_dots(job.graphic.rect_mm()),
                                                    graphic_file_name(job.graphic)));
            break;
        case ExportPicture::Kind::image:
            painter.drawImage(to_dots(picture.source_mm), picture.image);
            break;
        case ExportPicture::Kind::jpeg:
            splicer.begin_picture(std::move(picture.jpeg), picture.pixels);
            painter.drawImage(to_dots(picture.source_mm), PdfImageSplicer::stand_in());
            splicer.end_picture();
            break;
    }
    painter.restore();
}

// One worker per core: the exporting thread mostly waits for them (the PDF writer costs under 1 %
// of the export), and the bytes in flight, not the workers, bound the memory.
int default_export_threads() {
    return std::max(1, QThread::idealThreadCount());
}

QPageSize page_size_of(const ExportDocument& document) {
    return QPageSize(QSizeF(document.width_mm, document.height_mm), QPageSize::Millimeter,
                     QString(), QPageSize::ExactMatch);
}

PdfExportError failure(const QString& name, const QString& reason) {
    return PdfExportError(
        QStringLiteral("PDFを書き出せませんでした: %1\n%2").arg(name, reason).toStdString());
}

// A failed write, as the device beneath reported it when it happened (a file forgets its error
// once it is closed).
struct WriteFailed {
    DeviceFailure failure;
};

void check_written(const PdfImageSplicer& splicer) {
    if (const auto& failed = splicer.write_failure()) throw WriteFailed{*failed};
}

// Writes the PDF through a splicer onto `out`; false when cancelled. Throws PdfSpliceError when
// the parallel path's splice fails, WriteFailed when `out` fails a write, PdfExportError for the
// rest.
bool write_pdf(const ExportDocument& document, QIODevice& out, const QString& name,
               const ExportProgress& progress, const ExportOptions& options, bool parallel,
               int threads) {
    // On both paths the splicer mends the fonts' maps back to characters; it replaces
    // pictures only on the parallel one.
    PdfImageSplicer splicer(out);
    splicer.fail_picture(options.failing_splice);
    std::optional<ExportPicturePipeline> pipeline;
    if (parallel) pipeline.emplace(document.pictures, threads, options.decode);
    QPdfWriter writer(&splicer);
    writer.setCreator(QStringLiteral("InDesign Tavrelle"));
    writer.setResolution(WRITER_DPI);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    writer.setPageSize(page_size_of(document));
    QPainter painter;
    if (!painter.begin(&writer)) throw failure(name, QStringLiteral("PDFを開始できません。"));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int page_count = static_cast<int>(document.pages.size());
    if (options.placeholders) options.placeholders->clear();  // a second attempt starts afresh
    std::unordered_set<std::string> drawn_as_placeholders;
    // What the writer still writes after a cancel goes nowhere.
    const auto cancel = [&] {
        splicer.discard();
        painter.end();
        return false;
    };
    try {
        for (int index = 0; index < page_count; ++index) {
            check_written(splicer);
            if (progress && !progress(index, page_count)) return cancel();
            if (index > 0) {
                splicer.begin_page_break();
                const bool added = writer.newPage();
                splicer.end_page_break();
                if (!added) throw failure(name, QStringLiteral("ページを追加できません。"));
            }
            const ExportPage& page = document.pages[static_cast<std::size_t>(index)];
            // Text goes into the PDF as text, in the fonts it is drawn with, so it can be found
            // and copied; each text between the pictures it was made between.
            std::size_t next_text = 0;
            const auto draw_texts_up_to = [&](std::size_t pictures_drawn) {
                for (; next_text < page.texts.size() &&
                       page.texts[next_text].pictures_below <= pictures_drawn;
                     ++next_text) {
                    const ExportText& text = page.texts[next_text];
                    if (!text.bounds.has_area()) continue;
                    draw_text_frame(painter, text.look, to_dots(text.bounds), DOTS_PER_MM);
                    splicer.add_drawn_text(QString::fromStdString(text.look.contents));
                }
            };
            for (std::size_t i = 0; i < page.picture_count; ++i) {
                draw_texts_up_to(i);
                const ExportPictureJob& job = document.pictures[page.first_picture + i];
                ExportPicture picture;
                if (pipeline) {
                    auto ready =
                        pipeline->next([&] { return !progress || progress(index, page_count); });
                    if (!ready) return cancel();
                    picture = std::move(*ready);
                } else {
                    picture = prepare_export_picture(job, false, options.decode);
                }
                if (picture.kind == ExportPicture::Kind::placeholder && options.placeholders &&
                    drawn_as_placeholders.insert(job.graphic.path).second)
                    options.placeholders->push_back(job.graphic.path);
                draw_picture(painter, job, picture, splicer);
            }
            draw_texts_up_to(page.picture_count);
        }
        check_written(splicer);
        splicer.begin_tail();
        if (!painter.end()) throw failure(name, QStringLiteral("PDFを完成できません。"));
        splicer.finish();
    } catch (...) {
        if (painter.isActive()) {
            splicer.discard();
            painter.end();
        }
        if (const auto& failed = splicer.write_failure()) throw WriteFailed{*failed};
        throw;
    }
    check_written(splicer);
    return true;
}

}  // namespace

ExportDocument ExportDocument::of(const BuiltinDocument& document) {
    ExportDocument copy;
    copy.width_mm = document.width_mm();
    copy.height_mm = document.height_mm();
    copy.pages.reserve(document.pages().size());
    for (const auto& page : document.pages()) {
        ExportPage& exported = copy.pages.emplace_back();
        exported.first_picture = copy.pictures.size();
        page->for_each_in_stacking_order(
            [&](const BuiltinFrame& frame) {
                if (const Graphic* graphic = frame.graphic();
                    graphic && frame.bounds_mm().has_area() &&
                    shows_graphic(*graphic, frame.bounds_mm()))
                    copy.pictures.push_back({*graphic, frame.bounds_mm()});
            },
            [&](const BuiltinTextFrame& text_frame) {
                exported.texts.push_back({text_frame.look(), text_frame.bounds_mm(),
                                          copy.pictures.size() - exported.first_picture});
            });
        exported.picture_count = copy.pictures.size() - exported.first_picture;
    }
    return copy;
}

namespace {

// A full disk or quota. Qt calls only the first a resource error, and says nothing of it where a
// write was short; the system's text names either all the same.
bool out_of_space(QFileDevice::FileError error, const QString& detail) {
    if (error == QFileDevice::ResourceError) return true;
    if (detail.isEmpty()) return false;
#ifdef EDQUOT
    for (const int code : {ENOSPC, EDQUOT})
#else
    for (const int code : {ENOSPC})  // Windows' C library has no quota error
#endif
        if (detail == qt_error_string(code)) return true;
    return false;
}

}  // namespace

QString write_failure_reason(const QString& path, QFileDevice::FileError error,
                             const QString& detail) {
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (out_of_space(error, detail)) return QStringLiteral("保存先の空き容量が足りません。");
    if (!folder.exists() || !folder.isDir())
        return QStringLiteral("保存先のフォルダが見つかりません。");
    if (error == QFileDevice::PermissionsError || !folder.isWritable() ||
        (file.exists() && !file.isWritable()))
        return QStringLiteral("保存先に書き込む権限がありません。");
    return QStringLiteral("書き込めませんでした（%1）。").arg(detail);
}

bool export_pdf(const ExportDocument& document, QIODevice& out, const QString& name,
                const ExportProgress& progress, const ExportOptions& options) {
    const int threads = options.threads > 0 ? options.threads : default_export_threads();
    const bool parallel = threads > 1 && PdfImageSplicer::works();
    try {
        return write_pdf(document, out, name, progress, options, parallel, threads);
    } catch (const WriteFailed& failed) {
        throw failure(name, write_failure_reason(name, failed.failure.error, failed.failure.text));
    } catch (const PdfSpliceError& error) {
        throw failure(name, QString::fromStdString(error.what()));
    }
}

bool export_pdf(const ExportDocument& document, const QString& path,
                const ExportProgress& progress, const ExportOptions& options) {
    const int threads = options.threads > 0 ? options.threads : default_export_threads();
    bool parallel = threads > 1 && PdfImageSplicer::works();
    for (;;) {
        QSaveFile file(path);
        // Unbuffered: the splicer writes in large pieces and must see a failure when it happens.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            throw failure(path, write_failure_reason(path, file.error(), file.errorString()));
        try {
            if (!write_pdf(document, file, path, progress, options, parallel, threads)) {
                file.cancelWriting();
                return false;
            }
        } catch (const WriteFailed& failed) {
            file.cancelWriting();
            throw failure(path,
                          write_failure_reason(path, failed.failure.error, failed.failure.text));
        } catch (const PdfSpliceError& error) {
            file.cancelWriting();
            if (!parallel) throw failure(path, QString::fromStdString(error.what()));
            // The single-thread path needs no splice of pictures; the user need not hear of it.
            qWarning("PDF export: the parallel path failed (%s); writing again on one thread",
                     error.what());
            parallel = false;
            continue;
        } catch (...) {
            file.cancelWriting();
            throw;
        }
        if (!file.commit())
            throw failure(path, write_failure_reason(path, file.error(), file.errorString()));
        return true;
    }
}

bool export_pdf(const BuiltinDocument& document, const QString& path,
                const ExportProgress& progress, const ExportOptions& options) {
    return export_pdf(ExportDocument::of(document), path, progress, options);
}

}  // namespace tavrelle::host
