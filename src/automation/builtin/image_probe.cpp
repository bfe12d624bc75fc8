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
            // Readers that can scale while decoding (JPEG) then never hold the full image.
            if (size.isValid()) reader.setScaledSize(fitted(size, max_side));
            QImage image = reader.read();
            if (!image.isNull() && (image.width() > max_side || image.height() > max_side))
                image = image.scaled(fitted(image.size(), max_side), Qt::IgnoreAspectRatio,
                                     Qt::SmoothTransformation);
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
