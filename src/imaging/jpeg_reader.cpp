#include "imaging/jpeg_reader.h"

#include <QColorSpace>
#include <QIODevice>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// jpeglib.h wants FILE and size_t declared first.
#include <jpeglib.h>

#include "imaging/library_messages.h"
#include "imaging/read_limit.h"
#include "imaging/reduced_picture.h"
#include "imaging/srgb_converter.h"

namespace tavrelle::imaging {

namespace {

constexpr std::size_t CHUNK = 64 * 1024;
constexpr int ICC_MARKER = JPEG_APP0 + 2;

struct Source {
    jpeg_source_mgr manager;
    QIODevice* file;
    JOCTET buffer[CHUNK];
};

void init_source(j_decompress_ptr) {}

boolean fill_input_buffer(j_decompress_ptr info) {
    auto* source = reinterpret_cast<Source*>(info->src);
    const qint64 got = source->file->read(reinterpret_cast<char*>(source->buffer), CHUNK);
    if (got <= 0) {
        // libjpeg's own remedy for a cut file: an end marker, so the decode ends (with a warning).
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        source->manager.bytes_in_buffer = 2;
    } else {
        source->manager.bytes_in_buffer = static_cast<std::size_t>(got);
    }
    source->manager.next_input_byte = source->buffer;
    return TRUE;
}

void skip_input_data(j_decompress_ptr info, long count) {
    auto* source = reinterpret_cast<Source*>(info->src);
    while (count > static_cast<long>(source->manager.bytes_in_buffer)) {
        count -= static_cast<long>(source->manager.bytes_in_buffer);
        fill_input_buffer(info);
    }
    if (count > 0) {
        source->manager.next_input_byte += count;
        source->manager.bytes_in_buffer -= static_cast<std::size_t>(count);
    }
}

void term_source(j_decompress_ptr) {}

struct Errors {
    jpeg_error_mgr manager;
    std::jmp_buf escape;
};

void on_error(j_common_ptr info) {
    std::longjmp(reinterpret_cast<Errors*>(info->err)->escape, 1);
}

void on_message(j_common_ptr info, int level) {
    if (level > 0) return;  // trace messages
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    note_library_message("libjpeg", QString::fromLocal8Bit(text));
}

// The ICC profile, which may be split over several APP2 markers in sequence order.
QByteArray icc_profile(j_decompress_ptr info) {
    std::vector<QByteArray> parts;
    for (jpeg_saved_marker_ptr m = info->marker_list; m; m = m->next) {
        if (m->marker != ICC_MARKER || m->data_length < 14 ||
            QByteArray(reinterpret_cast<const char*>(m->data), 12) !=
                QByteArray("ICC_PROFILE\0", 12))
            continue;
        const int sequence = m->data[12], count = m->data[13];
        if (sequence < 1 || sequence > count) return {};
        parts.resize(static_cast<std::size_t>(count));
        parts[static_cast<std::size_t>(sequence - 1)] =
            QByteArray(reinterpret_cast<const char*>(m->data + 14),
                       static_cast<qsizetype>(m->data_length - 14));
    }
    QByteArray profile;
    for (const QByteArray& part : parts) {
        if (part.isEmpty()) return {};
        profile += part;
    }
    return profile;
}

// A decompressor reading `file`, with our error handling and messages; destroyed with it.
struct Decompressor {
    explicit Decompressor(QIODevice& file) {
        info.err = jpeg_std_error(&errors.manager);
        errors.manager.error_exit = on_error;
        errors.manager.emit_message = on_message;
        jpeg_create_decompress(&info);
        // libjpeg's own arrays (the coefficients of a progressive file) count against the read
        // limit; beyond it, having no backing store, it fails instead of allocating.
        info.mem->max_memory_to_use = READ_LIMIT_BYTES;
        source->file = &file;
        source->manager.init_source = init_source;
        source->manager.fill_input_buffer = fill_input_buffer;
        source->manager.skip_input_data = skip_input_data;
        source->manager.resync_to_restart = jpeg_resync_to_restart;
        source->manager.term_source = term_source;
        info.src = &source->manager;
    }
    ~Decompressor() { jpeg_destroy_decompress(&info); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    jpeg_decompress_struct info{};
    Errors errors{};
    std::unique_ptr<Source> source = std::make_unique<Source>();
};

// What the decode needs beyond libjpeg's own state; outside the function that calls setjmp, so
// that nothing with a destructor lives between the jump and its landing.
struct Decode {
    QImage image;
    QByteArray icc;
    bool mine = false;
    std::vector<JSAMPLE> line;
    std::vector<std::uint16_t> samples;
    std::unique_ptr<SrgbConverter> converter;
    std::unique_ptr<ReducedPicture> picture;
    QSize stored;
};

// 0 when decoded or left to Qt, 1 after a libjpeg error.
int decode(jpeg_decompress_struct& info, Errors& errors, int max_side, Decode& d) {
    if (setjmp(errors.escape)) return 1;
    jpeg_save_markers(&info, ICC_MARKER, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    d.icc = icc_profile(&info);
    const bool cmyk = info.num_components == 4 &&
                      (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK);
    const bool grey = info.num_components == 1 && !d.icc.isEmpty();
    // Qt converts RGB pictures through the profiles it understands (matrix and curves); a
    // profile of tables is left to Little CMS.
    const bool rgb = info.num_components == 3 && !d.icc.isEmpty() &&
                     !QColorSpace::fromIccProfile(d.icc).isValid();
    d.mine = cmyk || grey || rgb;
    if (!d.mine) return 0;
    info.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_RGB;
    d.stored = QSize(static_cast<int>(info.image_width), static_cast<int>(info.image_height));
    // libjpeg reduces by 1/2, 1/4 or 1/8 while decoding; keep at least twice what is needed.
    info.scale_num = 1;
    info.scale_denom = 1;
    for (unsigned denominator = 8; denominator > 1; denominator /= 2) {
        if (d.stored.width() / static_cast<int>(denominator) >= 2 * max_side ||
            d.stored.height() / static_cast<int>(denominator) >= 2 * max_side) {
            info.scale_denom = denominator;
            break;
        }
    }
    jpeg_start_decompress(&info);
    const int width = static_cast<int>(info.output_width);
    const int height = static_cast<int>(info.output_height);
    const int channels = info.output_components;
    // CMYK JPEGs count ink down from 255 (0 is full ink), as Photoshop writes them: with its
    // Adobe marker or, from some other writers, without; other readers take every CMYK JPEG so.
    const ColourModel model = cmyk ? ColourModel::cmyk : grey ? ColourModel::grey : ColourModel::rgb;
    d.converter = std::make_unique<SrgbConverter>(model, d.icc, cmyk);
    const QSize output(width, height);
    d.picture = std::make_unique<ReducedPicture>(output, reduction_step(output, max_side),
                                                 *d.converter, false);
    d.line.resize(static_cast<std::size_t>(width) * channels);
    d.samples.resize(d.line.size());
    while (info.output_scanline < info.output_height) {
        const int y = static_cast<int>(info.output_scanline);
        JSAMPROW row = d.line.data();
        if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
        for (std::size_t i = 0; i < d.line.size(); ++i)
            d.samples[i] = static_cast<std::uint16_t>(d.line[i] * 257);
        d.picture->add_row(y, d.samples.data());
    }
    jpeg_finish_decompress(&info);
    d.image = scaled_to_fit(d.picture->finish(), d.stored, max_side);
    return 0;
}

}  // namespace

std::optional<QImage> read_colour_managed_jpeg(QIODevice& file, int max_side) {
    if (max_side < 1 || !file.seek(0)) return std::nullopt;
    Decompressor reader(file);
    Decode d;
    const int failed = decode(reader.info, reader.errors, max_side, d);
    if (!d.mine) {
        file.seek(0);
        return std::nullopt;
    }
    if (failed) return QImage();
    return std::move(d.image);
}

}  // namespace tavrelle::imaging

namespace tavrelle::imaging {

namespace {

// libjpeg's layout of Qt's RGB32 (0xffRRGGBB in native order).
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr J_COLOR_SPACE RGB32_SPACE = JCS_EXT_BGRX;
#else
constexpr J_COLOR_SPACE RGB32_SPACE = JCS_EXT_XRGB;
#endif

// The decoded part is kept within the read limit (read_limit.h); past it the scale goes down, and
// the part is enlarged a little afterwards; a part above it even at 1/8 is not read here.
// Rows decoded between two looks at the stop.
constexpr int ROWS_PER_STOP_CHECK = 32;

// The scale n/8 for `region` to have at least `wanted` pixels, within READ_LIMIT_BYTES: of the
// scales libjpeg-turbo does with SIMD (1/8, 1/4, 1/2, 1); the others' IDCTs are plain C and cost
// more than the larger decode and a smooth scale (3 % more instructions in "fill").
int region_scale(QSize region, QSize wanted) {
    int eighths = 8;
    for (int n = 1; n <= 8; n *= 2)
        if (qint64{region.width()} * n >= qint64{wanted.width()} * 8 &&
            qint64{region.height()} * n >= qint64{wanted.height()} * 8) {
            eighths = n;
            break;
        }
    while (eighths > 1 &&
           qint64{region.width()} * eighths / 8 * (region.height() * eighths / 8) * 4 >
               READ_LIMIT_BYTES)
        eighths /= 2;
    return eighths;
}

struct RegionDecode {
    bool mine = false;
    bool stopped = false;
    QByteArray icc;
    std::vector<JSAMPLE> line;
    JpegRegion result;
};

// 0 when decoded, stopped or left to another reader, 1 after a libjpeg error.
int decode_region(jpeg_decompress_struct& info, Errors& errors, const QRect& asked, QSize wanted,
                  const std::stop_token& stop, RegionDecode& d) {
    if (setjmp(errors.escape)) return 1;
    jpeg_save_markers(&info, ICC_MARKER, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    d.icc = icc_profile(&info);
    // What read_colour_managed_jpeg takes (CMYK, grey with a profile, profiles of tables) stays
    // with the whole picture readers.
    const bool rgb = info.num_components == 3 &&
                     (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB);
    const bool grey = info.num_components == 1 && d.icc.isEmpty();
    if (!(rgb || grey) || (!d.icc.isEmpty() && !QColorSpace::fromIccProfile(d.icc).isValid()))
        return 0;
    d.mine = true;
    const QSize stored(static_cast<int>(info.image_width), static_cast<int>(info.image_height));
    const QRect region = asked.intersected(QRect(QPoint(0, 0), stored));
    if (region.isEmpty()) return 0;
    wanted = wanted.boundedTo(region.size()).expandedTo(QSize(1, 1));
    info.scale_num = static_cast<unsigned>(region_scale(region.size(), wanted));
    info.scale_denom = 8;
    // Too large even at 1/8: the whole picture readers' limits decide.
    if (qint64{region.width()} / 8 * (region.height() / 8) * 4 > READ_LIMIT_BYTES) return 0;
    info.out_color_space = RGB32_SPACE;
    jpeg_start_decompress(&info);
    const auto full_width = static_cast<qint64>(info.output_width);
    const auto full_height = static_cast<qint64>(info.output_height);
    // The region at that scale, widened to whole pixels.
    const auto scaled_down = [](qint64 at, qint64 out, int stored_side) {
        return static_cast<JDIMENSION>(at * out / stored_side);
    };
    const auto scaled_up = [](qint64 at, qint64 out, int stored_side) {
        return static_cast<JDIMENSION>(std::min(out, (at * out + stored_side - 1) / stored_side));
    };
    const JDIMENSION x0 = scaled_down(region.left(), full_width, stored.width());
    const JDIMENSION x1 = scaled_up(region.left() + region.width(), full_width, stored.width());
    const JDIMENSION y0 = scaled_down(region.top(), full_height, stored.height());
    const JDIMENSION y1 = scaled_up(region.top() + region.height(), full_height, stored.height());
    JDIMENSION first_column = x0, columns = x1 - x0;
    // Cropping starts at a block's edge, so the decoded line may begin before x0.
    if (columns < info.output_width) jpeg_crop_scanline(&info, &first_column, &columns);
    if (y0 > 0) jpeg_skip_scanlines(&info, y0);
    QImage image(static_cast<int>(x1 - x0), static_cast<int>(y1 - y0), QImage::Format_RGB32);
    if (image.isNull()) return 0;
    d.line.resize(static_cast<std::size_t>(info.output_width) * 4);
    const std::size_t skip = static_cast<std::size_t>(x0 - first_column) * 4;
    const std::size_t bytes = static_cast<std::size_t>(x1 - x0) * 4;
    for (int y = 0; y < image.height(); ++y) {
        if (y % ROWS_PER_STOP_CHECK == 0 && stop.stop_requested()) {
            d.stopped = true;
            return 0;
        }
        JSAMPROW row = d.line.data();
        if (jpeg_read_scanlines(&info, &row, 1) != 1) return 1;
        std::memcpy(image.scanLine(y), d.line.data() + skip, bytes);
    }
    const double per_x = double(stored.width()) / full_width;
    const double per_y = double(stored.height()) / full_height;
    d.result.covers = QRectF(x0 * per_x, y0 * per_y, (x1 - x0) * per_x, (y1 - y0) * per_y);
    d.result.image = std::move(image);
    return 0;
}

}  // namespace

std::optional<JpegRegion> read_jpeg_region(QIODevice& file, const QRect& region, QSize wanted,
                                           std::stop_token stop) {
    if (!file.seek(0) || file.peek(2) != "\xFF\xD8") return std::nullopt;
    Decompressor reader(file);
    RegionDecode d;
    const int failed = decode_region(reader.info, reader.errors, region, wanted, stop, d);
    if (!d.mine) return std::nullopt;
    if (failed || d.stopped || d.result.image.isNull()) return JpegRegion{};
    // Qt's readers convert through the profiles its colour spaces take; so does this.
    if (!d.icc.isEmpty()) {
        const QColorSpace space = QColorSpace::fromIccProfile(d.icc);
        if (space != QColorSpace(QColorSpace::SRgb)) {
            d.result.image.setColorSpace(space);
            d.result.image.convertToColorSpace(QColorSpace::SRgb);
        }
    }
    return std::move(d.result);
}

namespace {

// The largest coefficients an encode holds for its optimised tables: a page-sized picture's.
constexpr double OPTIMISED_LIMIT_BYTES = 64 << 20;

struct Destination {
    jpeg_destination_mgr manager;
    QByteArray* data;
    JOCTET buffer[CHUNK];
};

void init_destination(j_compress_ptr info) {
    auto* destination = reinterpret_cast<Destination*>(info->dest);
    destination->manager.next_output_byte = destination->buffer;
    destination->manager.free_in_buffer = CHUNK;
}

boolean empty_output_buffer(j_compress_ptr info) {
    auto* destination = reinterpret_cast<Destination*>(info->dest);
    destination->data->append(reinterpret_cast<const char*>(destination->buffer), CHUNK);
    init_destination(info);
    return TRUE;
}

void term_destination(j_compress_ptr info) {
    auto* destination = reinterpret_cast<Destination*>(info->dest);
    destination->data->append(reinterpret_cast<const char*>(destination->buffer),
                              static_cast<qsizetype>(CHUNK - destination->manager.free_in_buffer));
}

// 0 when encoded, 1 after a libjpeg error.
int encode(jpeg_compress_struct& info, Errors& errors, const QImage& image, int quality,
           bool full_chroma) {
    if (setjmp(errors.escape)) return 1;
    info.image_width = static_cast<JDIMENSION>(image.width());
    info.image_height = static_cast<JDIMENSION>(image.height());
    info.input_components = 4;
    info.in_color_space = RGB32_SPACE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    const int sampling = full_chroma ? 1 : 2;
    info.comp_info[0].h_samp_factor = sampling;
    info.comp_info[0].v_samp_factor = sampling;
    // Optimised tables (a sixth smaller here) take a second pass over the picture's coefficients,
    // which libjpeg then holds whole: 2 bytes a sample.
    const double samples = double(image.width()) * image.height() * (full_chroma ? 3 : 1.5);
    info.optimize_coding = samples * 2 <= OPTIMISED_LIMIT_BYTES;
    info.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // libjpeg does not write through its rows.
        auto* row = const_cast<JSAMPLE*>(image.constScanLine(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return 0;
}

}  // namespace

QByteArray encode_jpeg(const QImage& picture, int quality, bool full_chroma) {
    if (picture.isNull()) return {};
    const QImage image =
        picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
            ? picture
            : picture.convertToFormat(QImage::Format_RGB32);
    jpeg_compress_struct info{};
    Errors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = on_error;
    errors.manager.emit_message = on_message;
    jpeg_create_compress(&info);
    QByteArray data;
    auto destination = std::make_unique<Destination>();
    destination->data = &data;
    destination->manager.init_destination = init_destination;
    destination->manager.empty_output_buffer = empty_output_buffer;
    destination->manager.term_destination = term_destination;
    info.dest = &destination->manager;
    const int failed = encode(info, errors, image, std::clamp(quality, 1, 100), full_chroma);
    jpeg_destroy_compress(&info);
    if (failed) return {};
    return data;
}

}  // namespace tavrelle::imaging
