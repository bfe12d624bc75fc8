#include "automation/builtin/page_renderer.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintEngine>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "automation/builtin/builtin_text_frame.h"
#include "core/caption.h"
#include "imaging/image_probe.h"
#include "imaging/picture_fit.h"

namespace tavrelle::host {

namespace {

const QColor PAPER(Qt::white);
const QColor PAPER_EDGE(0x9a, 0x9a, 0x9a);
const QColor FRAME_EDGE(0x3c, 0x8c, 0xdc);
const QColor EMPTY_FRAME_CROSS(0x3c, 0x8c, 0xdc, 110);
const QColor PLACEHOLDER_FILL(0xc8, 0xc8, 0xc8);
const QColor PLACEHOLDER_INK(0x50, 0x50, 0x50);
const QColor TEXT_INK(Qt::black);
constexpr int REFERENCE_PIXEL_SIZE = 100;
constexpr double MIN_NAME_PIXEL_SIZE = 9;
// Where the baseline lies in a line of text, in em from the line's top. A Japanese face's glyphs
// reach 0.88 em above the baseline (the ideographs) and up to a quarter em below it (descenders,
// the low line): in a line CAPTION_LEADING (1.2) em tall, this keeps both inside.
constexpr double LINE_BASELINE = 0.96;

// Infinity passes the "greater than zero" tests made on sizes below, so coordinates are checked
// here before they reach the painter.
bool finite(const QRectF& rect) {
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) &&
           std::isfinite(rect.height());
}

// A PDF embeds outlines only: the glyphs of a face of colour bitmaps (emoji that no outline face
// has) would come out blank. They are drawn over the line at `position` as a picture, and the
// blank glyphs beneath keep their characters in the file's text.
void draw_bitmap_glyphs(QPainter& painter, const QTextLine& line, const QPointF& position) {
    for (const QGlyphRun& run : line.glyphRuns()) {
        const QRawFont font = run.rawFont();
        // The bitmaps' small index (CBLC), not the bitmaps themselves, is read to tell.
        if (font.fontTable("CBLC").isEmpty() && font.fontTable("sbix").isEmpty()) continue;
        QRectF box;
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> at = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < at.size(); ++i)
            box |= font.boundingRect(glyphs[i]).translated(at[i]);
        const QRect pixels = box.translated(position).toAlignedRect();
        if (pixels.isEmpty()) continue;
        QImage picture(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter drawing(&picture);
        drawing.drawGlyphRun(position - QPointF(pixels.topLeft()), run);
        drawing.end();
        painter.drawImage(pixels, picture);
    }
}

// One scale serves both axes, so the target must have the page's proportions for the page to fill
// it.
QRectF to_device(const RectMm& rect, const QRectF& target, double scale) {
    return QRectF(target.left() + rect.left * scale, target.top() + rect.top * scale,
                  rect.width() * scale, rect.height() * scale);
}

}  // namespace

QString graphic_file_name(const Graphic& graphic) {
    return QFileInfo(QString::fromStdString(graphic.path)).fileName();
}

QString draw_placeholder(QPainter& painter, const QRectF& area, const QString& file_name) {
    painter.save();
    painter.fillRect(area, PLACEHOLDER_FILL);
    painter.setPen(QPen(PLACEHOLDER_INK, 0));
    painter.drawLine(area.topLeft(), area.bottomRight());
    painter.drawLine(area.topRight(), area.bottomLeft());
    // The name is as large as the box allows (a tenth of its height at most) and shrinks to fit
    // its width, down to a size that still reads; a longer name is shortened in the middle.
    QFont font = painter.font();
    font.setPixelSize(REFERENCE_PIXEL_SIZE);
    const double advance =
        std::max(1.0, QFontMetricsF(font, painter.device()).horizontalAdvance(file_name));
    const QRectF text_area = area.adjusted(area.width() * 0.05, 0, -area.width() * 0.05, 0);
    const double tallest = area.height() / 10;
    const double fitting = REFERENCE_PIXEL_SIZE * text_area.width() / advance;
    const double size = std::min(tallest, std::max(fitting, MIN_NAME_PIXEL_SIZE));
    font.setPixelSize(std::max(1, static_cast<int>(size)));
    painter.setFont(font);
    const QFontMetricsF metrics(font, painter.device());
    const QString shown = metrics.elidedText(file_name, Qt::ElideMiddle, text_area.width());
    const QRectF band(text_area.left(), area.center().y() - metrics.height() * 0.7,
                      text_area.width(), metrics.height() * 1.4);
    painter.fillRect(band.intersected(area), PLACEHOLDER_FILL);
    painter.drawText(band, Qt::AlignCenter, shown);
    painter.restore();
    return shown;
}

