#include "imaging/image_headers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QIODevice>

namespace tavrelle::imaging {

namespace {

constexpr double INCHES_PER_METRE = 1.0 / 0.0254;
constexpr double CM_PER_INCH = 2.54;

bool positive(double value) {
    return std::isfinite(value) && value > 0;
}

// What a file declares, an axis that is not a positive number kept as 0 (sane_resolution then
// falls back); empty when neither axis is usable.
std::optional<Resolution> declared(double x, double y) {
    if (!positive(x) && !positive(y)) return std::nullopt;
    return Resolution{positive(x) ? x : 0.0, positive(y) ? y : 0.0};
}

// Reads fields at offsets of a byte source (a block in memory or a file), in the source's declared
// byte order; out-of-range reads give 0, so a truncated header simply yields no resolution.
class Bytes {
  public:
    using Source = std::function<QByteArray(qint64 at, int length)>;
    Bytes(Source source, bool little_endian) : source_(std::move(source)), little_(little_endian) {}
    Bytes(const QByteArray& block, bool little_endian)
        : Bytes([block](qint64 at, int length) { return block.mid(at, length); }, little_endian) {}
    std::uint32_t u16(qint64 at) const { return static_cast<std::uint32_t>(field(at, 2)); }
    std::uint32_t u32(qint64 at) const { return static_cast<std::uint32_t>(field(at, 4)); }
    // A BigTIFF offset, kept within what a qint64 holds.
    qint64 u64(qint64 at) const {
        return static_cast<qint64>(std::min<std::uint64_t>(field(at, 8), INT64_MAX));
    }

