#pragma once

// Photoshop documents through ImageMagick's Magick++: the composite image that the file keeps
// beside its layers (scene 0), read with the PSD decoder only. The natural size comes from the
// file's header (image_headers.h), which is faster than ImageMagick's ping. A build without
// Magick++ compiles psd_reader_stub.cpp instead, where PSD files are unreadable.

#include <QImage>
#include <QString>

namespace tavrelle::imaging {

// Whether this build reads PSD composites (false with the stub).
bool can_read_psd();

// The composite, scaled so that neither side exceeds max_side pixels; null on failure.
QImage read_psd_composite(const QString& path, int max_side);

}  // namespace tavrelle::imaging
