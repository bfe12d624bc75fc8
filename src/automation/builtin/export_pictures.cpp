#include "automation/builtin/export_pictures.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <utility>

#include <QFile>
#include <QImageReader>
#include <QTransform>

#include "automation/builtin/pdf_image_splicer.h"
#include "imaging/image_headers.h"
#include "imaging/image_probe.h"
#include "imaging/jpeg_reader.h"
#include "imaging/orientation.h"

namespace tavrelle::host {

// A graphic that only touches the frame's edge overlaps it with zero width or height and counts as
// not shown.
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

// What libjpeg holds besides the pixels while it decodes or encodes a picture.
constexpr std::size_t LIBRARY_BYTES = std::size_t{1} << 20;
// Per embedded pixel: 4 bytes decoded at up to 2 × 2 of them, 4 scaled, 6 for the encoder's
// coefficients (4:4:4, optimised tables).
constexpr double BYTES_PER_PIXEL = 4 * 4 + 4 + 6;
constexpr double ENCODER_BYTES_PER_PIXEL = 6;

std::size_t held_by(const QImage& decoded, const QImage& embedded) {
    return LIBRARY_BYTES + static_cast<std::size_t>(decoded.sizeInBytes()) +
           static_cast<std::size_t>(embedded.sizeInBytes()) +
           static_cast<std::size_t>(double(embedded.width()) * embedded.height() *
                                    ENCODER_BYTES_PER_PIXEL);
}

ExportPicture placeholder() {
    ExportPicture picture;
    picture.kind = ExportPicture::Kind::placeholder;
    return picture;
}

// The longer side, in pixels, of the whole picture as the export embeds it: EXPORT_PPI of its
// placed size.
int embedded_side(const RectMm& placed) {
    const double longer_mm = std::max(placed.width(), placed.height());
    const double wanted = std::ceil(longer_mm / MM_PER_INCH * EXPORT_PPI);
    return static_cast<int>(std::clamp(wanted, 1.0, double{EXPORT_MAX_SIDE}));
}

// `size` shrunk to fit a square of `side`, never enlarged (the reduced decoding's rule).
QSize fitted(QSize size, int side) {
    if (size.width() <= side && size.height() <= side) return size;
    return size.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// Where a part of the picture as shown, in fractions of its sides, lies in the picture as stored,
// for an Exif orientation (1-8; anything else is upright). A turn of the picture in its frame
// would compose with the orientation here.
QRectF stored_part(const QRectF& shown, int orientation) {
    const auto at = [orientation](QPointF p) {
        const double u = p.x(), v = p.y();
        switch (orientation) {
            case 2:
                return QPointF(1 - u, v);
            case 3:
                return QPointF(1 - u, 1 - v);
            case 4:
                return QPointF(u, 1 - v);
            case 5:
                return QPointF(v, u);
            case 6:
                return QPointF(v, 1 - u);
            case 7:
                return QPointF(1 - v, 1 - u);
            case 8:
                return QPointF(1 - v, u);
            default:
                return p;
        }
    };
    return QRectF(at(shown.topLeft()), at(shown.bottomRight())).normalized();
}

// The way back: 6 and 8 undo each other, every other orientation undoes itself.
QRectF shown_part(const QRectF& stored, int orientation) {
    return stored_part(stored, orientation == 6 ? 8 : orientation == 8 ? 6 : orientation);
}

// A JPEG decodes only the part that shows (imaging::read_jpeg_region), at the resolution the
// whole picture would have been embedded at, and is scaled once from there: no picture when the
// file is not one that reader takes or its read failed, and the whole picture's read then decides.
std::optional<ExportPicture> prepare_visible_part(const ExportPictureJob& job, int side,
                                                  const std::stop_token& stop) {
    const RectMm placed = job.graphic.rect_mm();
    const RectMm visible = placed.intersected(job.frame);
    QFile file(QString::fromStdString(job.graphic.path));
    if (!file.open(QIODevice::ReadOnly) || file.peek(2) != "\xFF\xD8") return std::nullopt;
    const int orientation = imaging::read_orientation(file);
    if (!file.seek(0)) return std::nullopt;
    QImageReader header(&file, "jpeg");
    const QSize stored = header.size();
    if (!stored.isValid() || stored.isEmpty()) return std::nullopt;
    const bool turned = imaging::swaps_sides(orientation);
    const QSize shown = turned ? stored.transposed() : stored;
    const QSize embedded = fitted(shown, side);
    // Pixels of the embedded picture per stored pixel, across and down the stored picture.
    const QSize embedded_stored = turned ? embedded.transposed() : embedded;
    const double scale_x = double(embedded_stored.width()) / stored.width();
    const double scale_y = double(embedded_stored.height()) / stored.height();
    const QRectF part =
        stored_part(QRectF((visible.left - placed.left) / placed.width(),
                           (visible.top - placed.top) / placed.height(),
                           visible.width() / placed.width(), visible.height() / placed.height()),
                    orientation);
    const QRect region = QRectF(part.left() * stored.width(), part.top() * stored.height(),
                                part.width() * stored.width(), part.height() * stored.height())
                             .toAlignedRect()
                             .intersected(QRect(QPoint(0, 0), stored));
    if (region.isEmpty()) return ExportPicture{};
    const QSize wanted(static_cast<int>(std::ceil(region.width() * scale_x)),
                       static_cast<int>(std::ceil(region.height() * scale_y)));
    std::optional<imaging::JpegRegion> read = imaging::read_jpeg_region(file, region, wanted, stop);
    if (!read) return std::nullopt;
    if (stop.stop_requested()) return placeholder();
    if (read->image.isNull()) return std::nullopt;
    const QSize out(std::max(1, static_cast<int>(std::lround(read->covers.width() * scale_x))),
                    std::max(1, static_cast<int>(std::lround(read->covers.height() * scale_y))));
    const QImage decoded = std::move(read->image);
    QImage picture = decoded.size() == out
                         ? decoded
                         : decoded.scaled(out, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ExportPicture result;
    result.image = imaging::oriented(picture, orientation);
    result.held_bytes = held_by(decoded, result.image);
    const QRectF covers = shown_part(
        QRectF(read->covers.left() / stored.width(), read->covers.top() / stored.height(),
               read->covers.width() / stored.width(), read->covers.height() / stored.height()),
        orientation);
    result.source_mm = {placed.left + covers.left() * placed.width(),
                        placed.top + covers.top() * placed.height(),
                        placed.left + covers.right() * placed.width(),
                        placed.top + covers.bottom() * placed.height()};
    result.pixels = result.image.size();
    result.kind = ExportPicture::Kind::image;
    result.reduction = 1 / std::max(scale_x, scale_y);
    return result;
}

// The whole picture at its embedded size, cropped to the part that shows before it goes to the
// writer, so a heavily cropped photo does not carry its hidden pixels along.
ExportPicture prepare_whole(const ExportPictureJob& job, int side, const ExportDecode& decode,
                            std::stop_token stop) {
    const Graphic& graphic = job.graphic;
    const RectMm placed = graphic.rect_mm();
    const RectMm visible = placed.intersected(job.frame);
    QImage picture = decode ? decode(graphic, side, std::move(stop))
                            : decode_export_picture(graphic, side, std::move(stop));
    if (picture.isNull()) return placeholder();
    ExportPicture result;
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
    result.held_bytes = held_by(picture, result.image);
    result.pixels = result.image.size();
    result.kind = ExportPicture::Kind::image;
    return result;
}

ExportPicture prepare(const ExportPictureJob& job, bool encode, const ExportDecode& decode,
                      std::stop_token stop) {
    if (job.graphic.kind == GraphicKind::unreadable) return placeholder();
    const int side = embedded_side(job.graphic.rect_mm());
    std::optional<ExportPicture> part;
    // A turned graphic is read whole and turned: the part reader maps Exif orientation only.
    if (!decode && job.graphic.kind == GraphicKind::raster && job.graphic.clockwise_quarters() == 0)
        part = prepare_visible_part(job, side, stop);
    ExportPicture result = part ? std::move(*part) : prepare_whole(job, side, decode, stop);
    if (encode && result.kind == ExportPicture::Kind::image) {
        // A photo reduced at least twice has its grain averaged away: full colour at a lower
        // quality keeps it best. At its own pixels the grain stays, and 4:2:0 at Qt's quality
        // holds it in fewer bytes at the same PSNR (the README's curves).
        const bool reduced = result.reduction >= 2;
        if (QByteArray jpeg = encode_pdf_jpeg(
                result.image, reduced ? PDF_JPEG_QUALITY : PDF_JPEG_QUALITY_OWN_PIXELS, reduced);
            !jpeg.isEmpty()) {
            result.jpeg = std::move(jpeg);
            result.image = QImage();
            result.kind = ExportPicture::Kind::jpeg;
        }
    }
    return result;
}

}  // namespace

std::size_t export_job_bytes(const ExportPictureJob& job) {
    const RectMm visible = job.graphic.rect_mm().intersected(job.frame);
    const double per_mm = EXPORT_PPI / MM_PER_INCH;
    const double side = EXPORT_MAX_SIDE;
    const double pixels = std::min(visible.width() * per_mm, side) *
                          std::min(visible.height() * per_mm, side);
    return LIBRARY_BYTES + static_cast<std::size_t>(std::max(0.0, pixels) * BYTES_PER_PIXEL);
}

namespace {

std::size_t picture_bytes(const ExportPicture& picture) {
    return static_cast<std::size_t>(picture.jpeg.size() + picture.image.sizeInBytes());
}

}  // namespace

ExportPicture prepare_export_picture(const ExportPictureJob& job, bool encode,
                                     const ExportDecode& decode, std::stop_token stop) noexcept {
    return imaging::guarded_decode([&] { return prepare(job, encode, decode, std::move(stop)); },
                                   placeholder(), "PDF export", job.graphic.path.c_str());
}

struct ExportPicturePipeline::State {
    State(const std::vector<ExportPictureJob>& jobs, int threads, ExportDecode decode,
          imaging::DecodeService& service, std::size_t bytes)
        : jobs(jobs),
          decode(std::move(decode)),
          service(service),
          threads(static_cast<std::size_t>(std::max(1, threads))),
          budget(bytes),
          results(jobs.size()),
          held(jobs.size()) {}

    const std::vector<ExportPictureJob>& jobs;
    const ExportDecode decode;
    imaging::DecodeService& service;
    const std::size_t threads;
    const std::size_t budget;
    std::stop_source stop;
    std::mutex mutex;  // guards everything below
    std::condition_variable ready;
    std::vector<std::optional<ExportPicture>> results;
    std::vector<std::size_t> held;  // what each job counts in `in_flight`
    std::size_t in_flight = 0;      // bytes of the jobs running and of the results not taken
    // export_job_bytes of the jobs done and what they held: the next jobs' estimate is scaled by
    // the ratio, so a run of pictures that hold more than estimated (a PNG decoded whole) or
    // less is admitted by what it really holds.
    double estimated_done = 0, held_done = 0;

    std::size_t estimate(std::size_t index) const {
        const double bytes = double(export_job_bytes(jobs[index]));
        const double ratio =
            estimated_done > 0 ? std::clamp(held_done / estimated_done, 0.25, 64.0) : 1.0;
        return static_cast<std::size_t>(bytes * ratio);
    }
    std::size_t submitted = 0, taken = 0;
    std::size_t running = 0;  // submitted and not ended
    std::size_t active = 0;   // started and not ended: these read the borrowed jobs

    // With the mutex held: starts jobs while fewer than `threads` run and their bytes fit in the
    // budget beside those in flight, so that memory stays bounded however many and however large
    // the pictures are; a job runs alone when nothing else is in flight, whatever its size.
    static void submit(const std::shared_ptr<State>& self) {
        State& state = *self;
        if (state.stop.stop_requested()) return;
        for (; state.submitted < state.jobs.size() && state.running < state.threads;
             ++state.submitted) {
            const std::size_t bytes = state.estimate(state.submitted);
            if (state.in_flight > 0 && state.in_flight + bytes > state.budget) break;
            state.held[state.submitted] = bytes;
            state.in_flight += bytes;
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
                state.in_flight -= std::exchange(state.held[index], 0);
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
        state.in_flight -= std::exchange(state.held[index], 0);
        // A stopped decode's placeholder is not the picture: the writer is gone or cancelling.
        if (picture && picture->held_bytes > 0) {
            state.estimated_done += double(export_job_bytes(state.jobs[index]));
            state.held_done += double(picture->held_bytes);
        }
        if (picture && !either.stop_requested()) {
            state.held[index] = picture_bytes(*picture);
            state.in_flight += state.held[index];
            state.results[index] = std::move(*picture);
        }
        state.ready.notify_all();
        submit(self);
    }
};

ExportPicturePipeline::ExportPicturePipeline(const std::vector<ExportPictureJob>& jobs, int threads,
                                             ExportDecode decode, imaging::DecodeService& service,
                                             std::size_t bytes)
    : state_(std::make_shared<State>(jobs, threads, std::move(decode), service, bytes)) {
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
    state_->in_flight -= std::exchange(state_->held[state_->taken], 0);
    ++state_->taken;
    State::submit(state_);
    return picture;
}

}  // namespace tavrelle::host
