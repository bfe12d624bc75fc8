#pragma once

// JPEG files that carry an Exif thumbnail, laid out as cameras write them: an APP1 "Exif" block
// right after the start marker, holding a TIFF structure whose second directory (IFD1) points at
// the thumbnail's own JPEG bytes inside the block.

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstdint>

namespace tavrelle::test {

// Offsets inside the TIFF structure that exif_tiff writes, for tests that damage them.
inline constexpr int EXIF_IFD1_POINTER = 22;  // IFD0's link to IFD1 (LONG)
inline constexpr int EXIF_IFD1 = 26;          // IFD1's entry count (SHORT)
inline constexpr int EXIF_THUMB_OFFSET = 36;  // JPEGInterchangeFormat value (LONG)
inline constexpr int EXIF_THUMB_LENGTH = 48;  // JPEGInterchangeFormatLength value (LONG)
inline constexpr int EXIF_THUMB_START = 56;   // where the thumbnail's bytes begin

inline QByteArray jpeg_bytes(const QImage& image, int quality = 90) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

// Writes a field of `width` bytes (2 or 4) at `at` in the structure's byte order.
inline void put_field(QByteArray& tiff, int at, std::uint32_t value, int width = 4) {
    const bool little = tiff.startsWith("II");
    for (int i = 0; i < width; ++i) {
        const int shift = 8 * (little ? i : width - 1 - i);
        tiff[at + i] = static_cast<char>((value >> shift) & 0xFF);
    }
}

// The TIFF structure of an Exif block: IFD0 with an orientation, IFD1 with the thumbnail's place.
inline QByteArray exif_tiff(const QByteArray& thumbnail, bool little_endian = true) {
    QByteArray tiff(EXIF_THUMB_START, '\0');
    tiff[0] = tiff[1] = little_endian ? 'I' : 'M';
    put_field(tiff, 2, 42, 2);
    put_field(tiff, 4, 8);
    put_field(tiff, 8, 1, 2);        // IFD0: one entry
    put_field(tiff, 10, 0x0112, 2);  // Orientation, SHORT, 1 value: top-left
    put_field(tiff, 12, 3, 2);
    put_field(tiff, 14, 1);
    put_field(tiff, 18, 1, 2);
    put_field(tiff, EXIF_IFD1_POINTER, EXIF_IFD1);
    put_field(tiff, EXIF_IFD1, 2, 2);  // IFD1: two entries, no next directory
    const std::uint32_t entries[2][2] = {{0x0201, EXIF_THUMB_START},
                                         {0x0202, static_cast<std::uint32_t>(thumbnail.size())}};
    for (int i = 0; i < 2; ++i) {
        const int entry = EXIF_IFD1 + 2 + 12 * i;
        put_field(tiff, entry, entries[i][0], 2);
        put_field(tiff, entry + 2, 4, 2);  // LONG
        put_field(tiff, entry + 4, 1);
        put_field(tiff, entry + 8, entries[i][1]);
    }
    return tiff + thumbnail;
}

// A TIFF structure (an Exif block's, or a whole TIFF file's head) whose IFD0 points at an Exif
// directory holding DateTimeOriginal with the given text (zero-terminated, as cameras write it).
inline QByteArray tiff_with_date(const QByteArray& date, bool little_endian = true) {
    QByteArray tiff(64, '\0');
    tiff[0] = tiff[1] = little_endian ? 'I' : 'M';
    put_field(tiff, 2, 42, 2);
    put_field(tiff, 4, 8);
    put_field(tiff, 8, 1, 2);  // IFD0: one entry, the Exif pointer
    put_field(tiff, 10, 0x8769, 2);
    put_field(tiff, 12, 4, 2);  // LONG
    put_field(tiff, 14, 1);
    put_field(tiff, 18, 26);
    put_field(tiff, 26, 1, 2);  // the Exif directory: DateTimeOriginal, ASCII, at offset 44
    put_field(tiff, 28, 0x9003, 2);
    put_field(tiff, 30, 2, 2);
    put_field(tiff, 32, static_cast<std::uint32_t>(date.size() + 1));
    put_field(tiff, 36, 44);
    return tiff.left(44) + date + QByteArray(1, '\0');
}

// `jpeg` with an APP1 Exif block holding `tiff` inserted after its start marker.
inline QByteArray with_exif(const QByteArray& jpeg, const QByteArray& tiff) {
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    const auto length = static_cast<std::uint16_t>(payload.size() + 2);
    segment.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xFF));
    return jpeg.left(2) + segment + payload + jpeg.mid(2);
}

// A camera-like JPEG of `picture` with `thumbnail` as its Exif thumbnail.
inline QByteArray jpeg_with_thumbnail(const QImage& picture, const QImage& thumbnail) {
    return with_exif(jpeg_bytes(picture), exif_tiff(jpeg_bytes(thumbnail)));
}

}  // namespace tavrelle::test
