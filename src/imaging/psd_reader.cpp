#include "imaging/psd_reader.h"

#include <QColor>
#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <vector>

#include "imaging/reduced_picture.h"
#include "imaging/srgb_converter.h"

namespace tavrelle::imaging {

namespace {

enum Mode : std::uint16_t {
    bitmap = 0,
    greyscale = 1,
    indexed = 2,
    rgb = 3,
    cmyk = 4,
    multichannel = 7,
    duotone = 8,
    lab = 9,
};

constexpr std::uint16_t ICC_PROFILE_RESOURCE = 0x040F;
// How the extra channels are shown: their ink colour and solidity, and whether each is a spot
// colour. The older form has no version and a byte of padding per channel.
constexpr std::uint16_t DISPLAY_INFO_RESOURCE = 0x0435;
constexpr std::uint16_t OLD_DISPLAY_INFO_RESOURCE = 0x03EF;
constexpr int MAX_CHANNELS = 56;
constexpr std::uint32_t MAX_SIDE_PSB = 300000;

// Big-endian fields read from the device; any short read marks the reader failed.
class Fields {
  public:
    explicit Fields(QIODevice& file) : file_(file) {}
    bool ok() const { return ok_; }
    bool seek(qint64 at) { return ok_ = ok_ && at >= 0 && file_.seek(at); }
    qint64 pos() const { return file_.pos(); }
    QByteArray bytes(qint64 length) {
        if (!ok_ || length < 0) return (ok_ = false), QByteArray();
        QByteArray data = file_.read(length);
        if (data.size() != length) ok_ = false;
        return data;
    }
    std::uint64_t number(int width) {
        const QByteArray data = bytes(width);
        if (!ok_) return 0;
        std::uint64_t value = 0;
        for (const char byte : data) value = (value << 8) | static_cast<std::uint8_t>(byte);
        return value;
    }
    std::uint16_t u16() { return static_cast<std::uint16_t>(number(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(number(4)); }

  private:
    QIODevice& file_;
    bool ok_ = true;
};

// An extra channel's display information as Photoshop keeps it: a colour (its colour space and
// four 16-bit components), the opacity (solidity for a spot colour, 0-100) and the kind.
struct ChannelDisplay {
    std::uint16_t space = 0;
    std::uint16_t components[4] = {};
    std::uint16_t opacity = 100;
    std::uint8_t kind = 0;  // 2: a spot colour
};

struct Document {
    bool large = false;  // PSB: wider length fields
    std::uint32_t width = 0, height = 0;
    int channels = 0, depth = 0;
    std::uint16_t mode = 0;
    QByteArray palette;  // indexed: 256 reds, then greens, then blues
    QByteArray icc;
    std::vector<ChannelDisplay> displays;  // one per extra channel, in order
    bool merged_alpha = false;  // the first extra channel is the composite's transparency
    std::uint16_t compression = 0;
    qint64 data = 0;  // where the composite's data (after its compression field) begins
};

std::optional<Document> read_structure(QIODevice& file) {
    Fields in(file);
    in.seek(0);
    if (in.bytes(4) != "8BPS") return std::nullopt;
    Document d;
    const std::uint16_t version = in.u16();
    d.large = version == 2;
    in.bytes(6);
    d.channels = in.u16();
    d.height = in.u32();
    d.width = in.u32();
    d.depth = in.u16();
    d.mode = in.u16();
    const std::uint32_t limit = d.large ? MAX_SIDE_PSB : 30000;
    if (!in.ok() || (version != 1 && version != 2) || d.channels < 1 ||
        d.channels > MAX_CHANNELS || d.width < 1 || d.height < 1 || d.width > limit ||
        d.height > limit)
        return std::nullopt;

    const std::uint32_t colour_data = in.u32();
    if (d.mode == indexed && colour_data >= 768) d.palette = in.bytes(768);
    in.seek(26 + 4 + static_cast<qint64>(colour_data));

    // A section that claims more than the file holds is damaged: nothing is read past its end.
    const qint64 resources_end = std::min(in.pos() + 4 + in.u32(), file.size());
    while (in.ok() && in.pos() + 12 <= resources_end) {
        if (in.bytes(4) != "8BIM") break;
        const std::uint16_t id = in.u16();
        const QByteArray name_length = in.bytes(1);
        const int name = 1 + (name_length.isEmpty() ? 0 : static_cast<std::uint8_t>(name_length[0]));
        in.bytes(name - 1 + (name % 2));
        const std::uint32_t size = in.u32();
        if (!in.ok() || in.pos() + size > resources_end) break;
        if (id == ICC_PROFILE_RESOURCE) {
            d.icc = in.bytes(size);
            in.bytes(size % 2);
        } else if ((id == DISPLAY_INFO_RESOURCE || id == OLD_DISPLAY_INFO_RESOURCE) &&
                   size <= 64 * 1024) {
            const QByteArray data = in.bytes(size);
            in.bytes(size % 2);
            const bool old = id == OLD_DISPLAY_INFO_RESOURCE;
            const int entry = old ? 14 : 13;
            d.displays.clear();
            for (qsizetype at = old ? 0 : 4; at + entry <= data.size(); at += entry) {
                const auto u16 = [&](qsizetype i) {
                    return static_cast<std::uint16_t>(
                        (static_cast<std::uint8_t>(data[at + i]) << 8) |
                        static_cast<std::uint8_t>(data[at + i + 1]));
                };
                ChannelDisplay display;
                display.space = u16(0);
                for (int c = 0; c < 4; ++c) display.components[c] = u16(2 + 2 * c);
                display.opacity = u16(10);
                display.kind = static_cast<std::uint8_t>(data[at + 12]);
                d.displays.push_back(display);
            }
        } else {
            in.seek(in.pos() + size + (size % 2));
        }
    }
    in.seek(resources_end);

    const int length_width = d.large ? 8 : 4;
    const std::uint64_t layers_length = in.number(length_width);
    const qint64 layers_start = in.pos();
    if (layers_length >= static_cast<std::uint64_t>(length_width) + 2) {
        in.number(length_width);  // the layer info's own length
        // A negative layer count says that the first alpha channel holds the transparency of
        // the composite.
        d.merged_alpha = static_cast<std::int16_t>(in.u16()) < 0;
    }
    in.seek(layers_start + static_cast<qint64>(layers_length));
    d.compression = in.u16();
    d.data = in.pos();
    if (!in.ok()) return std::nullopt;
    return d;
}

int colour_channels_of(const Document& d) {
    switch (d.mode) {
        case rgb:
        case lab:
            return 3;
        case cmyk:
            return 4;
        default:
            return 1;
    }
}

ColourModel model_of(const Document& d) {
    switch (d.mode) {
        case rgb:
        case indexed:
            return ColourModel::rgb;
        case cmyk:
            return ColourModel::cmyk;
        case lab:
            return ColourModel::lab;
        default:
            return ColourModel::grey;
    }
}

bool readable(const Document& d) {
    const bool depth_ok = d.depth == 8 || d.depth == 16 || (d.depth == 1 && d.mode == bitmap);
    const bool mode_ok = d.mode == bitmap || d.mode == greyscale || d.mode == rgb ||
                         d.mode == cmyk || d.mode == lab || d.mode == duotone ||
                         d.mode == multichannel || (d.mode == indexed && d.palette.size() == 768);
    return depth_ok && mode_ok && d.channels >= colour_channels_of(d) &&
           (d.compression == 0 || d.compression == 1);
}

// PackBits, as Photoshop writes its RLE rows; false when the row does not unpack to `length`.
bool unpack_bits(const QByteArray& packed, std::vector<std::uint8_t>& row, std::size_t length) {
    row.assign(length, 0);
    std::size_t out = 0;
    const auto* p = reinterpret_cast<const std::uint8_t*>(packed.constData());
    const std::size_t size = static_cast<std::size_t>(packed.size());
    for (std::size_t i = 0; i < size && out < length;) {
        const int header = static_cast<std::int8_t>(p[i++]);
        if (header >= 0) {
            const std::size_t run = static_cast<std::size_t>(header) + 1;
            if (i + run > size || out + run > length) return false;
            std::copy_n(p + i, run, row.begin() + static_cast<std::ptrdiff_t>(out));
            i += run;
            out += run;
        } else if (header != -128) {
            const std::size_t run = static_cast<std::size_t>(1 - header);
            if (i >= size || out + run > length) return false;
            std::fill_n(row.begin() + static_cast<std::ptrdiff_t>(out), run, p[i++]);
            out += run;
        }
    }
    return out == length;
}

class CompositeRows {
  public:
    CompositeRows(QIODevice& file, const Document& d)
        : in_(file), d_(d), row_bytes_(d.depth == 1 ? (d.width + 7) / 8 : d.width * (d.depth / 8)) {
        if (d.compression == 1) {
            // Every row of every channel has its packed length; the rows follow channel by channel.
            const std::size_t rows = static_cast<std::size_t>(d.channels) * d.height;
            const int width = d.large ? 4 : 2;
            in_.seek(d.data);
            const QByteArray counts = in_.bytes(static_cast<qint64>(rows) * width);
            if (!in_.ok()) return;
            offsets_.resize(rows + 1);
            offsets_[0] = d.data + static_cast<qint64>(rows) * width;
            const auto* c = reinterpret_cast<const std::uint8_t*>(counts.constData());
            // PackBits makes a row at most a byte longer per 128, and a careless writer (one
            // header per byte) twice as long; a longer one, or rows that end past the file,
            // make the document unreadable before a row is read.
            const auto longest = static_cast<std::uint32_t>(4 * row_bytes_ + 64);
            for (std::size_t r = 0; r < rows; ++r) {
                std::uint32_t count = 0;
                for (int b = 0; b < width; ++b) count = (count << 8) | c[r * width + b];
                if (count > longest) {
                    offsets_.clear();
                    return;
                }
                offsets_[r + 1] = offsets_[r] + count;
            }
            if (offsets_.back() > file.size()) offsets_.clear();
        }
    }

    bool ok() const { return in_.ok() && (d_.compression == 0 || !offsets_.empty()); }

    // Row y of channel c, unpacked.
    bool read(int c, std::uint32_t y, std::vector<std::uint8_t>& row) {
        const std::size_t index = static_cast<std::size_t>(c) * d_.height + y;
        if (d_.compression == 0) {
            in_.seek(d_.data + static_cast<qint64>(index) * static_cast<qint64>(row_bytes_));
            const QByteArray raw = in_.bytes(static_cast<qint64>(row_bytes_));
            if (!in_.ok()) return false;
            row.assign(raw.begin(), raw.end());
            return true;
        }
        if (index + 1 >= offsets_.size()) return false;
        in_.seek(offsets_[index]);
        const QByteArray packed = in_.bytes(offsets_[index + 1] - offsets_[index]);
        return in_.ok() && unpack_bits(packed, row, row_bytes_);
    }

  private:
    Fields in_;
    const Document& d_;
    std::size_t row_bytes_;
    std::vector<qint64> offsets_;
};

// The spot colour channels drawn over the composite: their channel, ink in sRGB and solidity.
struct Spot {
    int channel;
    Tint tint;
};

// A display colour in sRGB; empty for a colour space not drawn. CMYK goes through the document's
// own conversion (`cmyk`); Photoshop's colour records count CMYK down from 65535 (no ink).
std::optional<QRgb> display_colour(const ChannelDisplay& display, const Document& d) {
    const std::uint16_t* c = display.components;
    switch (display.space) {
        case 0:  // RGB
            return qRgb(c[0] / 257, c[1] / 257, c[2] / 257);
        case 1:  // HSB
            return QColor::fromHsvF(c[0] / 65536.0, c[1] / 65535.0, c[2] / 65535.0).rgb();
        case 2: {  // CMYK
            const SrgbConverter converter(ColourModel::cmyk, d.mode == cmyk ? d.icc : QByteArray(),
                                          true);
            QRgb out = 0;
            converter.convert(c, 1, false, &out);
            return out;
        }
        case 7: {  // Lab: L 0-10000, a and b signed, -12800 to 12700
            const auto centred = [](std::uint16_t v) {
                return static_cast<std::uint16_t>(
                    std::clamp((static_cast<std::int16_t>(v) / 100.0 + 128.0) * 257.0, 0.0, 65535.0));
            };
            const std::uint16_t lab[3] = {
                static_cast<std::uint16_t>(std::min(c[0], std::uint16_t{10000}) * 65535 / 10000),
                centred(c[1]), centred(c[2])};
            const SrgbConverter converter(ColourModel::lab, {});
            QRgb out = 0;
            converter.convert(lab, 1, false, &out);
            return out;
        }
        case 8: {  // grey: 0-10000 of black
            const int v = 255 - std::min<int>(c[0], 10000) * 255 / 10000;
            return qRgb(v, v, v);
        }
        default:
            return std::nullopt;
    }
}

// The spot colours of a document whose extra channels are described (not of a bitmap or indexed
// one). The descriptions are of the extra channels after the composite's transparency, or of all
// of them when there is one for each.
std::vector<Spot> spots_of(const Document& d) {
    std::vector<Spot> spots;
    const int colours = colour_channels_of(d);
    if (d.mode == bitmap || d.mode == indexed || d.depth == 1) return spots;
    const int extra = d.channels - colours;
    const int first = static_cast<int>(d.displays.size()) == extra
                          ? colours
                          : colours + (d.merged_alpha ? 1 : 0);
    for (std::size_t i = 0; i < d.displays.size(); ++i) {
        const int channel = first + static_cast<int>(i);
        const ChannelDisplay& display = d.displays[i];
        if (display.kind != 2 || channel >= d.channels) continue;
        if (const std::optional<QRgb> ink = display_colour(display, d))
            spots.push_back({channel, {*ink, std::min<int>(display.opacity, 100) / 100.0}});
    }
    return spots;
}

// Whether the composite's data can be there: the RLE counts of every channel, or the raw planes
// of those that are read (some writers declare more channels than they write). A document that
// declares more is refused before its row table is allocated.
bool data_fits_file(const Document& d, qint64 file_size) {
    int read = colour_channels_of(d) + (d.merged_alpha ? 1 : 0);
    for (const Spot& spot : spots_of(d)) read = std::max(read, spot.channel + 1);
    const auto rows =
        static_cast<qint64>(d.compression == 1 ? d.channels : std::min(read, d.channels)) *
        d.height;
    const qint64 row_bytes = d.depth == 1 ? (d.width + 7) / 8 : qint64{d.width} * (d.depth / 8);
    const qint64 needed = d.compression == 1 ? rows * (d.large ? 4 : 2) : rows * row_bytes;
    return d.data + needed <= file_size;
}

QImage read_composite(QIODevice& file, int max_side) {
    const std::optional<Document> found = read_structure(file);
    if (!found || !readable(*found) || !data_fits_file(*found, file.size())) return {};
    const Document& d = *found;
    const int colours = colour_channels_of(d);
    const bool alpha = d.merged_alpha && d.channels > colours;
    const ColourModel model = model_of(d);
    // Photoshop's CMYK counts ink down from 255 (no ink); bitmap's bits are black.
    const SrgbConverter converter(model, d.mode == indexed ? QByteArray() : d.icc,
                                  d.mode == cmyk);
    const QSize stored(static_cast<int>(d.width), static_cast<int>(d.height));
    // Spot colours are printed over the composite, which leaves them out.
    const std::vector<Spot> spots = spots_of(d);
    std::vector<Tint> tints;
    for (const Spot& spot : spots) tints.push_back(spot.tint);
    ReducedPicture picture(stored, reduction_step(stored, max_side), converter, alpha, false,
                           tints);
    CompositeRows rows(file, d);
    if (!rows.ok()) return {};

    // The channels read, in the order of a pixel's samples: colours, alpha, spot colours.
    std::vector<int> channels;
    for (int c = 0; c < colours + (alpha ? 1 : 0); ++c) channels.push_back(c);
    for (const Spot& spot : spots) channels.push_back(spot.channel);
    const int own = colour_channels(model) + (alpha ? 1 : 0);
    const int stride = own + static_cast<int>(spots.size());
    std::vector<std::vector<std::uint8_t>> planes(channels.size());
    std::vector<std::uint16_t> samples(static_cast<std::size_t>(d.width) * stride);
    for (std::uint32_t y = 0; y < d.height; ++y) {
        if (!picture.sampled_row(static_cast<int>(y))) continue;
        for (std::size_t i = 0; i < channels.size(); ++i)
            if (!rows.read(channels[i], y, planes[i])) return {};
        for (std::uint32_t x = 0; x < d.width; ++x) {
            std::uint16_t* out = samples.data() + static_cast<std::size_t>(x) * stride;
            const auto sample = [&](int c) -> std::uint16_t {
                const std::vector<std::uint8_t>& plane = planes[static_cast<std::size_t>(c)];
                if (d.depth == 16)
                    return static_cast<std::uint16_t>((plane[2 * x] << 8) | plane[2 * x + 1]);
                if (d.depth == 1) return (plane[x / 8] >> (7 - x % 8)) & 1 ? 0 : 65535;
                return static_cast<std::uint16_t>(plane[x] * 257);
            };
            if (d.mode == indexed) {
                const int index = planes[0][x];
                for (int k = 0; k < 3; ++k)
                    out[k] = static_cast<std::uint16_t>(
                        static_cast<std::uint8_t>(d.palette[k * 256 + index]) * 257);
            } else {
                for (int c = 0; c < colours; ++c) out[c] = sample(c);
            }
            if (alpha) out[own - 1] = sample(colours);
            // A spot channel counts ink down from 255 (no ink), as CMYK does.
            for (std::size_t t = 0; t < spots.size(); ++t)
                out[own + static_cast<int>(t)] =
                    static_cast<std::uint16_t>(65535 - sample(colours + (alpha ? 1 : 0) +
                                                              static_cast<int>(t)));
        }
        picture.add_row(static_cast<int>(y), samples.data());
    }
    return scaled_to_fit(picture.finish(), stored, max_side);
}

}  // namespace

bool can_read_psd() {
    return true;
}

bool psd_composite_readable(QIODevice& file) {
    const std::optional<Document> found = read_structure(file);
    return found && readable(*found) && data_fits_file(*found, file.size()) &&
           CompositeRows(file, *found).ok();
}

QImage read_psd_composite(QIODevice& file, int max_side) {
    if (max_side < 1) return {};
    try {
        return read_composite(file, max_side);
    } catch (const std::bad_alloc&) {
        // A damaged document that asks for more than there is: a placeholder, like any other.
        return {};
    }
}

QImage read_psd_composite(const QString& path, int max_side) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return read_psd_composite(file, max_side);
}

}  // namespace tavrelle::imaging
