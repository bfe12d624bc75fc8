/*
 * Sums stored rows into blocks of step × step pixels and turns each finished row of blocks into
 * one row of the output image. reduction_step gives the factor, add_row takes the rows in
 * ascending order, and finish hands the image over; scaled_to_fit then brings it to its exact
 * size. add_row calls emit_block when a row belongs to a new block, and finish calls it for the
 * last one. The sums and the row count describe the current block alone and are cleared after it
 * is written.
 */
#include "imaging/reduced_picture.h"

#include <algorithm>
#include <utility>

namespace tavrelle::imaging {

int reduction_step(QSize stored, int max_side) {
    const int longer = std::max(stored.width(), stored.height());
    // The division below rounds down, so the reduced side stays at twice max_side or more: 7000
    // pixels at a max_side of 1000 give 7000 / 2000 = 3, which leaves 2334.
    if (max_side < 1 || longer <= 2 * max_side) return 1;
    return longer / (2 * max_side);
}

QImage scaled_to_fit(QImage reduced, QSize stored, int max_side) {
    if (reduced.isNull()) return reduced;
    // Worked out from the stored size, because the reduced one was rounded up to whole blocks. A
    // 4000 × 10 picture at 100 scales to 100 × 0, which expandedTo lifts to 100 × 1.
    const QSize wanted = stored.width() <= max_side && stored.height() <= max_side
                             ? stored
                             : stored.scaled(max_side, max_side, Qt::KeepAspectRatio)
                                   .expandedTo(QSize(1, 1));
    if (reduced.size() == wanted) return reduced;
    return reduced.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// stride_ reads the size of tints_ after the move, so tints_ must stay declared before stride_ in
// the class.
ReducedPicture::ReducedPicture(QSize stored, int step, const SrgbConverter& converter, bool alpha,
                               bool premultiplied, std::vector<Tint> tints)
    : stored_(stored),
      step_(std::max(1, step)),
      converter_(converter),
      alpha_(alpha),
      tints_(std::move(tints)),
      stride_(colour_channels(converter.model()) + (alpha ? 1 : 0) +
              static_cast<int>(tints_.size())),
      last_row_(stored.height() - 1) {
    // Rounded up so that a partial block at the edge gets its pixel: 7 columns at step 3 make 3,
    // the last from one column.
    const int width = (stored.width() + step_ - 1) / step_;
    const int height = (stored.height() + step_ - 1) / step_;
    sums_.assign(static_cast<std::size_t>(width) * stride_, 0);
    averaged_.resize(sums_.size());
    image_ = QImage(width, height,
                    !alpha               ? QImage::Format_RGB32
                    : premultiplied ? QImage::Format_ARGB32_Premultiplied
                                         : QImage::Format_ARGB32);
    // Blocks that receive no row keep this fill.
    if (!image_.isNull()) image_.fill(alpha ? Qt::transparent : Qt::white);
}

void ReducedPicture::add_row(int y, const std::uint16_t* samples) {
    if (image_.isNull() || y < 0 || y >= stored_.height()) return;
    const int block = y / step_;
    // Rows must ascend because a late row of an earlier block would overwrite the output already
    // written for it.
    if (block != block_) {
        emit_block();
        block_ = block;
    }
    ++rows_in_block_;
    any_row_ = true;
    const int width = image_.width();
    for (int out = 0; out < width; ++out) {
        const int from = out * step_, to = std::min(stored_.width(), from + step_);
        std::uint64_t* sum = sums_.data() + static_cast<std::size_t>(out) * stride_;
        for (int x = from; x < to; ++x) {
            const std::uint16_t* p = samples + static_cast<std::size_t>(x) * stride_;
            for (int c = 0; c < stride_; ++c) sum[c] += p[c];
        }
    }
}

void ReducedPicture::emit_block() {
    if (block_ < 0 || rows_in_block_ == 0) return;
    const int width = image_.width();
    for (int out = 0; out < width; ++out) {
        const int columns = std::min(stored_.width(), (out + 1) * step_) - out * step_;
        // Only samples really summed are counted, so narrow edge blocks and left-out rows do not
        // darken the average.
        const auto count = static_cast<std::uint64_t>(columns) * rows_in_block_;
        for (int c = 0; c < stride_; ++c) {
            const std::size_t i = static_cast<std::size_t>(out) * stride_ + c;
            averaged_[i] = static_cast<std::uint16_t>((sums_[i] + count / 2) / count);
        }
    }
    auto* out = reinterpret_cast<QRgb*>(image_.scanLine(block_));
    if (tints_.empty()) {
        converter_.convert(averaged_.data(), width, alpha_, out);
    } else {
        // The converter takes rows of colour and alpha alone, so the tint samples are cut out
        // first.
        const int own = stride_ - static_cast<int>(tints_.size());
        colours_.resize(static_cast<std::size_t>(width) * own);
        for (int x = 0; x < width; ++x)
            std::copy_n(averaged_.begin() + static_cast<std::ptrdiff_t>(x) * stride_, own,
                        colours_.begin() + static_cast<std::ptrdiff_t>(x) * own);
        converter_.convert(colours_.data(), width, alpha_, out);
        for (int x = 0; x < width; ++x) {
            const std::uint16_t* amounts =
                averaged_.data() + static_cast<std::size_t>(x) * stride_ + own;
            double rgb[3] = {static_cast<double>(qRed(out[x])), static_cast<double>(qGreen(out[x])),
                             static_cast<double>(qBlue(out[x]))};
            for (std::size_t t = 0; t < tints_.size(); ++t) {
                const double amount = amounts[t] / 65535.0, s = tints_[t].solidity;
                const int ink[3] = {qRed(tints_[t].ink), qGreen(tints_[t].ink),
                                    qBlue(tints_[t].ink)};
                for (int c = 0; c < 3; ++c) {
                    // With a channel at 200, ink 100 and amount 0.5, darkened is about 139.2 and
                    // covered is 150; a solidity of 0.5 gives 144.6, stored as 145.
                    const double darkened = rgb[c] * (1 - amount + amount * ink[c] / 255.0);
                    const double covered = rgb[c] * (1 - amount) + ink[c] * amount;
                    rgb[c] = (1 - s) * darkened + s * covered;
                }
            }
            out[x] = qRgba(static_cast<int>(rgb[0] + 0.5), static_cast<int>(rgb[1] + 0.5),
                           static_cast<int>(rgb[2] + 0.5), qAlpha(out[x]));
        }
    }
    std::fill(sums_.begin(), sums_.end(), 0);
    rows_in_block_ = 0;
}

QImage ReducedPicture::finish() {
    emit_block();
    block_ = -1;
    if (!any_row_) return {};
    return std::move(image_);
}

}  // namespace tavrelle::imaging
