#pragma once

// The JPEG files that Qt's reader would draw in wrong colours, read through libjpeg: CMYK and YCCK
// files (Photoshop's print JPEGs), converted through their ICC profile (srgb_converter.h), grey
// files that carry a grey profile, and RGB files whose profile Qt's colour spaces cannot take.
// Every other JPEG is Qt's. A build without libjpeg
// compiles jpeg_reader_stub.cpp, where Qt reads them all.

#include <QImage>

#include <optional>

class QIODevice;

namespace tavrelle::imaging {

// The picture, scaled so that neither side exceeds max_side pixels (never enlarged), when the file
// is one of those; empty when Qt's reader is to read it; a null picture when it is one of those
// and cannot be read (or a read of the device fails). The device must be open and seekable.
std::optional<QImage> read_colour_managed_jpeg(QIODevice& file, int max_side);

}  // namespace tavrelle::imaging