  private:
    std::uint64_t field(qint64 at, int width) const {
        if (at < 0) return 0;
        const QByteArray data = source_(at, width);
        if (data.size() != width) return 0;
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i) {
            const auto byte = static_cast<std::uint8_t>(data[little_ ? width - 1 - i : i]);
            value = (value << 8) | byte;
        }
        return value;
    }
    Source source_;
    bool little_;
};

// What the first image file directory of a TIFF structure (a TIFF file, or the Exif block of a
// JPEG) says about how to show its picture.
struct TiffFields {
    std::optional<Resolution> resolution;
    int orientation = 1;
    qint64 exif_directory = 0;  // where the Exif directory lies (its pointer, a LONG); 0: none
};

TiffFields tiff_fields(const Bytes::Source& source) {
    const QByteArray order = source(0, 2);
    const bool little = order == "II";
    if (!little && order != "MM") return {};
    const Bytes bytes(source, little);
    // BigTIFF (version 43): 8-byte offsets and counts, entries of 20 bytes whose value field of
    // 8 bytes holds a RATIONAL itself.
    const bool big = bytes.u16(2) == 43;
    const qint64 directory = big ? bytes.u64(8) : bytes.u32(4);
    const std::uint32_t entries = std::min<qint64>(big ? bytes.u64(directory) : bytes.u16(directory), 1024);
    const qint64 first_entry = directory + (big ? 8 : 2), entry_size = big ? 20 : 12;
    const qint64 value_field = big ? 12 : 8;
    double x = 0, y = 0;
    std::uint32_t unit = 2;  // inches, the TIFF default
    int orientation = 1;
    qint64 exif_directory = 0;
    // A resolution is a RATIONAL; some writers put a SHORT or LONG in the value field instead.
    const auto number = [&](qint64 entry) -> double {
        switch (bytes.u16(entry + 2)) {
            case 3:
                return bytes.u16(entry + value_field);
            case 4:
                return bytes.u32(entry + value_field);
            case 5: {
                const qint64 at = big ? entry + value_field : bytes.u32(entry + value_field);
                const double denominator = bytes.u32(at + 4);
                return denominator > 0 ? bytes.u32(at) / denominator : 0.0;
            }
            default:
                return 0.0;
        }
    };
    for (std::uint32_t i = 0; i < entries; ++i) {
        const qint64 entry = first_entry + entry_size * static_cast<qint64>(i);
        switch (bytes.u16(entry)) {
            case 274:  // Orientation, a SHORT in the value field
                orientation = static_cast<int>(bytes.u16(entry + value_field));
                break;
            case 282:  // XResolution
                x = number(entry);
                break;
            case 283:  // YResolution
                y = number(entry);
                break;
            case 296:  // ResolutionUnit, a SHORT in the value field
                unit = bytes.u16(entry + value_field);
                break;
            case 0x8769:  // the Exif directory's offset (classic TIFF only: its entries are read so)
                if (!big && bytes.u16(entry + 2) == 4) exif_directory = bytes.u32(entry + 8);
                break;
            default:
                break;
        }
    }
    TiffFields fields;
    if (orientation >= 1 && orientation <= 8) fields.orientation = orientation;
    fields.exif_directory = exif_directory;
    if (unit == 3) fields.resolution = declared(x * CM_PER_INCH, y * CM_PER_INCH);
    if (unit == 2) fields.resolution = declared(x, y);
    // unit "none": an aspect ratio, not a resolution
    return fields;
}

Bytes::Source file_source(QIODevice& file) {
    // The directory may sit anywhere, often after the pixels: read only the fields it needs.
    return [&file](qint64 at, int length) {
        return file.seek(at) ? file.read(length) : QByteArray();
    };
}

Bytes::Source block_source(const QByteArray& block) {
    return [block](qint64 at, int length) { return block.mid(at, length); };
}

bool is_tiff(const QByteArray& magic) {
    return magic.startsWith(QByteArray("II*\0", 4)) || magic.startsWith(QByteArray("MM\0*", 4)) ||
           magic.startsWith(QByteArray("II+\0", 4)) || magic.startsWith(QByteArray("MM\0+", 4));
}

std::optional<Resolution> png_resolution(QIODevice& file) {
    file.seek(8);
    // pHYs must come before the first IDAT; stop there.
    for (int chunk = 0; chunk < 64; ++chunk) {
        const QByteArray head = file.read(8);
        if (head.size() < 8) return std::nullopt;
        const Bytes header(head, false);
        const qint64 length = header.u32(0);
        const QByteArray type = head.mid(4, 4);
        if (type == "IDAT" || type == "IEND") return std::nullopt;
        if (type == "pHYs" && length == 9) {
            const QByteArray data = file.read(9);
            const Bytes phys(data, false);
            if (data.size() < 9 || data[8] != 1) return std::nullopt;  // 1: pixels per metre
            return declared(phys.u32(0) / INCHES_PER_METRE, phys.u32(4) / INCHES_PER_METRE);
        }
        if (!file.seek(file.pos() + length + 4)) return std::nullopt;  // data and CRC
    }
    return std::nullopt;
}

// A PNG's eXIf chunk holds the TIFF structure of an Exif block; read when it comes before the
// image data, as it should.
int png_orientation(QIODevice& file) {
    file.seek(8);
    for (int chunk = 0; chunk < 64; ++chunk) {
        const QByteArray head = file.read(8);
        if (head.size() < 8) return 1;
        const qint64 length = Bytes(head, false).u32(0);
        const QByteArray type = head.mid(4, 4);
        if (type == "IDAT" || type == "IEND") return 1;
        if (type == "eXIf" && length <= 1 << 20)
            return tiff_fields(block_source(file.read(length))).orientation;
        // ImageMagick's older form: the Exif block in hexadecimal in a text chunk.
        if (type == "tEXt" && length <= 1 << 20) {
            const QByteArray text = file.read(length);
            const QByteArray key("Raw profile type exif\0", 22);
            if (text.startsWith(key)) {
                // "\nexif\n   LENGTH\n" then the hexadecimal digits, broken into lines.
                const QList<QByteArray> lines = text.mid(key.size()).trimmed().split('\n');
                const QByteArray block = QByteArray::fromHex(lines.mid(2).join());
                const qsizetype tiff = block.indexOf(QByteArray("Exif\0\0", 6));
                if (tiff >= 0) return tiff_fields(block_source(block.mid(tiff + 6))).orientation;
            }
            if (!file.seek(file.pos() + 4)) return 1;
            continue;
        }
        if (!file.seek(file.pos() + length + 4)) return 1;
    }
    return 1;
}

// Calls visit(marker, data) for each application segment (APP0 to APP15) before the image data,
// in file order, until it returns false; other segments are skipped unread.
template <typename Visit>
void for_each_jpeg_app_segment(QIODevice& file, Visit visit) {
    if (!file.seek(2)) return;
    for (int segment = 0; segment < 64; ++segment) {
        const QByteArray head = file.read(4);
        if (head.size() < 4 || static_cast<std::uint8_t>(head[0]) != 0xFF) return;
        const auto marker = static_cast<std::uint8_t>(head[1]);
        const qint64 length = Bytes(head, false).u16(2) - 2;
        if (marker == 0xDA || marker == 0xD9 || length < 0) return;  // image data follows
        if (marker >= 0xE0 && marker <= 0xEF) {
            if (!visit(marker, file.read(length))) return;
        } else if (!file.seek(file.pos() + length)) {
            return;
        }
    }
}

bool is_exif(std::uint8_t marker, const QByteArray& data) {
    return marker == 0xE1 && data.startsWith(QByteArray("Exif\0\0", 6));
}

std::optional<Resolution> jpeg_resolution(QIODevice& file) {
    std::optional<Resolution> jfif, exif;
    for_each_jpeg_app_segment(file, [&](std::uint8_t marker, const QByteArray& data) {
        if (marker == 0xE0 && data.startsWith(QByteArray("JFIF\0", 5)) && data.size() >= 12) {
            const Bytes fields(data, false);
            const double x = fields.u16(8), y = fields.u16(10);
            if (data[7] == 1) jfif = declared(x, y);
            if (data[7] == 2) jfif = declared(x * CM_PER_INCH, y * CM_PER_INCH);
            if (jfif) return false;
        } else if (is_exif(marker, data)) {
            exif = tiff_fields(block_source(data.mid(6))).resolution;
        }
        return true;
    });
    return jfif ? jfif : exif;
}

// The thumbnail of an Exif block (the TIFF structure after "Exif\0\0"): IFD1, the directory after
// the first, gives where its JPEG lies inside the block. Every offset is checked against the block.
std::optional<QByteArray> exif_thumbnail(const QByteArray& tiff) {
    const QByteArray order = tiff.left(2);
    const bool little = order == "II";
    if (!little && order != "MM") return std::nullopt;
    const Bytes bytes(tiff, little);
    const qint64 size = tiff.size();
    // The offset of the directory after the one at `directory`, 0 when there is none or it
    // does not fit in the block.
    const auto next_directory = [&](qint64 directory) -> qint64 {
        if (directory < 8 || directory + 2 > size) return 0;
        const qint64 after = directory + 2 + 12 * static_cast<qint64>(bytes.u16(directory));
        return after + 4 <= size ? bytes.u32(after) : 0;
    };
    const qint64 ifd1 = next_directory(bytes.u32(4));
    if (ifd1 < 8 || ifd1 + 2 > size) return std::nullopt;
    const qint64 entries = bytes.u16(ifd1);
    if (ifd1 + 2 + 12 * entries > size) return std::nullopt;
    qint64 offset = 0, length = 0;
    for (qint64 i = 0; i < entries; ++i) {
        const qint64 entry = ifd1 + 2 + 12 * i;
        const std::uint32_t type = bytes.u16(entry + 2);
        if (type != 3 && type != 4) continue;  // SHORT or LONG, held in the value field
        const qint64 value = type == 3 ? bytes.u16(entry + 8) : bytes.u32(entry + 8);
        const std::uint32_t tag = bytes.u16(entry);
        if (tag == 0x0201) offset = value;  // JPEGInterchangeFormat
        if (tag == 0x0202) length = value;  // JPEGInterchangeFormatLength
    }
    if (offset < 8 || length < 4 || offset > size || length > size - offset) return std::nullopt;
    QByteArray thumbnail = tiff.mid(offset, length);
    if (!thumbnail.startsWith("\xFF\xD8")) return std::nullopt;
    return thumbnail;
}

// An Exif date "YYYY:MM:DD HH:MM:SS" (seconds may be missing; some programs write '-' or '/'
// between the date's fields, or 'T' before the time), checked field by field.
std::optional<TakenTime> parse_exif_date(const QByteArray& text) {
    if (text.size() < 16) return std::nullopt;
    const auto number = [&](int at, int digits) -> int {
        int value = 0;
        for (int i = at; i < at + digits; ++i) {
            if (text[i] < '0' || text[i] > '9') return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const auto is_one_of = [&](int at, const char* chars) {
        return std::strchr(chars, text[at]) != nullptr && text[at] != '\0';
    };
    if (!is_one_of(4, ":-/") || !is_one_of(7, ":-/") || !is_one_of(10, " T") ||
        !is_one_of(13, ":")) {
        return std::nullopt;
    }
    TakenTime time{number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(14, 2), 0};
    if (text.size() >= 19 && text[16] == ':') time.second = number(17, 2);
    const bool valid = time.year >= 1 && time.month >= 1 && time.month <= 12 && time.day >= 1 &&
                       time.day <= 31 && time.hour >= 0 && time.hour <= 23 && time.minute >= 0 &&
                       time.minute <= 59 && time.second >= 0 && time.second <= 60;
    if (!valid) return std::nullopt;
    return time;
}

// DateTimeOriginal of a TIFF structure: the ASCII value in the directory that IFD0 points to as
// the Exif one. The directory is read in one piece, and only as far as the source holds it.
std::optional<TakenTime> tiff_date_taken(const Bytes::Source& source) {
    constexpr std::uint32_t DATE_TIME_ORIGINAL = 0x9003, ASCII = 2;
    const qint64 directory = tiff_fields(source).exif_directory;
    if (directory < 8) return std::nullopt;
    const bool little = source(0, 2) == "II";
    const std::uint32_t count = std::min<std::uint32_t>(Bytes(source, little).u16(directory), 1024);
    const QByteArray entries = source(directory + 2, 12 * static_cast<int>(count));
    const Bytes fields(entries, little);
    for (qint64 at = 0; at + 12 <= entries.size(); at += 12) {
        if (fields.u16(at) != DATE_TIME_ORIGINAL) continue;
        // 19 characters and the terminating zero: more than the value field holds, so an offset.
        const std::uint32_t length = fields.u32(at + 4);
        if (fields.u16(at + 2) != ASCII || length < 16 || length > 64) return std::nullopt;
        return parse_exif_date(source(fields.u32(at + 8), static_cast<int>(length)));
    }
    return std::nullopt;
}

}  // namespace

std::optional<Resolution> read_resolution(QIODevice& file) {
    if (!file.seek(0)) return std::nullopt;
    const QByteArray magic = file.peek(8);
    if (magic.startsWith("\x89PNG\r\n\x1a\n")) return png_resolution(file);
    if (magic.startsWith("\xFF\xD8")) return jpeg_resolution(file);
    if (is_tiff(magic)) return tiff_fields(file_source(file)).resolution;
    return std::nullopt;
}

std::optional<QSize> read_png_size(QIODevice& file) {
    if (!file.seek(0)) return std::nullopt;
    const QByteArray head = file.read(24);
    if (head.size() < 24 || !head.startsWith("\x89PNG\r\n\x1a\n") || head.mid(12, 4) != "IHDR")
        return std::nullopt;
    const Bytes fields(head, false);
    const std::uint32_t width = fields.u32(16), height = fields.u32(20);
    // PNG's own limit is 2^31 - 1 a side; QSize holds that.
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
        return std::nullopt;
    return QSize(static_cast<int>(width), static_cast<int>(height));
}

QByteArray read_png_icc_profile(QIODevice& file) {
    if (!file.seek(0) || !file.peek(8).startsWith("\x89PNG\r\n\x1a\n") || !file.seek(8)) return {};
    for (int chunk = 0; chunk < 64; ++chunk) {
        const QByteArray head = file.read(8);
        if (head.size() < 8) return {};
        const qint64 length = Bytes(head, false).u32(0);
        const QByteArray type = head.mid(4, 4);
        if (type == "IDAT" || type == "IEND" || type == "PLTE") return {};  // iCCP comes first
        if (type == "iCCP" && length <= 16 << 20) {
            const QByteArray data = file.read(length);
            const qsizetype name_end = data.indexOf('\0');
            if (name_end < 0 || name_end + 2 > data.size() || data[name_end + 1] != 0) return {};
            // qUncompress wants the expected size in front; it grows its buffer past a guess.
            QByteArray stream("\0\0\x10\0", 4);
            stream += data.mid(name_end + 2);
            return qUncompress(stream);
        }
        if (!file.seek(file.pos() + length + 4)) return {};
    }
    return {};
}

bool png_chunks_fit(QIODevice& file, bool after_image_data) {
    if (!file.seek(0) || !file.peek(8).startsWith("\x89PNG\r\n\x1a\n") || !file.seek(8))
        return true;
    const qint64 size = file.size();
    for (qint64 at = 8; at + 8 <= size;) {
        if (!file.seek(at)) return false;
        const QByteArray head = file.read(8);
        if (head.size() < 8) return false;
        const qint64 length = Bytes(head, false).u32(0);
        const QByteArray type = head.mid(4, 4);
        const qint64 end = at + 8 + length + 4;  // data and CRC
        if (length > 0x7FFFFFFF) return false;    // PNG's own limit
        if (end > size) return type == "IDAT";
        if (type == "IEND" || (type == "IDAT" && !after_image_data)) return true;
        at = end;
    }
    return true;
}

std::optional<PngTransparentColour> read_png_16_bit_transparent_colour(QIODevice& file) {
    if (!file.seek(0)) return std::nullopt;
    const QByteArray head = file.read(33);
    if (head.size() < 33 || !head.startsWith("\x89PNG\r\n\x1a\n") || head.mid(12, 4) != "IHDR")
        return std::nullopt;
    const int depth = static_cast<std::uint8_t>(head[24]), type = static_cast<std::uint8_t>(head[25]);
    if (depth != 16 || (type != 0 && type != 2)) return std::nullopt;
    const int channels = type == 0 ? 1 : 3;
    for (qint64 at = 33; file.seek(at);) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8) return std::nullopt;
        const qint64 length = Bytes(chunk, false).u32(0);
        const QByteArray type_name = chunk.mid(4, 4);
        if (type_name == "IDAT" || type_name == "IEND") return std::nullopt;  // tRNS comes first
        if (type_name == "tRNS") {
            const QByteArray data = file.read(length);
            if (length != 2 * channels || data.size() != length) return std::nullopt;
            PngTransparentColour colour;
            colour.channels = channels;
            for (int c = 0; c < channels; ++c)
                colour.samples[c] = static_cast<std::uint16_t>(Bytes(data, false).u16(2 * c));
            colour.chunk_at = at;
            colour.chunk_length = 8 + length + 4;
            return colour;
        }
        at += 8 + length + 4;
    }
    return std::nullopt;
}

