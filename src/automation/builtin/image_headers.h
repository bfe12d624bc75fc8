#pragma once

// What image files declare in their headers, read without touching their pixels.

#include <optional>

#include <QSize>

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

struct PsdHeader {
    QSize pixels;
    std::optional<Resolution> resolution;  // empty when the file declares none
};

// The size of a Photoshop document (PSD or PSB) and the resolution in its ResolutionInfo
// resource; empty when the file is not one. Same device rules as read_resolution.
std::optional<PsdHeader> read_psd_header(QIODevice& file);

}  // namespace tavrelle::host
