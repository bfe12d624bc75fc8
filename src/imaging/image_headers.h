#pragma once

// What image files declare in their headers, read without touching their pixels.

#include <optional>

#include <QByteArray>
#include <QSize>

#include "core/taken_time.h"

class QIODevice;

namespace tavrelle::imaging {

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

// The JPEG thumbnail that a JPEG file's Exif block carries (cameras and phones write one of about
// 160 × 120 pixels), as the bytes of its own JPEG file; empty when there is none or the block is
// damaged. Only the segments before the image data are read. Same device rules as read_resolution.
std::optional<QByteArray> read_exif_thumbnail(QIODevice& file);

// When the photo was taken, as its Exif DateTimeOriginal says, in a JPEG (its Exif block) or TIFF
// file; empty when the file has none, or one that is no date ("0000:00:00 00:00:00", blanks,
// damaged offsets). Same device rules as read_resolution.
std::optional<TakenTime> read_exif_date_taken(QIODevice& file);

}  // namespace tavrelle::imaging
