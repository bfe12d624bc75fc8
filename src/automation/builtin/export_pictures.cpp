#include "automation/builtin/export_pictures.h"

#include <QRunnable>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "automation/builtin/pdf_image_splicer.h"
#include "imaging/image_probe.h"

namespace tavrelle::host {

bool shows_graphic(const Graphic& graphic, const RectMm& frame) {
    const RectMm placed = graphic.rect_mm();
    if (!placed.has_area()) return false;
    const RectMm visible = placed.intersected(frame);
    return visible.width() > 0 && visible.height() > 0;
}

QImage decode_export_picture(const Graphic& graphic, int longer_side, std::stop_token stop) {
    return imaging::load_scaled_image(graphic.path, graphic.kind, longer_side, std::move(stop));
}

namespace {

// The picture is cropped to the part that shows before it goes to the writer, so a heavily
// cropped photo does not carry its hidden pixels along.
ExportPicture prepare(const ExportPictureJob& job, bool encode, const ExportDecode& decode,
                      std::stop_token stop) {
    const Graphic& graphic = job.graphic;
    const RectMm placed = graphic.rect_mm();
    const RectMm visible = placed.intersected(job.frame);
    QImage picture;
    if (graphic.kind != GraphicKind::unreadable) {
        const double longer_mm = std::max(placed.width(), placed.height());
        const double wanted = std::ceil(longer_mm / MM_PER_INCH * EXPORT_PPI);
        const int side = static_cast<int>(std::clamp(wanted, 1.0, double{EXPORT_MAX_SIDE}));
        picture = decode ? decode(graphic, side, std::move(stop))
                         : decode_export_picture(graphic, side, std::move(stop));
    }
    ExportPicture result;
    if (picture.isNull()) {
        result.kind = ExportPicture::Kind::placeholder;
        return result;
    }
    const double px_per_mm_x = picture.width() / placed.width();
    const double px_per_mm_y = picture.height() / placed.height();
    const QRect source =
        QRectF((visible.left - placed.left) * px_per_mm_x, (visible.top - placed.top) * px_per_mm_y,
               visible.width() * px_per_mm_x, visible.height() * px_per_mm_y)
            .toAlignedRect()
            .intersected(picture.rect());
    if (source.isEmpty()) return result;
    // The whole pixels around the visible part, drawn where they belong; the frame's clip trims
    // the rest.
    result.source_mm = {placed.left + source.left() / px_per_mm_x,
                        placed.top + source.top() / px_per_mm_y,
                        placed.left + (source.left() + source.width()) / px_per_mm_x,
                        placed.top + (source.top() + source.height()) / px_per_mm_y};
    result.image = picture.copy(source);
    picture = QImage();
    result.pixels = result.image.size();
    result.kind = ExportPicture::Kind::image;
    if (encode) {
        if (QByteArray jpeg = encode_pdf_jpeg(result.image); !jpeg.isEmpty()) {
            result.jpeg = std::move(jpeg);
            result.image = QImage();
            result.kind = ExportPicture::Kind::jpeg;
        }
    }
    return result;
}

}  // namespace

ExportPicture prepare_export_picture(const ExportPictureJob& job, bool encode,
                                     const ExportDecode& decode, std::stop_token stop) noexcept {
    try {
        return prepare(job, encode, decode, std::move(stop));
    } catch (const std::exception& error) {
        qWarning("PDF export: %s drawn as a placeholder: %s", job.graphic.path.c_str(),
                 error.what());
    } catch (...) {
        qWarning("PDF export: %s drawn as a placeholder", job.graphic.path.c_str());
    }
    ExportPicture placeholder;
    placeholder.kind = ExportPicture::Kind::placeholder;
    return placeholder;
}

struct ExportPicturePipeline::State {
    State(const std::vector<ExportPictureJob>& jobs, ExportDecode decode)
        : jobs(jobs), decode(std::move(decode)), results(jobs.size()) {}

    const std::vector<ExportPictureJob>& jobs;
    const ExportDecode decode;
    std::stop_source stop;
    std::mutex mutex;  // guards results
    std::condition_variable ready;
    std::vector<std::optional<ExportPicture>> results;
};

ExportPicturePipeline::ExportPicturePipeline(const std::vector<ExportPictureJob>& jobs,
                                             int threads, ExportDecode decode)
    : state_(std::make_shared<State>(jobs, std::move(decode))),
      in_flight_(2 * static_cast<std::size_t>(std::max(1, threads))) {
    pool_.setMaxThreadCount(std::max(1, threads));
    submit();
}

ExportPicturePipeline::~ExportPicturePipeline() {
    state_->stop.request_stop();
    pool_.clear();
    pool_.waitForDone();
}

void ExportPicturePipeline::submit() {
    const std::size_t limit = std::min(state_->jobs.size(), taken_ + in_flight_);
    for (; submitted_ < limit; ++submitted_) {
        pool_.start(QRunnable::create([state = state_, index = submitted_] {
            const std::stop_token stop = state->stop.get_token();
            if (stop.stop_requested()) return;
            ExportPicture picture =
                prepare_export_picture(state->jobs[index], true, state->decode, stop);
            const std::lock_guard lock(state->mutex);
            state->results[index] = std::move(picture);
            state->ready.notify_all();
        }));
    }
}

std::optional<ExportPicture> ExportPicturePipeline::next(const std::function<bool()>& waiting) {
    Q_ASSERT(taken_ < state_->jobs.size());
    std::optional<ExportPicture> picture;
    {
        std::unique_lock lock(state_->mutex);
        auto& slot = state_->results[taken_];
        while (!state_->ready.wait_for(lock, std::chrono::milliseconds(EXPORT_PROGRESS_MS),
                                       [&] { return slot.has_value(); })) {
            lock.unlock();
            const bool go_on = !waiting || waiting();
            lock.lock();
            if (!go_on) {
                state_->stop.request_stop();
                return std::nullopt;
            }
        }
        picture = std::exchange(slot, std::nullopt);
    }
    ++taken_;
    submit();
    return picture;
}

}  // namespace tavrelle::host
