#include "imaging/tiff_reader.h"

// A build without libtiff: TIFF files are unreadable.

namespace tavrelle::imaging {

bool is_tiff_header(const QByteArray& head) {
    return head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4));
}

std::optional<QSize> tiff_pixel_size(QIODevice&, const QString&) {
    return std::nullopt;
}

QImage read_tiff(QIODevice&, const QString&, int) {
    return {};
}

}  // namespace tavrelle::imaging
