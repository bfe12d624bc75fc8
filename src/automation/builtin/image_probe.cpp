#include "automation/builtin/image_probe.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include "automation/builtin/host_text.h"
#include "automation/builtin/image_headers.h"
#include "automation/builtin/pdf_reader.h"
#include "automation/builtin/psd_reader.h"

namespace tavrelle::host {

namespace {

constexpr double POINTS_PER_INCH = 72.0;

GraphicKind sniff(const QByteArray& head) {
    if (head.startsWith("%PDF")) return GraphicKind::pdf;
    if (head.startsWith("8BPS")) return GraphicKind::psd;
    return GraphicKind::raster;
}

ImageProbe at_resolution(double width_px, double height_px, std::optional<Resolution> resolution,
                         GraphicKind kind) {
    const Resolution ppi = resolution.value_or(Resolution{});
    return {kind, width_px * POINTS_PER_INCH / ppi.x, height_px * POINTS_PER_INCH / ppi.y};
}

QSize fitted(QSize size, int max_side) {
    if (size.width() <= max_side && size.height() <= max_side) return size;
    return size.scaled(max_side, max_side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// The size to ask Qt's JPEG reader for on the way to `target`: the smallest of the reductions its
// decoder does fast (1/2, 1/4, 1/8 while decoding) that is still at least `target`. Other sizes
// make it decode at a factor of n/8 and resample, which costs more than a full decode and a smooth
// scale. Sides are rounded down so that the reader settles on exactly that factor.
QSize jpeg_read_size(QSize size, QSize target) {
    QSize chosen = size;
    for (int factor = 2; factor <= 8; factor *= 2) {
        const QSize reduced(size.width() / factor, size.height() / factor);
        if (reduced.width() < target.width() || reduced.height() < target.height()) break;
        chosen = reduced;
    }
    return chosen;
}

}  // namespace

ImageProbe probe_image(const std::string& path) {
    const QString name = QString::fromStdString(path);
    const QFileInfo info(name);
    if (!info.exists()) throw host_error(QStringLiteral("ファイルが見つかりません: %1").arg(name));
    QFile file(name);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        throw host_error(QStringLiteral("ファイルを開けません: %1").arg(name));

    switch (sniff(file.peek(8))) {
        case GraphicKind::pdf:
            if (const auto size = pdf_first_page_size(name))
                return {GraphicKind::pdf, size->width(), size->height()};
            break;
        case GraphicKind::psd:
            if (const auto psd = read_psd_header(file))
                return at_resolution(psd->pixels.width(), psd->pixels.height(), psd->resolution,
                                     GraphicKind::psd);
            break;
        default: {
            // Qt's readers look at the header only for size(); the pixels stay undecoded.
            QImageReader reader(&file);
            reader.setDecideFormatFromContent(true);
            const QSize size = reader.size();
            if (size.isValid() && !size.isEmpty())
                return at_resolution(size.width(), size.height(), read_resolution(file),
                                     GraphicKind::raster);
            break;
        }
    }
    return {};
}

QImage load_scaled_image(const std::string& path, GraphicKind kind, int max_side) {
    if (max_side < 1) return {};
    const QString name = QString::fromStdString(path);
    switch (kind) {
        case GraphicKind::raster: {
            QImageReader reader(name);
            reader.setDecideFormatFromContent(true);
            const QSize size = reader.size();
            const QSize target = size.isValid() ? fitted(size, max_side) : QSize();
            // JPEG scales while decoding, so it never holds the full image; other readers decode
            // whole and scale smoothly.
            if (target.isValid() && target != size)
                reader.setScaledSize(reader.format() == "jpeg" ? jpeg_read_size(size, target)
                                                               : target);
            QImage image = reader.read();
            if (image.isNull()) return image;
            QSize wanted = target.isValid() ? target : fitted(image.size(), max_side);
            // A reader that applies the file's orientation hands the picture back turned.
            if (target.isValid() &&
                (image.width() > image.height()) != (size.width() > size.height()) &&
                image.width() != image.height())
                wanted.transpose();
            if (image.size() != wanted)
                image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            return image;
        }
        case GraphicKind::pdf:
            return render_pdf_first_page(name, max_side);
        case GraphicKind::psd:
            return read_psd_composite(name, max_side);
        case GraphicKind::placeholder:
            break;
    }
    return {};
}

}  // namespace tavrelle::host