std::optional<qint64> jpeg_coefficient_bytes(QIODevice& file) {
    if (!file.seek(0) || file.read(2) != "\xFF\xD8") return std::nullopt;
    struct Component {
        int id, h, v;
    };
    std::vector<Component> components;
    qint64 width = 0, height = 0;
    bool progressive = false, framed = false;
    for (int segment = 0; segment < 1024; ++segment) {
        QByteArray marker = file.read(2);
        // Fill bytes (0xFF) may stand before a marker.
        while (marker.size() == 2 && static_cast<std::uint8_t>(marker[1]) == 0xFF)
            marker = marker.mid(1) + file.read(1);
        if (marker.size() < 2 || static_cast<std::uint8_t>(marker[0]) != 0xFF) return std::nullopt;
        const auto code = static_cast<std::uint8_t>(marker[1]);
        if (code == 0xD8 || code == 0x01 || (code >= 0xD0 && code <= 0xD7)) continue;
        if (code == 0xD9) return std::nullopt;
        const QByteArray length_field = file.read(2);
        const qint64 length = Bytes(length_field, false).u16(0);
        if (length_field.size() < 2 || length < 2) return std::nullopt;
        // SOF0-SOF15 but DHT (C4), JPG (C8) and DAC (CC).
        const bool frame =
            code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (!frame && code != 0xDA) {  // any other segment: skipped unread
            if (!file.seek(file.pos() + length - 2)) return std::nullopt;
            continue;
        }
        const QByteArray data = file.read(length - 2);
        if (data.size() != length - 2) return std::nullopt;
        const Bytes fields(data, false);
        if (frame) {
            if (data.size() < 6) return std::nullopt;
            progressive = code == 0xC2 || code == 0xC6 || code == 0xCA || code == 0xCE;
            height = fields.u16(1);
            width = fields.u16(3);
            const int count = static_cast<std::uint8_t>(data[5]);
            if (count < 1 || data.size() < 6 + 3 * count) return std::nullopt;
            components.clear();
            for (int c = 0; c < count; ++c) {
                const auto factors = static_cast<std::uint8_t>(data[7 + 3 * c]);
                const int h = factors >> 4, v = factors & 15;
                if (h < 1 || v < 1) return std::nullopt;
                components.push_back({static_cast<std::uint8_t>(data[6 + 3 * c]), h, v});
            }
            framed = true;
        } else if (code == 0xDA) {
            if (!framed || data.isEmpty()) return std::nullopt;
            const int in_scan = static_cast<std::uint8_t>(data[0]);
            if (!progressive && in_scan >= static_cast<int>(components.size())) return 0;
            // libjpeg keeps every block of every component, padded to whole sampling units.
            int h_max = 1, v_max = 1;
            for (const Component& c : components) {
                h_max = std::max(h_max, c.h);
                v_max = std::max(v_max, c.v);
            }
            qint64 blocks = 0;
            for (const Component& c : components) {
                const qint64 across = (width * c.h + 8 * h_max - 1) / (8 * h_max);
                const qint64 down = (height * c.v + 8 * v_max - 1) / (8 * v_max);
                blocks += (across + c.h - 1) / c.h * c.h * ((down + c.v - 1) / c.v * c.v);
            }
            return blocks * 64 * 2;
        }
    }
    return std::nullopt;
}

