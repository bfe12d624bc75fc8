#include "automation/builtin/export_pictures.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <utility>

#include <QTransform>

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
    // A turned graphic: its pixels are turned as the page shows them, before the crop.
    if (const int quarters = graphic.clockwise_quarters(); quarters != 0)
        picture = picture.transformed(QTransform().rotate(90.0 * quarters));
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
    ExportPicture placeholder;
    placeholder.kind = ExportPicture::Kind::placeholder;
    return imaging::guarded_decode([&] { return prepare(job, encode, decode, std::move(stop)); },
                                   std::move(placeholder), "PDF export", job.graphic.path.c_str());
}

struct ExportPicturePipeline::State {
    State(const std::vector<ExportPictureJob>& jobs, int threads, ExportDecode decode,
          imaging::DecodeService& service)
        : jobs(jobs),
          decode(std::move(decode)),
          service(service),
          threads(static_cast<std::size_t>(std::max(1, threads))),
          results(jobs.size()) {}

    const std::vector<ExportPictureJob>& jobs;
    const ExportDecode decode;
    imaging::DecodeService& service;
    const std::size_t threads;
    std::stop_source stop;
    std::mutex mutex;  // guards everything below
    std::condition_variable ready;
    std::vector<std::optional<ExportPicture>> results;
    std::size_t submitted = 0, taken = 0;
    std::size_t running = 0;  // submitted and not ended
    std::size_t active = 0;   // started and not ended: these read the borrowed jobs

    // With the mutex held: starts jobs while fewer than `threads` run and fewer than 2 × threads
    // wait for the writer, so that memory stays bounded however many pictures there are.
    static void submit(const std::shared_ptr<State>& self) {
        State& state = *self;
        if (state.stop.stop_requested()) return;
        const std::size_t limit = std::min(state.jobs.size(), state.taken + 2 * state.threads);
        for (; state.submitted < limit && state.running < state.threads; ++state.submitted) {
            ++state.running;
            state.service.start(imaging::DecodePriority::export_pictures,
                                [self, index = state.submitted](std::stop_token service_stop) {
                                    run(self, index, std::move(service_stop));
                                });
        }
    }

    static void run(const std::shared_ptr<State>& self, std::size_t index,
                    std::stop_token service_stop) {
        State& state = *self;
        {
            const std::lock_guard lock(state.mutex);
            if (state.stop.stop_requested()) {
                --state.running;
                return;
            }
            ++state.active;
        }
        // Stopped by the export (a cancel, the pipeline gone) or by the service (the program ends).
        std::stop_source either;
        const std::stop_callback by_export(state.stop.get_token(),
                                           [&either] { either.request_stop(); });
        const std::stop_callback by_service(service_stop, [&either] { either.request_stop(); });
        std::optional<ExportPicture> picture;
        if (!either.stop_requested())
            picture =
                prepare_export_picture(state.jobs[index], true, state.decode, either.get_token());
        const std::lock_guard lock(state.mutex);
        --state.running;
        --state.active;
        // A stopped decode's placeholder is not the picture: the writer is gone or cancelling.
        if (picture && !either.stop_requested()) state.results[index] = std::move(*picture);
        state.ready.notify_all();
        submit(self);
    }
};

ExportPicturePipeline::ExportPicturePipeline(const std::vector<ExportPictureJob>& jobs, int threads,
                                             ExportDecode decode, imaging::DecodeService& service)
    : state_(std::make_shared<State>(jobs, threads, std::move(decode), service)) {
    const std::lock_guard lock(state_->mutex);
    State::submit(state_);
}

// The jobs are borrowed: the decodes that run end before they go; those that wait behind the
// service's other work will not start.
ExportPicturePipeline::~ExportPicturePipeline() {
    std::unique_lock lock(state_->mutex);
    state_->stop.request_stop();
    state_->ready.wait(lock, [&] { return state_->active == 0; });
}

std::optional<ExportPicture> ExportPicturePipeline::next(const std::function<bool()>& waiting) {
    std::unique_lock lock(state_->mutex);
    Q_ASSERT(state_->taken < state_->jobs.size());
    auto& slot = state_->results[state_->taken];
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
    std::optional<ExportPicture> picture = std::exchange(slot, std::nullopt);
    ++state_->taken;
    State::submit(state_);
    return picture;
}

}  // namespace tavrelle::host
