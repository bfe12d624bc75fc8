#pragma once

// The pictures of the PDF export, read, scaled, cropped and encoded ahead of the writer on worker
// threads (or by the writer itself, one at a time, on the single-thread path).

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "automation/builtin/builtin_document.h"
#include "imaging/decode_service.h"

namespace tavrelle::host {

inline constexpr double EXPORT_PPI = 300.0;
// No picture is decoded with a longer side than this, however far it is enlarged, so that one
// decoded picture stays below about 256 MB.
inline constexpr int EXPORT_MAX_SIDE = 8192;
// How often a writer waiting for its next picture is called back (ExportPicturePipeline::next).
inline constexpr int EXPORT_PROGRESS_MS = 40;
// The bytes of the pictures in flight in the export (decoding, or ready and waiting for the
// writer), so that the export stays below 200 MB with the writer's own on any number of cores.
inline constexpr std::size_t EXPORT_BYTES_IN_FLIGHT = std::size_t{160} << 20;

// A graphic as the export draws it: the part of it that shows through its frame.
struct ExportPictureJob {
    Graphic graphic;
    RectMm frame;
};

// Whether a frame with these bounds and this graphic puts any of it on the page.
bool shows_graphic(const Graphic& graphic, const RectMm& frame);

// What the writer draws for a graphic.
struct ExportPicture {
    enum class Kind {
        nothing,      // the visible part holds no pixel
        placeholder,  // the file cannot be read
        image,        // `image` is drawn by the writer (which encodes it)
        jpeg,         // `jpeg` holds `image`'s pixels already encoded, `pixels` their size
    };
    Kind kind = Kind::nothing;
    QImage image;
    QByteArray jpeg;
    QSize pixels;
    RectMm source_mm;  // where the pixels go on the page
    // How many of the file's pixels one of `image`'s stands for, the smaller of across and down;
    // 0 where the reader does not tell.
    double reduction = 0;
    // What preparing it held at most, as far as known: the decoded and the scaled picture and the
    // libraries' working memory.
    std::size_t held_bytes = 0;
};

// How the export reads a picture: the graphic's file with its longer side at most `longer_side`
// pixels, null when it cannot be read; it may stop early, null, once `stop` is requested. Called
// on any thread, on several at once; what it throws is caught.
using ExportDecode =
    std::function<QImage(const Graphic& graphic, int longer_side, std::stop_token stop)>;

// The imaging module's reduced decoding (imaging::load_scaled_image).
QImage decode_export_picture(const Graphic& graphic, int longer_side, std::stop_token stop);

// Reads the graphic's file at up to EXPORT_PPI of its placed size and crops it to what shows
// through the frame: without `decode`, of a JPEG only that part (imaging::read_jpeg_region), any
// other file whole with decode_export_picture; with `decode`, whole with it. With `encode`, an
// opaque picture comes back as JPEG data (encode_pdf_jpeg: PDF_JPEG_QUALITY in full colour when
// reduced at least twice, else PDF_JPEG_QUALITY_OWN_PIXELS in 4:2:0). A picture that cannot be
// read, that fails in any way (a decode that throws, memory that runs out) or whose `stop` is
// requested comes back as kind placeholder: the decode service's barrier (imaging::guarded_decode)
// is where every export worker catches what it throws. Any thread.
ExportPicture prepare_export_picture(const ExportPictureJob& job, bool encode,
                                     const ExportDecode& decode,
                                     std::stop_token stop = {}) noexcept;

// What preparing the job holds at most, as far as can be told before its file is read: the part
// that shows, decoded at up to twice its embedded pixels across and down, scaled and encoded, and
// the libraries' working memory. The pipeline corrects it by what the jobs before held
// (ExportPicture::held_bytes): a reader that cannot decode a part (PNG, TIFF, PSD) holds its
// whole picture.
std::size_t export_job_bytes(const ExportPictureJob& job);

// Prepares the jobs in order on the decode service's workers, after what is on screen, at most
// `threads` at once and, ahead of the writer, as many as `bytes` holds (export_job_bytes, scaled
// by what the jobs before held against theirs, while a job runs; the prepared picture's size once
// it waits), but always the one the writer waits for; hands them out in order. `jobs` is read,
// not copied: it must outlive the pipeline.
class ExportPicturePipeline {
  public:
    ExportPicturePipeline(const std::vector<ExportPictureJob>& jobs, int threads,
                          ExportDecode decode,
                          imaging::DecodeService& service = imaging::decode_service(),
                          std::size_t bytes = EXPORT_BYTES_IN_FLIGHT);
    // Stops its decodes and waits for those that run (a decode stops at its next read of the
    // file); the service's other work goes on.
    ~ExportPicturePipeline();
    ExportPicturePipeline(const ExportPicturePipeline&) = delete;
    ExportPicturePipeline& operator=(const ExportPicturePipeline&) = delete;

    // The next picture, in the order of the jobs (there must be one left). While it is not ready,
    // `waiting` is called every EXPORT_PROGRESS_MS; when it returns false, nothing is returned
    // and the work is stopped.
    std::optional<ExportPicture> next(const std::function<bool()>& waiting);

  private:
    struct State;

    std::shared_ptr<State> state_;
};

}  // namespace tavrelle::host
