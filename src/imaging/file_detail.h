#pragma once

// The detail centre of a placed file for a content-aware fit (see image_detail.h), worked out as
// cheaply as the file allows and remembered per version of the file.

#include <string>
#include <utility>

#include "imaging/image_probe.h"

namespace tavrelle::imaging {

// The centroid of gradient energy of the file's picture, as fractions of its width and height;
// (0.5, 0.5) when it cannot be read. A JPEG whose Exif thumbnail has the picture's aspect ratio is
// analysed on that thumbnail, which already is a small copy of the picture; any other file on a
// small decoded copy. The result is remembered by path, size and modification time, so placing
// the same files again analyses none of them twice.
std::pair<double, double> file_detail_centre(const std::string& path, ImageKind kind);

// Forgets every remembered result (benchmarks measure the analysis itself).
void forget_file_details();

}  // namespace tavrelle::imaging