void draw_text_frame(QPainter& painter, const TextLook& frame, const QRectF& area,
                     double units_per_mm) {
    if (frame.contents.empty() || !finite(area) || !(area.width() > 0 && area.height() > 0))
        return;
    // A point size is relative to the device's resolution; the device units per millimetre say
    // how large the text must come out on the page.
    const double em = frame.point_size * MM_PER_POINT * units_per_mm;
    const double point_size = em * 72.0 / painter.device()->logicalDpiY();
    if (!(std::isfinite(point_size) && point_size > 0)) return;
    QFont font;  // the document's default font: the application's
    font.setPointSizeF(point_size);
    QString text = QString::fromStdString(frame.contents);
    text.replace(u'\n', QChar::LineSeparator);
    QTextOption option;
    // A word wider than the frame breaks where it must, as in the host, rather than running out
    // of the frame's sides.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    switch (frame.justification) {
        case TextJustification::left:
            option.setAlignment(Qt::AlignLeft);
            break;
        case TextJustification::center:
            option.setAlignment(Qt::AlignHCenter);
            break;
        case TextJustification::right:
            option.setAlignment(Qt::AlignRight);
            break;
    }
    QTextLayout layout(text, font, painter.device());
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(area.width());
        line.setPosition(QPointF(0, 0));  // each line is put in its place as it is drawn
    }
    layout.endLayout();
    const int lines = layout.lineCount();
    if (lines == 0) return;
    // Each line is CAPTION_LEADING em tall, its baseline at LINE_BASELINE; only the lines that
    // fit the frame whole are drawn, as the host shows no overset line (caption_lines_fitting).
    const int shown =
        std::min(lines, caption_lines_fitting(area.height() / units_per_mm, frame.point_size));
    const double above_baseline = LINE_BASELINE * em;
    const double leading = CAPTION_LEADING * em;
    const double block = shown * leading;
    double top = area.top();
    switch (frame.vertical_justification) {
        case VerticalJustification::top:
            break;
        case VerticalJustification::center:
            top += (area.height() - block) / 2;
            break;
        case VerticalJustification::bottom:
            top += area.height() - block;
            break;
    }
    painter.save();
    painter.setFont(font);
    painter.setPen(TEXT_INK);
    // Drawn glyphs are whole, so the frame clips nothing but a glyph wider than the frame.
    painter.setClipRect(area.adjusted(0, -em, 0, em), Qt::IntersectClip);
    const bool on_pdf = painter.paintEngine()->type() == QPaintEngine::Pdf;
    for (int i = 0; i < lines; ++i) {
        const QTextLine line = layout.lineAt(i);
        const double baseline = top + i * leading + above_baseline;
        if (i == shown) {
            // A PDF keeps the lines that do not show in its text, so that the whole caption is
            // found and copied; they are written where they would follow, in no ink.
            if (!on_pdf) break;
            painter.setPen(Qt::transparent);
        }
        const QPointF position(area.left(), baseline - line.ascent());
        line.draw(&painter, position);
        if (on_pdf && i < shown) draw_bitmap_glyphs(painter, line, position);
    }
    painter.restore();
}

PageRenderer::PageRenderer(std::size_t cache_budget_bytes)
    : cache_(std::make_shared<imaging::ScaledImageCache>(cache_budget_bytes)) {}

// Defined here because destroying the unique_ptr needs the full PictureLoader type, which the
// header only declares.
PageRenderer::~PageRenderer() = default;

void PageRenderer::decode_in_background(std::function<void()> arrived,
                                        imaging::DecodeService& service) {
    cache_ = service.cache();
    decodes_ = std::make_unique<imaging::DecodeQueue>(
        service, imaging::DecodePriority::on_screen,
        [arrived = std::move(arrived)](std::vector<imaging::Decoded>) {
            if (arrived) arrived();
        });
}

void PageRenderer::clear_cache() {
    if (decodes_) decodes_->cancel();
    cache_->clear();
    unreadable_.clear();
}

