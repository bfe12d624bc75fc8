#pragma once

// Scaled-down copies of image files for drawing, shared by every thread that draws or decodes them.

#include <QImage>
#include <QMutex>

#include <cstddef>
#include <list>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>

#include "imaging/image_probe.h"

namespace tavrelle::imaging {

// Decoded copies at a few power-of-two sizes, keyed by path, kind, the file's version (its stamp:
// a changed file is another picture) and size; the least recently used are dropped first once their
// pixels pass the byte budget. A file that cannot be read is remembered as a null image. Every
// member may be called from any thread; decoding happens outside the lock, so threads that find
// their copy never wait for another thread's decode.
class ScaledImageCache {
  public:
    static constexpr std::size_t DEFAULT_BUDGET_BYTES = std::size_t{256} << 20;
    static constexpr int MIN_SIDE = 32;
    static constexpr int MAX_SIDE = 4096;

    explicit ScaledImageCache(std::size_t budget_bytes = DEFAULT_BUDGET_BYTES);

    // The longer side of the copies made for `needed_side` pixels: the power of two at or above
    // it, between MIN_SIDE and MAX_SIDE (MIN_SIDE for a side that is not a number).
    static int bucket_side(double needed_side);
    // The one name of a copy: the file, how it is read, its version and the copy's bucket side.
    static std::string key_of(const std::string& path, ImageKind kind, FileStamp stamp, int side);

    // The file's picture at version `stamp`, its longer side at most bucket_side(needed_side),
    // decoded by the calling thread on the first request. Two threads asking for the same missing
    // copy at once may both decode it; the first one stored is kept and returned to both. Copies
    // are in the formats QPainter draws fastest (RGB32, ARGB32_Premultiplied).
    QImage image(const std::string& path, ImageKind kind, FileStamp stamp, double needed_side);

    // The same for a decode that may be called off: once `stop` is requested the decode gives up
    // (load_scaled_image) and a null QImage is returned without being remembered, so the file is
    // read again on the next request. A reader that throws makes the file one that cannot be
    // read (guarded_decode in decode_service.h).
    QImage image(const std::string& path, ImageKind kind, FileStamp stamp, double needed_side,
                 std::stop_token stop);

    // The same copy when it is already there, else nothing; never decodes (for a thread that must
    // not wait).
    std::optional<QImage> find(const std::string& path, ImageKind kind, FileStamp stamp,
                               double needed_side);

    void clear();
    std::size_t bytes() const;  // pixels held, in bytes

  private:
    struct Entry {
        std::string key;
        QImage image;
    };

    // With the mutex held: the entry made most recent, or null.
    const QImage* touch(const std::string& key);

    const std::size_t budget_bytes_;
    mutable QMutex mutex_;
    std::size_t bytes_ = 0;
    std::list<Entry> entries_;  // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

}  // namespace tavrelle::imaging
