/*
 * Answers with an empty optional rather than a null picture, so every JPEG counts as not taken,
 * not unreadable.
 */
#include "imaging/jpeg_reader.h"

namespace tavrelle::imaging {

std::optional<QImage> read_colour_managed_jpeg(QIODevice&, int) {
    return std::nullopt;
}

std::optional<JpegRegion> read_jpeg_region(QIODevice&, const QRect&, QSize, std::stop_token) {
    return std::nullopt;
}

QByteArray encode_jpeg(const QImage&, int, bool) {
    return {};
}

}  // namespace tavrelle::imaging