void PageRenderer::set_unreadable(std::vector<std::string> paths) {
    unreadable_ = {std::make_move_iterator(paths.begin()), std::make_move_iterator(paths.end())};
}

QImage PageRenderer::picture_for(const Graphic& graphic, double needed_side) {
    if (unreadable_.contains(graphic.path)) return {};
    if (!decodes_) return cache_->image(graphic.path, graphic.kind, graphic.stamp, needed_side);
    if (graphic.kind == GraphicKind::unreadable) return {};
    if (const auto ready = cache_->find(graphic.path, graphic.kind, graphic.stamp, needed_side))
        return *ready;
    // The file is known: its kind and version came with the Place.
    imaging::DecodeRequest request;
    request.path = graphic.path;
    request.probe = imaging::ImageProbe{graphic.kind, 0, 0, graphic.stamp};
    request.side = [needed_side](const imaging::Decoded&) { return needed_side; };
    decodes_->request(
        imaging::ScaledImageCache::key_of(graphic.path, graphic.kind, graphic.stamp,
                                          imaging::ScaledImageCache::bucket_side(needed_side)),
        std::move(request));
    // Until it arrives, another size of the same picture (the window was resized) is better than
    // a placeholder; the sharpest first.
    const int wanted = imaging::ScaledImageCache::bucket_side(needed_side);
    for (int side = imaging::ScaledImageCache::MAX_SIDE;
         side >= imaging::ScaledImageCache::MIN_SIDE; side /= 2) {
        if (side == wanted) continue;
        if (const auto other = cache_->find(graphic.path, graphic.kind, graphic.stamp, side);
            other && !other->isNull())
            return *other;
    }
    return {};
}

void PageRenderer::render(QPainter& painter, const BuiltinDocument& document,
                          const BuiltinPage& page, const QRectF& target,
                          double device_pixel_ratio) {
    if (document.width_mm() <= 0 || target.width() <= 0) return;
    const double scale = target.width() / document.width_mm();
    // What an earlier drawing asked for and did not get yet is asked again below, in this page's
    // order; what it no longer needs (a page turned away from) is not decoded.
    if (decodes_) decodes_->drop_queued();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(target, PAPER);
    const auto draw_frame = [&](const BuiltinFrame& frame) {
        const QRectF frame_rect = to_device(frame.bounds_mm(), target, scale);
        if (!finite(frame_rect) || !(frame_rect.width() > 0 && frame_rect.height() > 0)) return;
        painter.save();
        painter.setClipRect(frame_rect.intersected(target), Qt::IntersectClip);
        if (const Graphic* graphic = frame.graphic()) {
            const QRectF graphic_rect = to_device(graphic->rect_mm(), target, scale);
            // A graphic scaled to nothing shows nothing, as in the host.
            if (finite(graphic_rect) && !graphic_rect.isEmpty()) {
                const QImage picture =
                    picture_for(*graphic, std::max(graphic_rect.width(), graphic_rect.height()) *
                                              device_pixel_ratio);
                if (picture.isNull())
                    draw_placeholder(painter, graphic_rect, graphic_file_name(*graphic));
                else
                    imaging::draw_turned_image(painter, graphic_rect, picture,
                                               graphic->clockwise_quarters());
            }
        } else {
            painter.setPen(QPen(EMPTY_FRAME_CROSS, 0));
            painter.drawLine(frame_rect.topLeft(), frame_rect.bottomRight());
            painter.drawLine(frame_rect.topRight(), frame_rect.bottomLeft());
        }
        painter.restore();
        painter.setPen(QPen(FRAME_EDGE, 0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(frame_rect);
    };
    const auto draw_text = [&](const BuiltinTextFrame& text_frame) {
        const QRectF frame_rect = to_device(text_frame.bounds_mm(), target, scale);
        if (!finite(frame_rect) || !(frame_rect.width() > 0 && frame_rect.height() > 0)) return;
        painter.save();
        painter.setClipRect(target, Qt::IntersectClip);
        draw_text_frame(painter, text_frame.look(), frame_rect, scale);
        painter.restore();
        painter.setPen(QPen(FRAME_EDGE, 0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(frame_rect);
    };
    page.for_each_in_stacking_order(draw_frame, draw_text);
    painter.setPen(QPen(PAPER_EDGE, 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(target);
    painter.restore();
}

}  // namespace tavrelle::host
