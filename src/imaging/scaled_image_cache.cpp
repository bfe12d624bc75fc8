/*
 * Keeps decoded pictures in a list ordered by last use, with a hash index from key to list node. A
 * request rounds its side to a bucket, builds the key and looks it up under the mutex; on a miss
 * it decodes with the mutex released, then locks and looks again before storing. The list, the
 * index and the byte count change together under that one mutex.
 */
#include "imaging/scaled_image_cache.h"

#include <QMutexLocker>

#include "imaging/decode_service.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace tavrelle::imaging {

namespace {

std::size_t image_bytes(const QImage& image) {
    return static_cast<std::size_t>(image.sizeInBytes());
}

}  // namespace

std::string ScaledImageCache::key_of(const std::string& path, ImageKind kind, FileStamp stamp,
                                     int side) {
    // The four numbers come last, so a path that itself holds a newline still cannot yield another
    // copy's key.
    std::string key = path;
    for (const qint64 field :
         {qint64{static_cast<int>(kind)}, qint64{side}, stamp.size, stamp.modified}) {
        key += '\n';
        key += std::to_string(field);
    }
    return key;
}

ScaledImageCache::ScaledImageCache(std::size_t budget_bytes) : budget_bytes_(budget_bytes) {}

// Written so that a side that is not a number (a graphic scaled to nothing) lands on the smallest
// size instead of an undefined conversion.
int ScaledImageCache::bucket_side(double needed_side) {
    // A side of 300 becomes 512, 32.1 is first raised to 33 and becomes 64, and 5000 is capped at
    // 4096.
    double side = MIN_SIDE;
    if (needed_side > side) side = std::min(std::ceil(needed_side), double{MAX_SIDE});
    return static_cast<int>(std::bit_ceil(static_cast<unsigned>(side)));
}

const QImage* ScaledImageCache::touch(const std::string& key) {
    const auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    // splice relinks the node without copying it, so the iterators in index_ stay valid.
    entries_.splice(entries_.begin(), entries_, found->second);
    return &found->second->image;
}

std::optional<QImage> ScaledImageCache::find(const std::string& path, ImageKind kind,
                                             FileStamp stamp, double needed_side) {
    const std::string key = key_of(path, kind, stamp, bucket_side(needed_side));
    const QMutexLocker lock(&mutex_);
    if (const QImage* image = touch(key)) return *image;
    return std::nullopt;
}

QImage ScaledImageCache::image(const std::string& path, ImageKind kind, FileStamp stamp,
                               double needed_side) {
    return image(path, kind, stamp, needed_side, std::stop_token{});
}

QImage ScaledImageCache::image(const std::string& path, ImageKind kind, FileStamp stamp,
                               double needed_side, std::stop_token stop) {
    const int side = bucket_side(needed_side);
    std::string key = key_of(path, kind, stamp, side);
    {
        const QMutexLocker lock(&mutex_);
        if (const QImage* image = touch(key)) return *image;
    }
    QImage decoded =
        guarded_decode([&] { return load_scaled_image(path, kind, side, stop); }, QImage());
    // Tested before anything is stored, or an abandoned decode would be remembered as an
    // unreadable file.
    if (stop.stop_requested()) return {};
    if (!decoded.isNull() && decoded.format() != QImage::Format_RGB32 &&
        decoded.format() != QImage::Format_ARGB32_Premultiplied)
        decoded = decoded.convertToFormat(
            decoded.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);

    const QMutexLocker lock(&mutex_);
    if (const QImage* image = touch(key)) return *image;  // another thread was quicker
    // Counted after the format conversion, so the budget measures the pixels really held; a null
    // image adds 0.
    bytes_ += image_bytes(decoded);
    entries_.push_front(Entry{key, std::move(decoded)});
    index_.emplace(std::move(key), entries_.begin());
    // The newest entry stays even when it alone passes the budget: it is about to be drawn.
    while (bytes_ > budget_bytes_ && entries_.size() > 1) {
        bytes_ -= image_bytes(entries_.back().image);
        // The index entry goes first, since its key is read from the node that pop_back destroys.
        index_.erase(entries_.back().key);
        entries_.pop_back();
    }
    return entries_.front().image;
}

void ScaledImageCache::clear() {
    const QMutexLocker lock(&mutex_);
    // Pictures already returned share their pixel data by reference count and outlive this.
    entries_.clear();
    index_.clear();
    bytes_ = 0;
}

std::size_t ScaledImageCache::bytes() const {
    const QMutexLocker lock(&mutex_);
    return bytes_;
}

}  // namespace tavrelle::imaging
