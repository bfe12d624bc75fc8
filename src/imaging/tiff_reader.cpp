#include "imaging/tiff_reader.h"

#include <tiffio.h>

#include <QIODevice>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "imaging/library_messages.h"
#include "imaging/read_limit.h"
#include "imaging/reduced_picture.h"
#include "imaging/srgb_converter.h"

namespace tavrelle::imaging {

namespace {

// The most libtiff may allocate in one piece, and the most the strips being read may take
// together (all planes of a planar file): half the read limit each, so that a strip and the
// picture it goes into fit. A damaged file asking for more is refused.
constexpr tmsize_t MAX_ALLOCATION = tmsize_t{READ_LIMIT_BYTES / 2};
// Larger pictures (a damaged header, mostly) are unreadable: 32768 × 32768.
constexpr std::uint64_t MAX_PIXELS = std::uint64_t{1} << 30;
// The rows of libtiff's RGBA output held at once.
constexpr std::size_t MAX_BAND_PIXELS = std::size_t{1} << 24;

QString formatted(const char* module, const char* format, va_list arguments) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    return module && *module ? QString::fromUtf8(module) + QLatin1String(": ") +
                                   QString::fromUtf8(text)
                             : QString::fromUtf8(text);
}

int on_message(TIFF*, void*, const char* module, const char* format, va_list arguments) {
    note_library_message("libtiff", formatted(module, format, arguments));
    return 1;  // handled: libtiff's global handlers (stderr) stay silent
}

void on_global_message(const char* module, const char* format, va_list arguments) {
    note_library_message("libtiff", formatted(module, format, arguments));
}

tmsize_t read_proc(thandle_t handle, void* data, tmsize_t size) {
    return static_cast<QIODevice*>(handle)->read(static_cast<char*>(data), size);
}
tmsize_t write_proc(thandle_t, void*, tmsize_t) {
    return 0;
}
toff_t seek_proc(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<QIODevice*>(handle);
    qint64 at = static_cast<qint64>(offset);
    if (whence == SEEK_CUR) at += file->pos();
    if (whence == SEEK_END) at += file->size();
    return file->seek(at) ? static_cast<toff_t>(file->pos()) : static_cast<toff_t>(-1);
}
int close_proc(thandle_t) {
    return 0;
}
toff_t size_proc(thandle_t handle) {
    return static_cast<toff_t>(static_cast<QIODevice*>(handle)->size());
}
int map_proc(thandle_t, void**, toff_t*) {
    return 0;
}
void unmap_proc(thandle_t, void*, toff_t) {}

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

TiffHandle open_tiff(QIODevice& file, const QString& name) {
    static std::once_flag once;
    std::call_once(once, [] {
        // Messages from before a file has its own handlers (libtiff's open).
        TIFFSetErrorHandler(on_global_message);
        TIFFSetWarningHandler(on_global_message);
    });
    if (!file.seek(0)) return nullptr;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, MAX_ALLOCATION);
    TIFFOpenOptionsSetErrorHandlerExtR(options, on_message, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, on_message, nullptr);
    // "m": no memory mapping (the device is read through its own reads, which a stop can end).
    TiffHandle tif(TIFFClientOpenExt(name.toUtf8().constData(), "rm", &file, read_proc, write_proc,
                                     seek_proc, close_proc, size_proc, map_proc, unmap_proc,
                                     options));
    TIFFOpenOptionsFree(options);
    return tif;
}

// How the first picture's samples are laid out, and which path reads them.
struct Layout {
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 1, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG;
    std::uint16_t format = SAMPLEFORMAT_UINT;
    bool tiled = false;
    int alpha_sample = -1;  // index of the alpha sample among a pixel's, -1 for none
    bool premultiplied = false;
    QByteArray icc;
    ColourModel model = ColourModel::rgb;
    const std::uint16_t* colour_map[3] = {};  // palette: red, green and blue, 2^bits each
    bool colour_map_8_bit = false;  // a writer that put 8-bit values in the 16-bit map
    bool fits_file = false;    // every strip or tile lies inside the file
    bool direct = false;       // read by our own path of strips and tiles
    bool through_rgba = false;  // read by libtiff's RGBA interface
};

