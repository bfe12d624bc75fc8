#include "gui/preview_thumbnails.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsRectItem>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <utility>

#include "gui/entry_guard.h"
#include "gui/preview_label.h"
#include "gui/preview_picture.h"
#include "imaging/file_detail.h"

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

PreviewThumbnails::PreviewThumbnails(QObject* parent) : QObject(parent) {
    // The window's thread is never one of them; decoding yields to it.
    pool_.setThreadPriority(QThread::LowPriority);
    connect(this, &PreviewThumbnails::results_posted, this, &PreviewThumbnails::take_results,
            Qt::QueuedConnection);
}

PreviewThumbnails::~PreviewThumbnails() {
    pool_.clear();
    pool_.waitForDone();
}

void PreviewThumbnails::set_executor(Executor executor) {
    executor_ = std::move(executor);
}

void PreviewThumbnails::begin_redraw() {
    ++generation_;
    waiting_.clear();
}

void PreviewThumbnails::end_redraw() {
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->second->generation != generation_) {
            it->second->dropped = true;
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
}

void PreviewThumbnails::forget_files() {
    known_.clear();
    // What is asked from now on is asked anew; answers to earlier requests are not taken.
    ++files_seen_;
    for (const auto& [key, request] : pending_) request->dropped = true;
    pending_.clear();
}

void PreviewThumbnails::show(QGraphicsRectItem& box, PreviewLabel& label, const std::string& path,
                             const QRectF& picture_rect, double px_per_pt, FitMode mode) {
    if (!(picture_rect.width() >= SMALLEST_PICTURE_SIDE &&
          picture_rect.height() >= SMALLEST_PICTURE_SIDE))
        return;
    int side = 0;
    if (const auto found = known_.find(path); found != known_.end()) {
        const Known& file = found->second;
        if (!file.readable) return;
        if (mode != FitMode::content_aware || file.detail) {
            const imaging::PictureFit fit = imaging::fit_picture(
                file.natural_pt, picture_rect, px_per_pt, mode, detail_or_centre(file.detail));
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
    request(path, side, picture_rect, px_per_pt, mode);
    waiting_.push_back({&box, &label, path, picture_rect, px_per_pt, mode});
}

void PreviewThumbnails::request(const std::string& path, int side, const QRectF& rect,
                                double px_per_pt, FitMode mode) {
    std::string key = request_key(path, side, mode);
    if (const auto found = pending_.find(key); found != pending_.end()) {
        found->second->generation = generation_;
        return;
    }
    auto job = std::make_shared<Request>();
    job->key = key;
    job->path = path;
    job->rect = rect;
    job->px_per_pt = px_per_pt;
    job->mode = mode;
    job->generation = generation_;
    job->files_seen = files_seen_;
    pending_.emplace(std::move(key), job);
    auto run = [this, job] { decode(job); };
    if (executor_) {
        executor_(std::move(run));
    } else {
        pool_.start(std::move(run));
    }
}

void PreviewThumbnails::decode(const std::shared_ptr<Request>& request) {
    if (request->dropped) return;
    Result result;
    result.request = request;
    // Nothing may leave a worker: a failure of any kind counts as a file that cannot be read.
    try {
        const imaging::ImageProbe probe = imaging::probe_image(request->path);
        Known& file = result.file;
        file.kind = probe.kind;
        file.natural_pt = QSizeF(probe.width_pt, probe.height_pt);
        file.stamp = probe.stamp;
        file.readable = probe.kind != imaging::ImageKind::unreadable;
        if (file.readable && request->mode == FitMode::content_aware)
            file.detail = imaging::file_detail_centre(request->path, probe.kind);
        if (file.readable) {
            const imaging::PictureFit fit =
                imaging::fit_picture(file.natural_pt, request->rect, request->px_per_pt,
                                     request->mode, detail_or_centre(file.detail));
            if (const double needed = needed_side(fit, request->rect); needed > 0) {
                result.side = ScaledImageCache::bucket_side(needed);
                result.image = cache_.image(request->path, probe.kind, probe.stamp, needed);
                file.readable = !result.image.isNull();
            }
        }
    } catch (...) {
        result.file.readable = false;
        result.image = QImage();
    }
    bool first = false;
    {
        const QMutexLocker lock(&inbox_mutex_);
        first = inbox_.empty();
        inbox_.push_back(std::move(result));
    }
    // One queued call takes every result that has come in by then.
    if (first) emit results_posted();
}

void PreviewThumbnails::take_results() {
    call_guarded([this] {
        std::vector<Result> results;
        {
            const QMutexLocker lock(&inbox_mutex_);
            results.swap(inbox_);
        }
        for (const Result& result : results) {
            const Request& request = *result.request;
            if (const auto found = pending_.find(request.key);
                found != pending_.end() && found->second == result.request)
                pending_.erase(found);
            // Taken before the files were to be looked at again: it may show a file as it was.
            if (request.files_seen != files_seen_) continue;
            Known& file = known_[request.path];
            // A fit without a detail centre says nothing of one remembered before.
            const auto detail = result.file.detail ? result.file.detail : file.detail;
            file = result.file;
            file.detail = detail;
            std::erase_if(waiting_, [&](const Waiting& slot) {
                return slot.path == request.path && finish(slot, result);
            });
        }
    });
}

bool PreviewThumbnails::finish(const Waiting& slot, const Result& result) {
    if (!result.file.readable) return true;  // the slot keeps its fill
    const Known& file = known_[slot.path];
    int side = 0;
    if (slot.mode != FitMode::content_aware || file.detail) {
        const imaging::PictureFit fit = imaging::fit_picture(
            file.natural_pt, slot.rect, slot.px_per_pt, slot.mode, detail_or_centre(file.detail));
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
    request(slot.path, side, slot.rect, slot.px_per_pt, slot.mode);
    return false;
}

void PreviewThumbnails::wait_for_pool() {
    pool_.waitForDone();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

}  // namespace tavrelle
