#pragma once

// Pictures turned as their files ask (the Exif orientation of JPEG files and TIFF's Orientation
// tag, read by image_headers.h): every rendering and every natural size we make shows the picture
// upright. What goes to the host is the file as it is; the host applies its own rules.

#include <QImage>

namespace tavrelle::imaging {

// Whether the orientation (1-8) lays the picture on its side, so that its shown width is its
// stored height.
bool swaps_sides(int orientation);

// The stored picture turned for viewing; the picture itself for 1 or a value outside 1-8.
QImage oriented(const QImage& stored, int orientation);

}  // namespace tavrelle::imaging