// The bytes of one plane's row (all samples of a pixel when they are interleaved).
std::size_t plane_row_bytes(const Layout& l) {
    const bool planar = l.planar == PLANARCONFIG_SEPARATE && l.samples > 1;
    return (static_cast<std::size_t>(l.width) * l.bits * (planar ? 1 : l.samples) + 7) / 8;
}

// The rows of picture a band holds (a strip, or a row of tiles) and the bytes its rows take in
// all planes: what the direct path holds at once, beside one tile.
struct Band {
    std::uint32_t rows = 0;
    std::uint64_t bytes = 0;
};
Band band_of(TIFF* tif, const Layout& l) {
    std::uint32_t rows = l.height;
    if (l.tiled) {
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &rows);
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
    }
    rows = std::clamp<std::uint32_t>(rows, 1, l.height);
    const std::uint64_t planes = l.planar == PLANARCONFIG_SEPARATE ? l.samples : 1;
    return {rows, std::uint64_t{rows} * plane_row_bytes(l) * planes};
}

// Whether every strip or tile the directory declares lies inside the file: libtiff allocates a
// strip's stored bytes before it reads them, so one that claims more than the file holds is a
// damaged or hostile file, refused before anything is allocated for it.
bool striles_fit_file(TIFF* tif) {
    const auto size = static_cast<std::uint64_t>(static_cast<QIODevice*>(TIFFClientdata(tif))->size());
    const std::uint32_t count = TIFFNumberOfStrips(tif);
    if (count == 0) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t offset = TIFFGetStrileOffset(tif, i);
        const std::uint64_t length = TIFFGetStrileByteCount(tif, i);
        if (offset > size || length > size - offset) return false;
    }
    return true;
}

Layout layout_of(TIFF* tif) {
    Layout l;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.format);
    l.tiled = TIFFIsTiled(tif);
    std::uint16_t extra_count = 0;
    std::uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    std::uint32_t icc_size = 0;
    void* icc = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &icc_size, &icc) && icc && icc_size > 0)
        l.icc = QByteArray(static_cast<const char*>(icc), static_cast<qsizetype>(icc_size));
    if (l.width == 0 || l.height == 0 ||
        static_cast<std::uint64_t>(l.width) * l.height > MAX_PIXELS)
        return l;

    std::uint16_t inks = INKSET_CMYK;
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inks);
    bool known = true;
    switch (l.photometric) {
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_MINISWHITE:
            l.model = ColourModel::grey;
            break;
        case PHOTOMETRIC_RGB:
            l.model = ColourModel::rgb;
            break;
        case PHOTOMETRIC_SEPARATED:
            l.model = ColourModel::cmyk;
            known = inks == INKSET_CMYK;
            break;
        case PHOTOMETRIC_CIELAB:
        case PHOTOMETRIC_ICCLAB:
            l.model = ColourModel::lab;
            break;
        case PHOTOMETRIC_PALETTE:
            // Read here rather than by libtiff's RGBA interface, which drops an alpha sample.
            l.model = ColourModel::rgb;
            known = l.bits <= 8 &&
                    TIFFGetField(tif, TIFFTAG_COLORMAP, &l.colour_map[0], &l.colour_map[1],
                                 &l.colour_map[2]) != 0;
            if (known) {
                // As libtiff judges it: no entry above 255 means 8-bit values.
                l.colour_map_8_bit = true;
                for (const std::uint16_t* map : l.colour_map)
                    for (std::uint32_t i = 0; i < (1u << l.bits); ++i)
                        if (map[i] > 255) l.colour_map_8_bit = false;
            }
            break;
        default:
            known = false;
            break;
    }
    const bool palette = l.photometric == PHOTOMETRIC_PALETTE;
    const int colours = palette ? 1 : colour_channels(l.model);  // stored colour samples
    if (known && extra_count > 0 && extra && l.samples > colours &&
        (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA)) {
        l.alpha_sample = colours;
        l.premultiplied = extra[0] == EXTRASAMPLE_ASSOCALPHA;
    }
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    // libjpeg reads 8-bit samples only.
    const bool codec = TIFFIsCODECConfigured(compression) &&
                       !(compression == COMPRESSION_JPEG && l.bits != 8);
    l.fits_file = striles_fit_file(tif);
    if (!l.fits_file) return l;
    // What the direct path holds at once: a band of every plane, and a strip (or a tile).
    const tmsize_t piece = l.tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
    const tmsize_t planes = l.planar == PLANARCONFIG_SEPARATE ? l.samples : 1;
    const std::uint64_t held = l.tiled ? band_of(tif, l).bytes + static_cast<std::uint64_t>(piece)
                                       : static_cast<std::uint64_t>(piece) * planes;
    l.direct = known && piece > 0 && held <= static_cast<std::uint64_t>(MAX_ALLOCATION) &&
               (l.bits == 8 || l.bits == 16 ||
                (palette && (l.bits == 1 || l.bits == 2 || l.bits == 4))) &&
               l.format == SAMPLEFORMAT_UINT && l.samples >= colours &&
               compression != COMPRESSION_OJPEG && codec;
    if (!l.direct) {
        char reason[1024];
        l.through_rgba = l.format == SAMPLEFORMAT_UINT && l.bits <= 16 &&
                         !(l.photometric == PHOTOMETRIC_SEPARATED && l.bits != 8) &&
                         codec && TIFFRGBAImageOK(tif, reason);
    }
    return l;
}

