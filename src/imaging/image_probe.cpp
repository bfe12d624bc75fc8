#include "imaging/image_probe.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <utility>

#include "imaging/image_headers.h"
#include "imaging/jpeg_reader.h"
#include "imaging/library_messages.h"
#include "imaging/orientation.h"
#include "imaging/pdf_reader.h"
#include "imaging/psd_reader.h"
#include "imaging/read_limit.h"
#include "imaging/srgb_converter.h"
#include "imaging/tiff_reader.h"

namespace tavrelle::imaging {

namespace {

constexpr double POINTS_PER_INCH = 72.0;

ImageKind sniff(const QByteArray& head) {
    if (head.startsWith("%PDF")) return ImageKind::pdf;
    if (head.startsWith("8BPS")) return ImageKind::psd;
    return ImageKind::raster;
}

// The natural size of a picture stored at `pixels`, as it is shown: turned by its orientation.
ImageProbe at_resolution(QSize pixels, std::optional<Resolution> declared, ImageKind kind,
                         int orientation = 1) {
    const Resolution ppi = sane_resolution(declared);
    ImageProbe probe{kind,
                     pixels.width() * POINTS_PER_INCH / ppi.x,
                     pixels.height() * POINTS_PER_INCH / ppi.y,
                     {}};
    if (swaps_sides(orientation)) std::swap(probe.width_pt, probe.height_pt);
    return probe;
}

// Qt's readers refuse a picture above their allocation limit (128 MB unless raised), so a large
// photo read at the scale its frame needs in the PDF became a placeholder. Ours may take up to the
// read limit (read_limit.h).
constexpr int DECODE_LIMIT_MB = READ_LIMIT_MB;
constexpr qint64 DECODE_LIMIT_BYTES = READ_LIMIT_BYTES;
// What Qt's readers hold per pixel of a photo (RGB32, ARGB32 or CMYK).
constexpr qint64 DECODED_BYTES_PER_PIXEL = 4;

// Whether a read of that many pixels stays within DECODE_LIMIT_MB, beside `held` bytes that the
// decoder holds anyway.
bool within_decode_limit(QSize read, qint64 held = 0) {
    return qint64{read.width()} * read.height() * DECODED_BYTES_PER_PIXEL <=
           DECODE_LIMIT_BYTES - held;
}

// Whether a file's header declares what no read can take within the limit, whatever the size
// it is read at: a PNG chunk longer than the file (libpng allocates it whole), a JPEG whose
// coefficients alone are more. Such a file is unreadable. A probe looks at a PNG's chunks up to
// its image data only, a decode at all of them.
bool refused(QIODevice& file, qint64 coefficient_bytes, bool decoding) {
    return coefficient_bytes > DECODE_LIMIT_BYTES || !png_chunks_fit(file, decoding);
}

// What libjpeg holds of the file's coefficients whatever the scale (0 for any other format); the
// device is left at its start.
qint64 held_coefficients(QIODevice& file) {
    const qint64 held = jpeg_coefficient_bytes(file).value_or(0);
    file.seek(0);
    return held;
}

ImageProbe sized(QFile& file, const QString& name) {
    switch (sniff(file.peek(8))) {
        case ImageKind::pdf:
            if (const auto size = pdf_first_page_size(name))
                return {ImageKind::pdf, size->width(), size->height(), {}};
            break;
        case ImageKind::psd:
            if (const auto psd = read_psd_header(file); psd && psd_composite_readable(file))
                return at_resolution(psd->pixels, psd->resolution, ImageKind::psd);
            break;
        default: {
            if (refused(file, held_coefficients(file), false) || !file.seek(0)) break;
            if (is_tiff_header(file.peek(4))) {
                if (const auto pixels = tiff_pixel_size(file, name))
                    return at_resolution(*pixels, read_resolution(file), ImageKind::raster,
                                         read_orientation(file));
                break;
            }
            if (const auto png = read_png_size(file))
                return at_resolution(*png, read_resolution(file), ImageKind::raster,
                                     read_orientation(file));
            // Qt's readers look at the header only for size(); the pixels stay undecoded.
            if (!file.seek(0)) break;
            QImageReader reader(&file);
            reader.setDecideFormatFromContent(true);
            const QSize size = reader.size();
            if (size.isValid() && !size.isEmpty())
                return at_resolution(size, read_resolution(file), ImageKind::raster,
                                     read_orientation(file));
            break;
        }
    }
    return {};
}

// Qt's readers tag a picture with the colour space of its embedded profile; we draw in sRGB. A
// PNG profile that Qt's colour spaces cannot take (grey, tables) goes through Little CMS.
QImage in_srgb(QImage image, QIODevice& file) {
    const QColorSpace space = image.colorSpace();
    if (!space.isValid()) return converted_through_profile(image, read_png_icc_profile(file));
    if (space == QColorSpace(QColorSpace::SRgb)) return image;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                              : QImage::Format_RGB32);
    image.convertToColorSpace(QColorSpace::SRgb);
    return image;
}

QSize fitted(QSize size, int max_side) {
    if (size.width() <= max_side && size.height() <= max_side) return size;
    return size.scaled(max_side, max_side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// The limit is the process's, not a reader's; set once, before our first read.
void raise_reader_limit() {
    static const bool raised = [] {
        const int current = QImageReader::allocationLimit();  // 0: none
        if (current != 0 && current < DECODE_LIMIT_MB)
            QImageReader::setAllocationLimit(DECODE_LIMIT_MB);
        return true;
    }();
    (void)raised;
}

// The size to ask Qt's JPEG reader for on the way to `target`: the smallest of the reductions its
// decoder does fast (1/2, 1/4, 1/8 while decoding) that is still at least `target`, or a smaller
// one when that reading would exceed DECODE_LIMIT_MB beside the `held` bytes of its coefficients
// (the picture is then enlarged a little).
// Other sizes make it decode at a factor of n/8 and resample, which costs more than a full decode
// and a smooth scale. Sides are rounded down so that the reader settles on exactly that factor.
QSize jpeg_read_size(QSize size, QSize target, qint64 held) {
    QSize chosen = size;
    for (int factor = 2; factor <= 8; factor *= 2) {
        const QSize reduced(size.width() / factor, size.height() / factor);
        const bool enough =
            reduced.width() >= target.width() && reduced.height() >= target.height();
        if (!enough && within_decode_limit(chosen, held)) break;
        chosen = reduced;
    }
    return chosen;
}

// A file as a reader sees it with one range of its bytes left out: a 16-bit PNG without its
// transparent colour, which Qt's reader then reads right (the colour is applied after). Opened
// unbuffered, so that every read and seek comes here.
class FileWithoutRange : public QIODevice {
  public:
    FileWithoutRange(QIODevice& file, qint64 from, qint64 length)
        : file_(file), from_(from), length_(length) {}
    bool isSequential() const override { return false; }
    qint64 size() const override { return file_.size() - length_; }
    bool seek(qint64 at) override {
        if (at < 0 || at > size() || !QIODevice::seek(at)) return false;
        at_ = at;
        return true;
    }

  protected:
    qint64 readData(char* data, qint64 max_size) override {
        qint64 done = 0;
        while (done < max_size && at_ < size()) {
            // Below the range the bytes are the file's own; from it on, those after it.
            const qint64 source = at_ < from_ ? at_ : at_ + length_;
            const qint64 run = at_ < from_ ? std::min(max_size - done, from_ - at_) : max_size - done;
            if (!file_.seek(source)) return done > 0 ? done : -1;
            const qint64 got = file_.read(data + done, run);
            if (got <= 0) return done > 0 ? done : -1;
            done += got;
            at_ += got;
        }
        return done;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    QIODevice& file_;
    qint64 from_, length_, at_ = 0;
};

// The pixels of `image` (a 16-bit picture as Qt read it, unscaled) that have the file's
// transparent colour made transparent, as PNG defines it: an exact match of every sample.
QImage with_transparent_colour(QImage image, const PngTransparentColour& key) {
    // In place: Qt's 16-bit RGB becomes RGBA of the same depth without a copy.
    QImage result = std::move(image).convertToFormat(QImage::Format_RGBA64);
    for (int y = 0; y < result.height(); ++y) {
        auto* row = reinterpret_cast<QRgba64*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const QRgba64 p = row[x];
            const bool match = key.channels == 1
                                   ? p.red() == key.samples[0]
                                   : p.red() == key.samples[0] && p.green() == key.samples[1] &&
                                         p.blue() == key.samples[2];
            if (match) row[x] = QRgba64::fromRgba64(0, 0, 0, 0);
        }
    }
    return result;
}

// A file whose reads fail once a stop is requested, so that a decoder gives up between two reads.
class StoppableFile : public QFile {
  public:
    StoppableFile(const QString& name, std::stop_token stop)
        : QFile(name), stop_(std::move(stop)) {}

  protected:
    qint64 readData(char* data, qint64 max_size) override {
        if (stop_.stop_requested()) return -1;
        return QFile::readData(data, max_size);
    }

  private:
    std::stop_token stop_;
};

}  // namespace

ImageProbe probe_image(const std::string& path) {
    const QString name = QString::fromStdString(path);
    // One look at the file system on the way that succeeds; a second only to word a failure.
    const FileStamp stamp = file_stamp(path);
    if (stamp.size < 0 && !QFileInfo::exists(name))
        throw ImageError(QStringLiteral("ファイルが見つかりません: %1").arg(name).toStdString());
    QFile file(name);
    if (stamp.size < 0 || !file.open(QIODevice::ReadOnly))
        throw ImageError(QStringLiteral("ファイルを開けません: %1").arg(name).toStdString());
    const LibraryMessageScope messages(name);
    ImageProbe probe = sized(file, name);
    probe.stamp = stamp;
    return probe;
}

QImage load_scaled_image(const std::string& path, ImageKind kind, int max_side) {
    return load_scaled_image(path, kind, max_side, std::stop_token{});
}

QImage load_scaled_image(const std::string& path, ImageKind kind, int max_side,
                         std::stop_token stop) {
    if (max_side < 1 || stop.stop_requested()) return {};
    const QString name = QString::fromStdString(path);
    const LibraryMessageScope messages(name);
    switch (kind) {
        case ImageKind::raster: {
            StoppableFile file(name, stop);
            if (!file.open(QIODevice::ReadOnly)) return {};
            const qint64 held = held_coefficients(file);
            if (refused(file, held, true)) return {};
            const int orientation = read_orientation(file);
            if (!file.seek(0)) return {};
            if (is_tiff_header(file.peek(4))) {
                QImage image = read_tiff(file, name, max_side);
                if (stop.stop_requested()) return {};
                return oriented(image, orientation);
            }
            if (file.peek(2) == "\xFF\xD8") {
                if (std::optional<QImage> managed = read_colour_managed_jpeg(file, max_side)) {
                    if (stop.stop_requested()) return {};
                    return oriented(*managed, orientation);
                }
                if (!file.seek(0)) return {};
            }
            raise_reader_limit();
            const std::optional<PngTransparentColour> key = read_png_16_bit_transparent_colour(file);
            FileWithoutRange without_key(file, key ? key->chunk_at : 0, key ? key->chunk_length : 0);
            if (!file.seek(0) || (key && !without_key.open(QIODevice::ReadOnly | QIODevice::Unbuffered)))
                return {};
            QImageReader reader(key ? static_cast<QIODevice*>(&without_key) : &file);
            reader.setDecideFormatFromContent(true);
            // The orientation is applied below, the same way for every format.
            reader.setAutoTransform(false);
            const QSize size = reader.size();
            const QSize target = size.isValid() ? fitted(size, max_side) : QSize();
            // JPEG scales while decoding, so it never holds the full image; other readers decode
            // whole and are scaled smoothly below, unless the whole picture is more than a read
            // may hold: then a reader that scales while decoding (PNG's, pixel by pixel) does.
            if (target.isValid() && target != size) {
                if (reader.format() == "jpeg") {
                    reader.setScaledSize(jpeg_read_size(size, target, held));
                } else if (!within_decode_limit(size) &&
                           reader.supportsOption(QImageIOHandler::ScaledSize)) {
                    reader.setScaledSize(target);
                }
            }
            QImage image = reader.read();
            // A decoder that met a failed read may hand back a partly filled picture.
            if (image.isNull() || stop.stop_requested()) return {};
            // Read smaller (beyond the read limit), its samples no longer match exactly.
            if (key && image.size() == size)
                image = with_transparent_colour(std::move(image), *key);
            // Qt scales bilevel and palette pictures pixel by pixel; as 32-bit they average.
            if (image.depth() < 24)
                image = image.convertToFormat(image.hasAlphaChannel()
                                                  ? QImage::Format_ARGB32_Premultiplied
                                                  : QImage::Format_RGB32);
            const QSize wanted = target.isValid() ? target : fitted(image.size(), max_side);
            if (image.size() != wanted)
                image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            return oriented(in_srgb(std::move(image), file), orientation);
        }
        case ImageKind::pdf:
            return render_pdf_first_page(name, max_side, stop);
        case ImageKind::psd: {
            StoppableFile file(name, stop);
            if (!file.open(QIODevice::ReadOnly)) return {};
            QImage image = read_psd_composite(file, max_side);
            if (stop.stop_requested()) return {};
            return image;
        }
        case ImageKind::unreadable:
            break;
    }
    return {};
}

}  // namespace tavrelle::imaging
