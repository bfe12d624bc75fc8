#pragma once

#include <utility>

#include <QImage>

namespace tavrelle::imaging {

// Longest side of the copy the detail analysis works on.
inline constexpr int DETAIL_ANALYSIS_SIDE = 64;

// The built-in stand-in for the host's own content analysis in a content-aware fit: the centroid
// of gradient energy (how strongly brightness changes from pixel to pixel) over the image, as
// fractions (0..1) of its width and height. Detail, edges and texture pull it; flat sky and
// backgrounds do not. A null or flat image gives its centre (0.5, 0.5). Expects a small copy
// (see DETAIL_ANALYSIS_SIDE); larger images are scaled down first.
std::pair<double, double> detail_centre(const QImage& image);

}  // namespace tavrelle::imaging
