#pragma once

#include <optional>

class QIODevice;

namespace tavrelle::host {

// Pixels per inch, horizontally and vertically.
struct Resolution {
    double x = 72.0, y = 72.0;
};

// The resolution a PNG (pHYs), JPEG (JFIF density, else the Exif resolution) or TIFF file
// declares, read from its header only; empty when the file declares none or is another format.
// The device must be open for reading and seekable; its position is left anywhere.
std::optional<Resolution> read_resolution(QIODevice& file);

}  // namespace tavrelle::host
