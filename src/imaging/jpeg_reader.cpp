#include "imaging/jpeg_reader.h"

#include <QColorSpace>
#include <QIODevice>

#include <csetjmp>
#include <memory>
#include <cstdio>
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
    jpeg_decompress_struct info{};
    Errors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = on_error;
    errors.manager.emit_message = on_message;
    jpeg_create_decompress(&info);
    // libjpeg's own arrays (the coefficients of a progressive file) count against the read
    // limit; beyond it, having no backing store, it fails instead of allocating.
    info.mem->max_memory_to_use = READ_LIMIT_BYTES;
    auto source = std::make_unique<Source>();
    source->file = &file;
    source->manager.init_source = init_source;
    source->manager.fill_input_buffer = fill_input_buffer;
    source->manager.skip_input_data = skip_input_data;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = term_source;
    info.src = &source->manager;
    Decode d;
    const int failed = decode(info, errors, max_side, d);
    jpeg_destroy_decompress(&info);
    if (!d.mine) {
        file.seek(0);
        return std::nullopt;
    }
    if (failed) return QImage();
    return std::move(d.image);
}

}  // namespace tavrelle::imaging
