#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "imaging/decode_queue.h"
#include "imaging/decode_service.h"
#include "imaging/image_probe.h"
#include "imaging/picture_fit.h"

class QGraphicsRectItem;

namespace tavrelle {

class PreviewLabel;

// The pictures of the preview's filled slots. A slot whose picture is ready gets it at once;
// otherwise it is asked of the decode service and the slot keeps its fill until the answer
// arrives, on this object's thread, which then draws into that slot only. The window thread never
// reads a file here. Copies come from the service's cache (by path, file version and size); what
// each file is (kind, natural size, version, detail centre) is remembered from the answers until
// forget_files().
class PreviewThumbnails {
  public:
    explicit PreviewThumbnails(imaging::DecodeService& service = imaging::decode_service());
    PreviewThumbnails(const PreviewThumbnails&) = delete;
    PreviewThumbnails& operator=(const PreviewThumbnails&) = delete;

    // Brackets one redraw: begin before the scene's items go (forgets the slots waiting for a
    // picture), end after the slots are drawn (drops the requests not started that this redraw did
    // not ask for again: the layout has changed since).
    void begin_redraw();
    void end_redraw();

    // Draws the picture of the file at path into the slot's box, fitted into picture_rect (scene
    // pixels) by mode, when it is ready; else asks for it and draws it when it arrives, as long as
    // the slot is in the scene and the result fits it. px_per_pt is the preview's scale, for
    // actual size; turn_to_frame turns a picture whose orientation differs from the slot's a
    // quarter clockwise first (imaging::fit_picture). A file that cannot be read leaves the slot
    // as it is.
    void show(QGraphicsRectItem& box, PreviewLabel& label, const std::string& path,
              const QRectF& picture_rect, double px_per_pt, imaging::FitMode mode,
              bool turn_to_frame = false);

    // Looks at every file again from the next request on (a folder was read, or the pictures were
    // turned on): what was asked before is stopped and its answers are not taken. The decoded
    // copies stay: they are keyed by the file's version.
    void forget_files();

    // The requests (tests pause them, wait for them and take their answers).
    imaging::DecodeQueue& decodes() { return decodes_; }
    // Blocks until every request has been answered, then takes the answers (tests and benchmarks;
    // the window never waits).
    void wait_for_pool();

    // Slots of the scene still waiting for their picture.
    std::size_t waiting_slots() const { return waiting_.size(); }

    // The files whose answers said they could not be read, each with the version that was read,
    // since forget_files().
    std::unordered_map<std::string, imaging::FileStamp> undecodable_files() const;

  private:
    // What a file is, as a worker found it.
    struct Known {
        bool readable = false;
        imaging::ImageKind kind = imaging::ImageKind::unreadable;
        QSizeF natural_pt;
        imaging::FileStamp stamp;
        std::optional<std::pair<double, double>> detail;
    };
    struct Waiting {
        QGraphicsRectItem* box;
        PreviewLabel* label;
        std::string path;
        QRectF rect;
        double px_per_pt;
        imaging::FitMode mode;
        bool turn;
    };

    void request(const std::string& path, int side, const QRectF& rect, double px_per_pt,
                 imaging::FitMode mode, bool turn);
    void take(std::vector<imaging::Decoded> results);
    // Draws a waiting slot from a result when the result fits it; true when it is done with.
    bool finish(const Waiting& slot, const imaging::Decoded& result);

    imaging::ScaledImageCache& cache_;
    std::unordered_map<std::string, Known> known_;  // by path
    std::vector<Waiting> waiting_;
    // What the redraw under way asks for, handed to the queue at its end (DecodeQueue::ask_round).
    std::vector<std::pair<std::string, imaging::DecodeRequest>> round_;
    bool in_redraw_ = false;
    imaging::DecodeQueue decodes_;  // last: its answers reach the members above
};

}  // namespace tavrelle
