#include "gui/preview_thumbnails.h"

#include <QGraphicsRectItem>

#include <algorithm>
#include <utility>

#include "gui/entry_guard.h"
#include "gui/preview_label.h"
#include "gui/preview_picture.h"

namespace tavrelle {
namespace {

using imaging::FitMode;
using imaging::ScaledImageCache;

// A slot smaller than this in either direction gets no picture.
constexpr double SMALLEST_PICTURE_SIDE = 2.0;
// The copy drawn for a slot need not be sharper than this many times the slot's longer side: only
// an actual-size fit of a large picture shows so small a part of it, and its copy would otherwise
// be the whole picture at screen size.
constexpr double MOST_SIDES_PER_SLOT = 4.0;

// The longer side, in pixels, of the copy a fit needs; 0 when nothing of it shows.
double needed_side(const imaging::PictureFit& fit, const QRectF& rect) {
    if (fit.empty()) return 0;
    const double drawn = std::max(fit.picture.width(), fit.picture.height());
    return std::min(drawn, MOST_SIDES_PER_SLOT * std::max(rect.width(), rect.height()));
}

std::pair<double, double> detail_or_centre(const std::optional<std::pair<double, double>>& detail) {
    return detail.value_or(std::pair{0.5, 0.5});
}

// Requests for the same file, copy size and need of a detail centre are one. Side 0: the file is
// not known yet, the worker decides the size.
std::string request_key(const std::string& path, int side, FitMode mode) {
    std::string key = path;
    key += '\n';
    key += std::to_string(side);
    key += mode == FitMode::content_aware ? "\nd" : "\n";
    return key;
}

}  // namespace

PreviewThumbnails::PreviewThumbnails(imaging::DecodeService& service)
    : cache_(*service.cache()),
      decodes_(service, imaging::DecodePriority::on_screen,
               [this](std::vector<imaging::Decoded> results) {
                   call_guarded([&] { take(std::move(results)); });
               }) {}

void PreviewThumbnails::begin_redraw() {
    waiting_.clear();
    round_.clear();
    in_redraw_ = true;
}

void PreviewThumbnails::end_redraw() {
    in_redraw_ = false;
    decodes_.ask_round(std::move(round_));
    round_.clear();
}

void PreviewThumbnails::forget_files() {
    known_.clear();
    decodes_.cancel();
}

void PreviewThumbnails::show(QGraphicsRectItem& box, PreviewLabel& label, const std::string& path,
                             const QRectF& picture_rect, double px_per_pt, FitMode mode,
                             bool turn) {
    if (!(picture_rect.width() >= SMALLEST_PICTURE_SIDE &&
          picture_rect.height() >= SMALLEST_PICTURE_SIDE))
        return;
    int side = 0;
    if (const auto found = known_.find(path); found != known_.end()) {
        const Known& file = found->second;
        if (!file.readable) return;
        if (mode != FitMode::content_aware || file.detail) {
            const imaging::PictureFit fit =
                imaging::fit_picture(file.natural_pt, picture_rect, px_per_pt, mode,
                                     detail_or_centre(file.detail), turn);
            if (fit.empty()) return;
            const double needed = needed_side(fit, picture_rect);
            if (const std::optional<QImage> copy =
                    cache_.find(path, file.kind, file.stamp, needed)) {
                // The cache remembers a file that could not be decoded as a null image.
                if (!copy->isNull()) draw_slot_picture(box, label, *copy, fit);
                return;
            }
            side = ScaledImageCache::bucket_side(needed);
        }
    }
    request(path, side, picture_rect, px_per_pt, mode, turn);
    waiting_.push_back({&box, &label, path, picture_rect, px_per_pt, mode, turn});
}

void PreviewThumbnails::request(const std::string& path, int side, const QRectF& rect,
                                double px_per_pt, FitMode mode, bool turn) {
    imaging::DecodeRequest request;
    request.path = path;
    request.detail = mode == FitMode::content_aware;
    // The file is probed again: it may have changed since it was known.
    request.side = [rect, px_per_pt, mode, turn](const imaging::Decoded& file) {
        const QSizeF natural(file.probe.width_pt, file.probe.height_pt);
        return needed_side(imaging::fit_picture(natural, rect, px_per_pt, mode,
                                                detail_or_centre(file.detail), turn),
                           rect);
    };
    std::string key = request_key(path, side, mode);
    if (in_redraw_) {
        round_.emplace_back(std::move(key), std::move(request));
    } else {
        decodes_.request(std::move(key), std::move(request));
    }
}

void PreviewThumbnails::take(std::vector<imaging::Decoded> results) {
    // Answers come from the event loop, never within a redraw: one that returned early (a canvas
    // too small for slots) has not handed over what it asked for yet.
    if (in_redraw_) end_redraw();
    for (const imaging::Decoded& result : results) {
        Known& file = known_[result.path];
        // A fit without a detail centre says nothing of one remembered before.
        const auto detail = result.detail ? result.detail : file.detail;
        file.readable = result.readable;
        file.kind = result.probe.kind;
        file.natural_pt = QSizeF(result.probe.width_pt, result.probe.height_pt);
        file.stamp = result.probe.stamp;
        file.detail = detail;
        std::erase_if(waiting_, [&](const Waiting& slot) {
            return slot.path == result.path && finish(slot, result);
        });
    }
}

bool PreviewThumbnails::finish(const Waiting& slot, const imaging::Decoded& result) {
    if (!result.readable) return true;  // the slot keeps its fill
    const Known& file = known_[slot.path];
    int side = 0;
    if (slot.mode != FitMode::content_aware || file.detail) {
        const imaging::PictureFit fit =
            imaging::fit_picture(file.natural_pt, slot.rect, slot.px_per_pt, slot.mode,
                                 detail_or_centre(file.detail), slot.turn);
        if (fit.empty()) return true;
        side = ScaledImageCache::bucket_side(needed_side(fit, slot.rect));
        // A copy made for another layout serves as long as it is at least as large as this one's,
        // or is the whole file (smaller than its bucket: the cache never enlarges).
        const int copy_side = std::max(result.image.width(), result.image.height());
        if (!result.image.isNull() && (result.side >= side || copy_side < result.side)) {
            draw_slot_picture(*slot.box, *slot.label, result.image, fit);
            return true;
        }
    }
    // The result was asked for by an earlier layout of the slot: ask again for this one.
    request(slot.path, side, slot.rect, slot.px_per_pt, slot.mode, slot.turn);
    return false;
}

std::unordered_map<std::string, imaging::FileStamp> PreviewThumbnails::undecodable_files() const {
    std::unordered_map<std::string, imaging::FileStamp> files;
    for (const auto& [path, file] : known_)
        if (!file.readable) files.emplace(path, file.stamp);
    return files;
}

void PreviewThumbnails::wait_for_pool() {
    // An answer may ask again (a slot whose layout changed meanwhile): until none is left.
    do {
        decodes_.wait_until_idle();
        decodes_.deliver();
    } while (!decodes_.idle() && !decodes_.paused());
}

}  // namespace tavrelle