// Sample `index` of a row as stored: 16 bits, 8, or fewer packed from the high bit down.
std::uint32_t stored_sample(const unsigned char* data, std::size_t index, int bits) {
    if (bits == 16) return reinterpret_cast<const std::uint16_t*>(data)[index];
    if (bits == 8) return data[index];
    const std::size_t bit = index * static_cast<std::size_t>(bits);
    return (data[bit / 8] >> (8 - bits - static_cast<int>(bit % 8))) & ((1u << bits) - 1);
}

// The same, scaled to 16 bits.
std::uint16_t sample_at(const unsigned char* data, std::size_t index, int bits) {
    return static_cast<std::uint16_t>(stored_sample(data, index, bits) * 65535u /
                                      ((1u << bits) - 1));
}

// Lab as TIFF's CIELab stores it (a and b signed) into ICC's encoding (centred).
std::uint16_t centred(std::uint16_t value, int bits) {
    if (bits == 16) return static_cast<std::uint16_t>(value ^ 0x8000u);
    const auto byte = static_cast<std::uint8_t>(value / 257);
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(byte ^ 0x80u) * 257);
}

// Strips decoded whole (libtiff decodes a strip in one piece anyway) or rows of tiles gathered
// into bands, planes gathered into interleaved rows, every row added to the reduction.
bool read_direct(TIFF* tif, const Layout& l, ReducedPicture& picture) {
    const std::uint32_t rows_per_band = band_of(tif, l).rows;
    const bool planar = l.planar == PLANARCONFIG_SEPARATE && l.samples > 1;
    const int planes = planar ? l.samples : 1;
    const int colours = colour_channels(l.model);
    const int kept = colours + (l.alpha_sample >= 0 ? 1 : 0);
    const std::size_t plane_row = plane_row_bytes(l);
    std::uint32_t tile_width = l.width;
    if (l.tiled) TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tile_width);
    const tmsize_t piece_size = l.tiled ? TIFFTileSize(tif) : TIFFStripSize(tif);
    if (piece_size <= 0 || tile_width == 0) return false;
    // A tile's row: its width in samples, rounded up to whole bytes as TIFF stores it.
    const std::size_t tile_row =
        (static_cast<std::size_t>(tile_width) * l.bits * (planar ? 1 : l.samples) + 7) / 8;
    const std::uint32_t bands = (l.height + rows_per_band - 1) / rows_per_band;
    std::vector<std::vector<unsigned char>> buffers(static_cast<std::size_t>(planes));
    for (auto& buffer : buffers)
        buffer.resize(l.tiled ? plane_row * rows_per_band : static_cast<std::size_t>(piece_size));
    std::vector<unsigned char> tile(l.tiled ? static_cast<std::size_t>(piece_size) : 0);
    std::vector<std::uint16_t> row(static_cast<std::size_t>(l.width) * kept);
    const bool palette = l.photometric == PHOTOMETRIC_PALETTE;
    const bool white_is_zero = l.photometric == PHOTOMETRIC_MINISWHITE;
    const bool signed_lab = l.photometric == PHOTOMETRIC_CIELAB;
    // Band `first` (its first row) of plane p into buffers[p], `rows` rows of plane_row bytes.
    const auto read_band = [&](std::uint32_t first, std::uint32_t rows, int p) {
        unsigned char* band = buffers[static_cast<std::size_t>(p)].data();
        const auto plane = static_cast<std::uint16_t>(p);
        if (!l.tiled) {
            const tmsize_t got = TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, first, plane),
                                                      band, piece_size);
            return got >= static_cast<tmsize_t>(plane_row * rows);
        }
        for (std::uint32_t x = 0; x < l.width; x += tile_width) {
            const tmsize_t got = TIFFReadEncodedTile(tif, TIFFComputeTile(tif, x, first, 0, plane),
                                                     tile.data(), piece_size);
            if (got < static_cast<tmsize_t>(tile_row * rows)) return false;
            const std::size_t at = x / tile_width * tile_row;
            const std::size_t length = std::min(tile_row, plane_row - at);
            for (std::uint32_t r = 0; r < rows; ++r)
                std::copy_n(tile.data() + r * tile_row, length, band + r * plane_row + at);
        }
        return true;
    };
    for (std::uint32_t band = 0; band < bands; ++band) {
        const std::uint32_t first = band * rows_per_band;
        const std::uint32_t rows = std::min(rows_per_band, l.height - first);
        for (int p = 0; p < planes; ++p)
            if (!read_band(first, rows, p)) return false;
        for (std::uint32_t r = 0; r < rows; ++r) {
            for (int k = 0; k < kept; ++k) {
                // A palette's three colours all come from its one index sample.
                const int sample = k < colours ? (palette ? 0 : k) : l.alpha_sample;
                const unsigned char* line =
                    buffers[planar ? static_cast<std::size_t>(sample) : 0].data() + r * plane_row;
                const std::size_t step = planar ? 1 : l.samples;
                const std::size_t offset = planar ? 0 : static_cast<std::size_t>(sample);
                for (std::uint32_t x = 0; x < l.width; ++x) {
                    std::uint16_t v = sample_at(line, x * step + offset, l.bits);
                    if (palette && k < colours) {
                        v = l.colour_map[k][stored_sample(line, x * step + offset, l.bits)];
                        if (l.colour_map_8_bit) v = static_cast<std::uint16_t>(v * 257);
                    } else if (k < colours) {
                        if (white_is_zero) v = static_cast<std::uint16_t>(65535 - v);
                        if (signed_lab && k > 0) v = centred(v, l.bits);
                    }
                    row[x * kept + static_cast<std::size_t>(k)] = v;
                }
            }
            picture.add_row(static_cast<int>(first + r), row.data());
        }
    }
    return true;
}

