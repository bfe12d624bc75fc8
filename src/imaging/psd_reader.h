#pragma once

// Photoshop documents (PSD and PSB): the composite image the file keeps beside its layers, read by
// our own code so that it builds wherever Qt does. 1, 8 and 16 bits; bitmap, grey, duotone (as its
// grey), indexed, RGB, CMYK and Lab; raw or RLE. The composite's rows are reduced while they are
// read (only the rows a small copy needs are unpacked), colours go to sRGB through the file's ICC
// profile where it has one (srgb_converter.h). Spot colour channels, which the composite leaves
// out, are printed over it in their inks (the document's display information: colour and
// solidity). 32-bit and ZIP-compressed composites are not read.
// The natural size comes from the file's header (image_headers.h).

#include <QImage>
#include <QString>

class QIODevice;

namespace tavrelle::imaging {

// Whether this build reads PSD composites.
bool can_read_psd();

// Whether the file's composite is one this reader decodes (its structure read, its pixels not).
// Same device rules as image_headers.h.
bool psd_composite_readable(QIODevice& file);

// The composite, scaled so that neither side exceeds max_side pixels (never enlarged); null on
// failure or when a read of the device fails (a stop, for one).
QImage read_psd_composite(QIODevice& file, int max_side);
QImage read_psd_composite(const QString& path, int max_side);

}  // namespace tavrelle::imaging
