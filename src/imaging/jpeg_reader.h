#pragma once

// The JPEG files that Qt's reader would draw in wrong colours, read through libjpeg: CMYK and YCCK
// files (Photoshop's print JPEGs), converted through their ICC profile (srgb_converter.h), grey
// files that carry a grey profile, and RGB files whose profile Qt's colour spaces cannot take.
// Every other JPEG is Qt's. A build without libjpeg
// compiles jpeg_reader_stub.cpp, where Qt reads them all.

#include <QByteArray>
#include <QImage>
#include <QRect>

#include <optional>
#include <stop_token>

class QIODevice;

namespace tavrelle::imaging {

// The picture, scaled so that neither side exceeds max_side pixels (never enlarged), when the file
// is one of those; empty when Qt's reader is to read it; a null picture when it is one of those
// and cannot be read (or a read of the device fails). The device must be open and seekable.
std::optional<QImage> read_colour_managed_jpeg(QIODevice& file, int max_side);

}  // namespace tavrelle::imaging

namespace tavrelle::imaging {

// A part of a JPEG as read_jpeg_region decodes it: `image` (RGB32, in sRGB, as stored: not yet
// turned by the orientation) shows `covers`, a rectangle of the stored picture in its own pixels,
// which holds the part asked for and at most a pixel of the decoded scale more on each side.
struct JpegRegion {
    QImage image;
    QRectF covers;
};

// Decodes only `region` (stored pixels) of a JPEG: its rows above and below are skipped and its
// columns outside cropped while decoding, at the smallest of libjpeg's scales (1/8, 1/4, 1/2, 1) at
// which the part still has at least `wanted` pixels across and down (at most the stored ones), so
// that a photo of which a frame shows a third costs about a third of its decode. Empty when this
// reader does not take the file (not a JPEG, CMYK, a profile Qt's colour spaces cannot take: the
// whole picture readers' business); a null image when it cannot be read, would hold more than
// 512 MB even at 1/8, or `stop` is requested. The device must be open and seekable.
std::optional<JpegRegion> read_jpeg_region(QIODevice& file, const QRect& region, QSize wanted,
                                           std::stop_token stop = {});

// The picture as a baseline JPEG at `quality` (1-100), with its colour at full resolution when
// `full_chroma` (4:4:4) or halved both ways (4:2:0), and optimised Huffman tables up to a
// page-sized picture (they hold its coefficients whole); empty when it cannot be encoded. Alpha is
// ignored.
QByteArray encode_jpeg(const QImage& picture, int quality, bool full_chroma);

}  // namespace tavrelle::imaging