// libtiff's RGBA interface, in bands of rows so that a large picture is never held whole.
QImage read_through_rgba(TIFF* tif, const Layout& l, int step, const QByteArray& icc) {
    char reason[1024];
    TIFFRGBAImage image;
    if (!TIFFRGBAImageBegin(&image, tif, 0, reason)) return {};
    // As stored: the orientation is applied with every other file's.
    image.req_orientation = image.orientation;
    const bool grey_profile = (l.photometric == PHOTOMETRIC_MINISBLACK ||
                               l.photometric == PHOTOMETRIC_MINISWHITE) && !icc.isEmpty();
    const SrgbConverter converter(grey_profile ? ColourModel::grey : ColourModel::rgb,
                                  l.photometric == PHOTOMETRIC_RGB || grey_profile ? icc
                                                                                   : QByteArray());
    const bool alpha = image.alpha != 0;
    ReducedPicture picture(QSize(static_cast<int>(l.width), static_cast<int>(l.height)), step,
                           converter, alpha, true);
    std::uint32_t band = 64;
    if (l.tiled) {
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &band);
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &band);
    }
    band = std::clamp<std::uint32_t>(band, 1, l.height);
    band = std::max<std::uint32_t>(
        1, std::min<std::uint32_t>(band, static_cast<std::uint32_t>(MAX_BAND_PIXELS / l.width)));
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(l.width) * band);
    const int stride = grey_profile ? 1 + (alpha ? 1 : 0) : 3 + (alpha ? 1 : 0);
    std::vector<std::uint16_t> row(static_cast<std::size_t>(l.width) * stride);
    bool ok = true;
    for (std::uint32_t first = 0; first < l.height && ok; first += band) {
        const std::uint32_t rows = std::min(band, l.height - first);
        image.row_offset = static_cast<int>(first);
        image.col_offset = 0;
        ok = TIFFRGBAImageGet(&image, raster.data(), l.width, rows) != 0;
        for (std::uint32_t r = 0; r < rows && ok; ++r) {
            const std::uint32_t* pixels = raster.data() + static_cast<std::size_t>(r) * l.width;
            for (std::uint32_t x = 0; x < l.width; ++x) {
                std::uint16_t* out = row.data() + static_cast<std::size_t>(x) * stride;
                const std::uint32_t p = pixels[x];
                if (grey_profile) {
                    out[0] = static_cast<std::uint16_t>(TIFFGetR(p) * 257);
                } else {
                    out[0] = static_cast<std::uint16_t>(TIFFGetR(p) * 257);
                    out[1] = static_cast<std::uint16_t>(TIFFGetG(p) * 257);
                    out[2] = static_cast<std::uint16_t>(TIFFGetB(p) * 257);
                }
                if (alpha) out[stride - 1] = static_cast<std::uint16_t>(TIFFGetA(p) * 257);
            }
            picture.add_row(static_cast<int>(first + r), row.data());
        }
    }
    TIFFRGBAImageEnd(&image);
    return ok ? picture.finish() : QImage();
}