Resolution sane_resolution(std::optional<Resolution> declared) {
    const auto plausible = [](double ppi) {
        return ppi >= MIN_PLAUSIBLE_PPI && ppi <= MAX_PLAUSIBLE_PPI;
    };
    if (declared && plausible(declared->x) && plausible(declared->y)) return *declared;
    return {};
}

int read_orientation(QIODevice& file) {
    if (!file.seek(0)) return 1;
    const QByteArray magic = file.peek(8);
    if (is_tiff(magic)) return tiff_fields(file_source(file)).orientation;
    if (magic.startsWith("\x89PNG\r\n\x1a\n")) return png_orientation(file);
    if (!magic.startsWith("\xFF\xD8")) return 1;
    int orientation = 1;
    for_each_jpeg_app_segment(file, [&](std::uint8_t marker, const QByteArray& data) {
        if (!is_exif(marker, data)) return true;
        orientation = tiff_fields(block_source(data.mid(6))).orientation;
        return false;  // one Exif block per file
    });
    return orientation;
}

std::optional<PsdHeader> read_psd_header(QIODevice& file) {
    if (!file.seek(0)) return std::nullopt;
    const QByteArray head = file.read(26);
    const Bytes header(head, false);
    const std::uint32_t version = header.u16(4);
    if (head.size() < 26 || !head.startsWith("8BPS") || (version != 1 && version != 2))
        return std::nullopt;
    PsdHeader psd{QSize(static_cast<int>(header.u32(18)), static_cast<int>(header.u32(14))),
                  std::nullopt};
    if (psd.pixels.isEmpty()) return std::nullopt;

    const auto u32_at = [&file](qint64 at) {
        return file.seek(at) ? Bytes(file.read(4), false).u32(0) : 0u;
    };
    const qint64 resources = 26 + 4 + static_cast<qint64>(u32_at(26));  // after the colour data
    const qint64 end = resources + 4 + u32_at(resources);
    for (qint64 at = resources + 4; at + 12 <= end;) {
        if (!file.seek(at)) break;
        const QByteArray block = file.read(7);  // signature, id, name length
        const Bytes entry(block, false);
        if (block.size() < 7 || !block.startsWith("8BIM")) break;
        const std::uint32_t id = entry.u16(4);
        const qint64 name = 1 + static_cast<std::uint8_t>(block[6]);
        const qint64 data = at + 6 + name + (name % 2);
        const qint64 size = u32_at(data);
        if (id == 0x03ED && size >= 16) {  // ResolutionInfo: fixed-point pixels per inch
            const QByteArray info = file.read(16);
            const Bytes fields(info, false);
            const double x = fields.u32(0) / 65536.0, y = fields.u32(8) / 65536.0;
            psd.resolution = declared(x, y);
            break;
        }
        at = data + 4 + size + (size % 2);
    }
    return psd;
}

std::optional<QByteArray> read_exif_thumbnail(QIODevice& file) {
    if (!file.seek(0) || !file.peek(2).startsWith("\xFF\xD8")) return std::nullopt;
    std::optional<QByteArray> thumbnail;
    for_each_jpeg_app_segment(file, [&](std::uint8_t marker, const QByteArray& data) {
        if (!is_exif(marker, data)) return true;
        thumbnail = exif_thumbnail(data.mid(6));
        return false;  // one Exif block per file
    });
    return thumbnail;
}

std::optional<TakenTime> read_exif_date_taken(QIODevice& file) {
    if (!file.seek(0)) return std::nullopt;
    const QByteArray magic = file.peek(8);
    if (is_tiff(magic)) return tiff_date_taken(file_source(file));
    if (!magic.startsWith("\xFF\xD8")) return std::nullopt;
    std::optional<TakenTime> taken;
    for_each_jpeg_app_segment(file, [&](std::uint8_t marker, const QByteArray& data) {
        if (!is_exif(marker, data)) return true;
        taken = tiff_date_taken(block_source(data.mid(6)));
        return false;  // one Exif block per file
    });
    return taken;
}

}  // namespace tavrelle::imaging
