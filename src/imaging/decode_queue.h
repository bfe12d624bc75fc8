#pragma once

// One asker's requests to the decode service (a window's): keyed so that one copy is asked once,
// served in the order asked on the service's workers, each with a stop token, and answered on the
// thread that made the queue through a queued call, so that the asking thread never waits for a
// decode.

#include <QImage>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imaging/decode_service.h"
#include "imaging/image_probe.h"

namespace tavrelle::imaging {

// What a worker found of a file and made of it.
struct Decoded {
    std::string key;   // the request's
    std::string path;  // the file
    // The file could be read: probed (when asked to) and, when a copy was wanted, decoded. False
    // also when a reader threw.
    bool readable = false;
    ImageProbe probe;                                 // kind, natural size, version
    std::optional<std::pair<double, double>> detail;  // the detail centre, when asked for
    QImage image;  // the copy (from the service's cache); null when none was wanted or made
    int side = 0;  // the copy's bucket (ScaledImageCache::bucket_side); 0 with no copy
};

// What to decode.
struct DecodeRequest {
    std::string path;
    // What is known of the file (kind and version); without it the worker probes the file first.
    std::optional<ImageProbe> probe;
    // Work out the detail centre of the file as well (a content-aware fit).
    bool detail = false;
    // The longer side, in pixels, wanted of the copy once the file is known (probe and detail
    // filled in); 0 or less for no copy. Runs on the worker.
    std::function<double(const Decoded&)> side;
};

class DecodeQueue {
  public:
    // Answers reach `arrived` on the thread that makes the queue, from its event loop: every
    // result that has come in since the last call, in one call. At most the service's thread
    // count of this queue's decodes run at once, at `priority`.
    using Arrived = std::function<void(std::vector<Decoded> results)>;
    DecodeQueue(DecodeService& service, DecodePriority priority, Arrived arrived);
    // Stops everything and returns at once: decodes that still run stop at their next read of the
    // file and outlive the queue only as long as that takes; `arrived` is not called again.
    ~DecodeQueue();
    DecodeQueue(const DecodeQueue&) = delete;
    DecodeQueue& operator=(const DecodeQueue&) = delete;

    // Asks for `request` under `key`, unless that key is queued, running or answered and not yet
    // delivered.
    void request(std::string key, DecodeRequest request);
    // Forgets the requests that have not started (a redraw about to ask again).
    void drop_queued();
    // One round of asking, for an asker that asks for everything it shows at every redraw (the
    // preview), in one go: what is queued, running or not yet delivered stays as it is, the rest
    // is queued in the order given, and the queued requests that the round does not ask for again
    // are dropped. One lock for the whole round, so that a redraw does not contend with the
    // workers request by request.
    void ask_round(std::vector<std::pair<std::string, DecodeRequest>> requests);
    // Forgets the queued requests and stops the running ones, whose results are not delivered.
    void cancel();

    // While paused, requests queue up and none starts (so that a test can look at what shows
    // before the pictures are there); resuming starts them.
    void set_paused(bool paused);
    // Blocks until no decode runs and none waits to start (or, paused, until none runs). The
    // `arrived` call for what landed comes later, from the event loop.
    void wait_until_idle();
    // Delivers at once what has arrived (tests and benchmarks; the event loop does it otherwise).
    void deliver();
    bool paused() const;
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

}  // namespace tavrelle::imaging
