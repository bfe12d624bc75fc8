#pragma once

// Decodes the pictures a page view asks for on worker threads (Qt's global thread pool), into a
// cache of scaled copies shared with whoever draws them, and says so on the thread that asked, so
// that the asking thread never waits for a decode.

#include <functional>
#include <memory>
#include <string>

#include "imaging/scaled_image_cache.h"

class QObject;

namespace tavrelle::host {

class PictureLoader {
  public:
    // `arrived` runs on the thread that makes the loader, from its event loop, once after one or
    // more copies have landed in `cache` since it last ran. At most `max_threads` decodes run at
    // once (0: one per core).
    PictureLoader(std::shared_ptr<imaging::ScaledImageCache> cache, std::function<void()> arrived,
                  int max_threads = 0);
    // Cancels everything and returns at once: decodes that still run stop at their next read of
    // the file and outlive the loader only as long as that takes; `arrived` is not called again.
    ~PictureLoader();
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    // Asks for the copy that ScaledImageCache::image would make for these arguments, unless it is
    // already asked for. Requests are served in the order they were made.
    void request(const std::string& path, imaging::ImageKind kind, imaging::FileStamp stamp,
                 double needed_side);
    // Forgets the requests that have not started (a page about to be drawn asks again).
    void drop_queued();
    // Forgets the queued requests and stops the running decodes, whose pictures are not kept.
    void cancel();

    // While paused, requests queue up and none starts (so that a test can look at a page whose
    // pictures are known not to be there yet); resuming starts them.
    void set_paused(bool paused);
    // Blocks until no decode runs and none waits to start (or, paused, until none runs). The
    // `arrived` call for what landed comes later, from the event loop.
    void wait_until_idle();
    // Requests that wait to start.
    int queued() const;
    // Whether no decode runs and none waits to start (for a caller that must not block).
    bool idle() const;

  private:
    struct Shared;
    class Receiver;

    std::shared_ptr<Shared> shared_;
    Receiver* receiver_;  // owned; lives on the making thread and carries `arrived`
};

}  // namespace tavrelle::host
