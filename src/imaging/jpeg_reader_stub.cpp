#include "imaging/jpeg_reader.h"

namespace tavrelle::imaging {

std::optional<QImage> read_colour_managed_jpeg(QIODevice&, int) {
    return std::nullopt;
}

}  // namespace tavrelle::imaging
