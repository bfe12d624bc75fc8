#pragma once

// TIFF files (and BigTIFF) through libtiff: the first picture, 8 or 16 bits, grey, RGB, CMYK or
// Lab, palettes of up to 8 bits (with their alpha), strips or tiles, interleaved or planar, with
// its ICC profile where it brings one (srgb_converter.h; untagged CMYK through the press
// profile). What libtiff's RGBA interface reads besides (1-4 bit grey, YCbCr, fax) is read through
// it. Any other TIFF (12 or 32 bits, floating point) is unreadable, so that a file is never probed
// readable and then decoded to nothing; so is one whose strips or tiles lie past the end of the
// file, or that would take more than the read limit (read_limit.h). libtiff's remarks go to
// library_messages.h. Pixels come as stored; image_headers.h gives the orientation.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

class QIODevice;

namespace tavrelle::imaging {

// Whether the header starts a TIFF file ("II*\0" or "MM\0*") or a BigTIFF ("II+\0", "MM\0+").
inline bool is_tiff_header(const QByteArray& head) {
    return head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)) ||
           head.startsWith(QByteArray("II+\0", 4)) || head.startsWith(QByteArray("MM\0+", 4));
}

// The stored size of the file's first picture when this reader decodes it; empty otherwise. The
// device must be open and seekable; `name` only names it in messages.
std::optional<QSize> tiff_pixel_size(QIODevice& file, const QString& name);

// The first picture, in sRGB, scaled so that neither side exceeds max_side pixels (never
// enlarged); null when it cannot be read or a read of the device fails.
QImage read_tiff(QIODevice& file, const QString& name, int max_side);

}  // namespace tavrelle::imaging
