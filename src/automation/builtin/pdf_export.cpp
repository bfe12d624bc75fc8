#include "automation/builtin/pdf_export.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

#include "automation/builtin/builtin_text_frame.h"
#include "automation/builtin/page_renderer.h"
#include "imaging/image_probe.h"

namespace tavrelle::host {

namespace {

// Device units of the writer: fine enough that frame edges land within 0.04 mm.
constexpr int WRITER_DPI = 720;
constexpr double DOTS_PER_MM = WRITER_DPI / MM_PER_INCH;

QRectF to_dots(const RectMm& rect) {
    return QRectF(rect.left * DOTS_PER_MM, rect.top * DOTS_PER_MM, rect.width() * DOTS_PER_MM,
                  rect.height() * DOTS_PER_MM);
}

bool finite(const RectMm& rect) {
    return std::isfinite(rect.left) && std::isfinite(rect.top) && std::isfinite(rect.right) &&
           std::isfinite(rect.bottom);
}

RectMm intersect(const RectMm& a, const RectMm& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// Draws the part of the graphic that shows through the frame. The picture is cropped to that part
// before it goes to the writer, so a heavily cropped photo does not carry its hidden pixels along.
void draw_graphic(QPainter& painter, const Graphic& graphic, const RectMm& frame) {
    const RectMm placed = graphic.rect_mm();
    if (!finite(placed) || !(placed.width() > 0 && placed.height() > 0)) return;
    const RectMm visible = intersect(placed, frame);
    if (!(visible.width() > 0 && visible.height() > 0)) return;
    painter.save();
    painter.setClipRect(to_dots(visible), Qt::IntersectClip);
    QImage picture;
    if (graphic.kind != GraphicKind::unreadable) {
        const double longer_mm = std::max(placed.width(), placed.height());
        const double wanted = std::ceil(longer_mm / MM_PER_INCH * EXPORT_PPI);
        picture = imaging::load_scaled_image(
            graphic.path, graphic.kind,
            static_cast<int>(std::clamp(wanted, 1.0, double{EXPORT_MAX_SIDE})));
    }
    if (picture.isNull()) {
        draw_placeholder(painter, to_dots(placed), graphic_file_name(graphic));
        painter.restore();
        return;
    }
    const double px_per_mm_x = picture.width() / placed.width();
    const double px_per_mm_y = picture.height() / placed.height();
    const QRect source =
        QRectF((visible.left - placed.left) * px_per_mm_x, (visible.top - placed.top) * px_per_mm_y,
               visible.width() * px_per_mm_x, visible.height() * px_per_mm_y)
            .toAlignedRect()
            .intersected(picture.rect());
    if (source.isEmpty()) {
        painter.restore();
        return;
    }
    // The whole pixels around the visible part, drawn where they belong; the clip trims the rest.
    const RectMm source_mm{placed.left + source.left() / px_per_mm_x,
                           placed.top + source.top() / px_per_mm_y,
                           placed.left + (source.left() + source.width()) / px_per_mm_x,
                           placed.top + (source.top() + source.height()) / px_per_mm_y};
    painter.drawImage(to_dots(source_mm), picture.copy(source));
    painter.restore();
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
                const ExportProgress& progress) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw failure(path, file.errorString());
    {
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("InDesign Tavrelle"));
        writer.setResolution(WRITER_DPI);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        writer.setPageSize(page_size_of(document));
        QPainter painter;
        if (!painter.begin(&writer)) throw failure(path, QStringLiteral("PDFを開始できません。"));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const auto& pages = document.pages();
        const int page_count = static_cast<int>(pages.size());
        for (int index = 0; index < page_count; ++index) {
            if (progress && !progress(index, page_count)) {
                painter.end();
                file.cancelWriting();
                return false;
            }
            if (index > 0 && !writer.newPage()) {
                painter.end();
                throw failure(path, QStringLiteral("ページを追加できません。"));
            }
            const BuiltinPage& page = *pages[static_cast<std::size_t>(index)];
            for (const auto& frame : page.frames()) {
                const RectMm& bounds = frame->bounds_mm();
                if (!finite(bounds) || !(bounds.width() > 0 && bounds.height() > 0)) continue;
                if (const Graphic* graphic = frame->graphic())
                    draw_graphic(painter, *graphic, bounds);
            }
            // Text goes into the PDF as text, in the fonts it is drawn with, so it can be found
            // and copied.
            for (const auto& text_frame : page.text_frames()) {
                const RectMm& bounds = text_frame->bounds_mm();
                if (!finite(bounds) || !(bounds.width() > 0 && bounds.height() > 0)) continue;
                draw_text_frame(painter, *text_frame, to_dots(bounds), DOTS_PER_MM);
            }
        }
        if (!painter.end()) throw failure(path, QStringLiteral("PDFを完成できません。"));
    }
    if (!file.commit()) throw failure(path, file.errorString());
    return true;
}

}  // namespace tavrelle::host
