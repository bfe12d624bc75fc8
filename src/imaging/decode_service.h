#pragma once

// The process's decoding: one pool of worker threads (one per core) shared by everyone who decodes
// pictures, what is on screen first, and one cache of scaled copies. The preview and the document
// window ask through a DecodeQueue of their own (decode_queue.h); the PDF export runs its pictures
// on the same pool at a lower priority.

#include <QThreadPool>
#include <QtGlobal>

#include <exception>
#include <functional>
#include <memory>
#include <stop_token>

#include "imaging/scaled_image_cache.h"

namespace tavrelle::imaging {

// Who waits for a decode, highest first: queued work of a higher priority starts before any of a
// lower one.
enum class DecodePriority {
    export_pictures = 1,  // the PDF export's pictures, ahead of the writer
    on_screen = 2,        // what a window shows now
};

// The one exception barrier of decoding: what `decode` returns, or `unreadable` whatever it throws
// (a reader's exception, memory running out), so that a picture that breaks a reader is a picture
// that cannot be read and no worker dies with the exception. With `who`, the failure is logged as
// a warning naming `who` and the file at `path`.
template <class Decode, class Result>
Result guarded_decode(Decode&& decode, Result unreadable, const char* who = nullptr,
                      const char* path = "") noexcept {
    try {
        return decode();
    } catch (const std::exception& error) {
        if (who) qWarning("%s: %s drawn as a placeholder: %s", who, path, error.what());
    } catch (...) {
        if (who) qWarning("%s: %s drawn as a placeholder", who, path);
    }
    return unreadable;
}

class DecodeService {
  public:
    // `threads` workers (0: one per core) and a cache of `cache_budget_bytes`.
    explicit DecodeService(int threads = 0,
                           std::size_t cache_budget_bytes = ScaledImageCache::DEFAULT_BUDGET_BYTES);
    // Stops every decode (at its next read of the file) and waits for the workers to end.
    ~DecodeService();
    DecodeService(const DecodeService&) = delete;
    DecodeService& operator=(const DecodeService&) = delete;

    // The copies every window draws from, shared with whoever holds the pointer.
    const std::shared_ptr<ScaledImageCache>& cache() const { return cache_; }
    int threads() const;

    // Runs `work` on a worker, after the queued work of a higher priority, with a token that is
    // stopped when the service goes. What `work` throws is caught and dropped: work that must
    // answer catches for itself (guarded_decode).
    void start(DecodePriority priority, std::function<void(std::stop_token)> work);

    // Blocks until no work runs or waits (tests and benchmarks; windows never wait).
    void wait_until_done();
    // Stops every decode for good, drops what waits and waits for what runs to stop (at its next
    // read of a file): the end of the program.
    void shut_down();

  private:
    std::shared_ptr<ScaledImageCache> cache_;
    std::stop_source stop_;
    QThreadPool pool_;
};

// The process's one service, made on first use with a worker per core; it shuts down with Qt's
// application object (or at the end of the program without one). Make it on the GUI thread.
DecodeService& decode_service();

}  // namespace tavrelle::imaging
