#pragma once

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QThreadPool>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "imaging/image_probe.h"
#include "imaging/picture_fit.h"
#include "imaging/scaled_image_cache.h"

class QGraphicsRectItem;

namespace tavrelle {

class PreviewLabel;

// The pictures of the preview's filled slots. A slot whose picture is ready gets it at once;
// otherwise the decoding is queued on worker threads and the slot keeps its fill until the result
// arrives, by a queued signal, on this object's thread, which then draws into that slot only. The
// window thread never reads a file here. Copies come from one imaging::ScaledImageCache (by path,
// file version and size); what each file is (kind, natural size, version, detail centre) is
// remembered from the workers' results until forget_files().
class PreviewThumbnails : public QObject {
    Q_OBJECT

  public:
    // Runs a job somewhere else, later; a job may run on any thread.
    using Executor = std::function<void(std::function<void()> job)>;

    // Jobs go to a thread pool of its own.
    explicit PreviewThumbnails(QObject* parent = nullptr);
    // Drops the queued jobs and waits for the running ones.
    ~PreviewThumbnails() override;
    PreviewThumbnails(const PreviewThumbnails&) = delete;
    PreviewThumbnails& operator=(const PreviewThumbnails&) = delete;

    // Sends the jobs to executor instead of the pool (tests hold them, then run them). Every job
    // it is given must run, or be dropped, before this object goes.
    void set_executor(Executor executor);

    // Brackets one redraw: begin before the scene's items go (forgets the slots waiting for a
    // picture), end after the slots are drawn (drops the queued requests that this redraw did not
    // ask for again: the layout has changed since).
    void begin_redraw();
    void end_redraw();

    // Draws the picture of the file at path into the slot's box, fitted into picture_rect (scene
    // pixels) by mode, when it is ready; else asks for it and draws it when it arrives, as long as
    // the slot is in the scene and the result fits it. px_per_pt is the preview's scale, for
    // actual size. A file that cannot be read leaves the slot as it is.
    void show(QGraphicsRectItem& box, PreviewLabel& label, const std::string& path,
              const QRectF& picture_rect, double px_per_pt, imaging::FitMode mode);

    // Looks at every file again from the next request on (a folder was read, or the pictures were
    // turned on); results of earlier requests are no longer taken. The decoded copies stay: they
    // are keyed by the file's version.
    void forget_files();

    // Blocks until every job given to the pool has run, then takes their results (tests and
    // benchmarks; the window never waits).
    void wait_for_pool();

    // Requests queued or running, not yet answered.
    std::size_t pending_requests() const { return pending_.size(); }
    // Slots of the scene still waiting for their picture.
    std::size_t waiting_slots() const { return waiting_.size(); }

  signals:
    // Emitted from the workers when results wait to be taken; connected queued.
    void results_posted();

  private:
    // One decoding asked for: the file and the slot's geometry at the time of asking.
    struct Request {
        std::string key, path;
        QRectF rect;
        double px_per_pt;
        imaging::FitMode mode;
        unsigned generation;
        unsigned files_seen;  // the forget_files() count when asked
        std::atomic<bool> dropped{false};
    };
    // What a file is, as a worker found it.
    struct Known {
        bool readable = false;
        imaging::ImageKind kind = imaging::ImageKind::unreadable;
        QSizeF natural_pt;
        imaging::FileStamp stamp;
        std::optional<std::pair<double, double>> detail;
    };
    struct Result {
        std::shared_ptr<Request> request;
        Known file;    // readable is false also when the copy could not be made
        QImage image;  // null when nothing of it shows in the slot
        int side = 0;  // the copy's bucket (imaging::ScaledImageCache::bucket_side)
    };
    struct Waiting {
        QGraphicsRectItem* box;
        PreviewLabel* label;
        std::string path;
        QRectF rect;
        double px_per_pt;
        imaging::FitMode mode;
    };

    void request(const std::string& path, int side, const QRectF& rect, double px_per_pt,
                 imaging::FitMode mode);
    // Runs on a worker.
    void decode(const std::shared_ptr<Request>& request);
    void take_results();
    // Draws a waiting slot from a result when the result fits it; true when it is done with.
    bool finish(const Waiting& slot, const Result& result);

    QThreadPool pool_;
    Executor executor_;
    imaging::ScaledImageCache cache_;
    unsigned generation_ = 0;
    unsigned files_seen_ = 0;  // forget_files() calls so far
    std::unordered_map<std::string, std::shared_ptr<Request>> pending_;  // by request key
    std::unordered_map<std::string, Known> known_;                       // by path
    std::vector<Waiting> waiting_;
    QMutex inbox_mutex_;
    std::vector<Result> inbox_;
};

}  // namespace tavrelle