QImage read_tiff_unguarded(QIODevice& file, const QString& name, int max_side) {
    const TiffHandle tif = open_tiff(file, name);
    if (!tif) return {};
    const Layout l = layout_of(tif.get());
    const QSize stored(static_cast<int>(l.width), static_cast<int>(l.height));
    const int step = reduction_step(stored, max_side);
    QImage image;
    if (l.direct) {
        const SrgbConverter converter(l.model, l.icc, false);
        ReducedPicture picture(stored, step, converter, l.alpha_sample >= 0, l.premultiplied);
        if (read_direct(tif.get(), l, picture)) image = picture.finish();
    } else if (l.through_rgba) {
        image = read_through_rgba(tif.get(), l, step, l.icc);
    }
    return scaled_to_fit(std::move(image), stored, max_side);
}

}  // namespace

std::optional<QSize> tiff_pixel_size(QIODevice& file, const QString& name) {
    const TiffHandle tif = open_tiff(file, name);
    if (!tif) return std::nullopt;
    const Layout l = layout_of(tif.get());
    if (!l.direct && !l.through_rgba) return std::nullopt;
    return QSize(static_cast<int>(l.width), static_cast<int>(l.height));
}

QImage read_tiff(QIODevice& file, const QString& name, int max_side) {
    if (max_side < 1) return {};
    try {
        return read_tiff_unguarded(file, name, max_side);
    } catch (const std::bad_alloc&) {
        // A damaged file that asks for more than there is: a placeholder, like any other.
        return {};
    }
}

}  // namespace tavrelle::imaging
