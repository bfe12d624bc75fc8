#pragma once

// Photoshop documents through ImageMagick's Magick++: the composite image that the file keeps
// beside its layers (scene 0), read with the PSD decoder only. The natural size comes from the
// file's header (image_headers.h), which is faster than ImageMagick's ping.

#include <QImage>
#include <QString>

namespace tavrelle::host {

// The composite, scaled so that neither side exceeds max_side pixels; null on failure.
QImage read_psd_composite(const QString& path, int max_side);

}  // namespace tavrelle::host
