#pragma once

// What image files declare in their headers, read without touching their pixels.

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QSize>

#include "core/taken_time.h"

class QIODevice;

namespace tavrelle::imaging {

// Pixels per inch, horizontally and vertically.
struct Resolution {
    double x = 72.0, y = 72.0;
};

// The plausible range of a declared resolution, in pixels per inch.
inline constexpr double MIN_PLAUSIBLE_PPI = 1.0;
inline constexpr double MAX_PLAUSIBLE_PPI = 10000.0;

// The resolution a picture is measured at: the declared one when both axes are given and
// plausible (an unequal pair stays), else 72 ppi on both axes. Broken Exif blocks declare 0.16
// or 51,302 ppi, or one axis only; their pictures would be hairlines or acres.
Resolution sane_resolution(std::optional<Resolution> declared);

// The resolution a PNG (pHYs), JPEG (JFIF density, else the Exif resolution) or TIFF file
// declares, read from its header only; empty when the file declares none or is another format.
// An axis that is missing or not a positive number is left at 0. The device must be open for
// reading and seekable; its position is left anywhere.
std::optional<Resolution> read_resolution(QIODevice& file);

// The Exif orientation (1-8, TIFF's Orientation tag) of a JPEG (its Exif block), PNG (its eXIf
// chunk) or TIFF file (its first directory): how the stored pixels are to be turned for viewing. 1 (as stored) when
// the file declares none, declares a value outside 1-8, or is another format. Same device rules.
int read_orientation(QIODevice& file);

// The pixel size in a PNG file's IHDR chunk; empty when the file is not a PNG or it is cut short.
// Read here rather than by libpng, which reports a cut file on stderr. Same device rules.
std::optional<QSize> read_png_size(QIODevice& file);

// Whether every chunk of a PNG file fits in what is left of the file: libpng allocates a chunk's
// declared length before it reads it, so a 57-byte file that declares a 1 GB text chunk would
// take a gigabyte. Image data (IDAT), which libpng reads as it comes, may be cut short: the scan
// ends there. `after_image_data`: also the chunks after it (a decode reads them; a probe, which
// looks at every file of a folder, stops at the image data). True for a file that is no PNG.
// Same device rules.
bool png_chunks_fit(QIODevice& file, bool after_image_data = true);

// What libjpeg holds of a JPEG file's coefficients while it decodes it: the whole picture's DCT
// blocks (2 bytes a coefficient, whatever the output scale) for a progressive file or one whose
// first scan leaves components out; 0 for a one-scan sequential file, which is decoded a row of
// blocks at a time. Empty when the file is no JPEG or its frame header cannot be read. Same device
// rules.
std::optional<qint64> jpeg_coefficient_bytes(QIODevice& file);

// The transparent colour (tRNS) of a 16-bit grey or RGB PNG file, which Qt's reader misreads
// (it lays the three samples of each pixel out as four), and where its chunk lies: from its
// length field to the end of its CRC. Empty for any other file. Same device rules.
struct PngTransparentColour {
    std::uint16_t samples[3] = {};  // grey, or red, green and blue
    int channels = 0;               // 1 or 3
    qint64 chunk_at = 0, chunk_length = 0;
};
std::optional<PngTransparentColour> read_png_16_bit_transparent_colour(QIODevice& file);

// The ICC profile in a PNG file's iCCP chunk, uncompressed; empty when there is none (or the
// file is another format). Same device rules.
QByteArray read_png_icc_profile(QIODevice& file);

struct PsdHeader {
    QSize pixels;
    std::optional<Resolution> resolution;  // empty when the file declares none
};

// The size of a Photoshop document (PSD or PSB) and the resolution in its ResolutionInfo
// resource; empty when the file is not one. Same device rules as read_resolution.
std::optional<PsdHeader> read_psd_header(QIODevice& file);

// The JPEG thumbnail that a JPEG file's Exif block carries (cameras and phones write one of about
// 160 × 120 pixels), as the bytes of its own JPEG file; empty when there is none or the block is
// damaged. Only the segments before the image data are read. Same device rules as read_resolution.
std::optional<QByteArray> read_exif_thumbnail(QIODevice& file);

// When the photo was taken, as its Exif DateTimeOriginal says, in a JPEG (its Exif block) or TIFF
// file; empty when the file has none, or one that is no date ("0000:00:00 00:00:00", blanks,
// damaged offsets). Same device rules as read_resolution.
std::optional<TakenTime> read_exif_date_taken(QIODevice& file);

}  // namespace tavrelle::imaging
