#pragma once

// A picture built row by row from a reader's samples, reduced by a whole factor while it is read:
// blocks of step × step stored pixels are averaged in the file's own colour space and only the
// reduced rows are turned into sRGB, so a large document never exists at its full size.

#include <QImage>
#include <QSize>

#include <cstdint>
#include <vector>

#include "imaging/srgb_converter.h"

namespace tavrelle::imaging {

// The whole factor to read a picture of `stored` pixels at for a copy whose longer side is at
// most max_side: the largest that still leaves at least twice max_side, so that the final
// smooth scale has pixels to spare (1 when the picture is no larger than that).
int reduction_step(QSize stored, int max_side);

// A reduced copy of a picture stored at `stored` pixels, smoothly scaled to the size a reader
// returns: neither side above max_side, aspect kept, never enlarged.
QImage scaled_to_fit(QImage reduced, QSize stored, int max_side);

// An ink printed over the picture, as a spot colour channel of a document holds it: `ink` in
// sRGB, `solidity` from 0 (a transparent ink, which darkens what it covers by its colour) to 1
// (an opaque one, which covers it).
struct Tint {
    QRgb ink;
    double solidity;
};

class ReducedPicture {
  public:
    // `converter` must outlive the picture. `alpha`: each stored pixel has an alpha sample after
    // its colour samples; `premultiplied`: its colour is already multiplied by it. `tints`: after
    // those, one sample per tint, how much of its ink lies there (65535 for full ink), applied to
    // the converted colour.
    ReducedPicture(QSize stored, int step, const SrgbConverter& converter, bool alpha,
                   bool premultiplied = false, std::vector<Tint> tints = {});

    int step() const { return step_; }
    // Whether row y of the stored picture is one a reader that can skip rows should give: one
    // row in the middle of each block.
    bool sampled_row(int y) const { return y % step_ == step_ / 2 || y == last_row_; }

    // Stored row y (rows in ascending order; any of them may be left out), each pixel's samples
    // interleaved, 16 bits each.
    void add_row(int y, const std::uint16_t* samples);

    // The reduced picture (null when no row came); ARGB32 or RGB32.
    QImage finish();

  private:
    void emit_block();

    QSize stored_;
    int step_;
    const SrgbConverter& converter_;
    bool alpha_;
    std::vector<Tint> tints_;
    int stride_;  // samples per stored pixel
    int last_row_;
    int block_ = -1;   // the reduced row being summed
    int rows_in_block_ = 0;
    bool any_row_ = false;
    std::vector<std::uint64_t> sums_;
    std::vector<std::uint16_t> averaged_;
    std::vector<std::uint16_t> colours_;  // the averaged samples without the tints
    QImage image_;
};

}  // namespace tavrelle::imaging
