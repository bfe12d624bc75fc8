#include "imaging/tiff_reader.h"

// A build without libtiff: TIFF files are unreadable.

namespace tavrelle::imaging {

std::optional<QSize> tiff_pixel_size(QIODevice&, const QString&) {
    return std::nullopt;
}

QImage read_tiff(QIODevice&, const QString&, int) {
    return {};
}

}  // namespace tavrelle::imaging
