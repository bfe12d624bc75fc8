#pragma once

// What an image file is and how large, without decoding its pixels where the format allows, and a
// small decoded copy for drawing and analysis. The kind is decided from the file's content, not its
// suffix: "%PDF" (PDF, and AI files saved with PDF content) goes to the PDF reader, "8BPS" (PSD) to
// the PSD reader, a TIFF header to the TIFF reader, anything else to Qt's image readers. A reader
// this build lacks (see pdf_reader.h, tiff_reader.h) makes its files unreadable. Pictures are
// shown as their orientation asks (orientation.h) and in sRGB (srgb_converter.h), in the natural
// size and in every decoded copy alike. Every function here may run on any thread.

#include <QImage>
#include <QSize>
#include <QtGlobal>

#include <stdexcept>
#include <stop_token>
#include <string>

namespace tavrelle::imaging {

// How a file is read.
enum class ImageKind {
    raster,      // JPEG, PNG, TIFF, ...: Qt's image readers
    pdf,         // PDF, or an AI file saved with PDF content: its first page
    psd,         // Photoshop document: its composite image
    unreadable,  // no reader of this build understands the file
};

// The file is missing or cannot be opened; what() is a Japanese text naming the file.
struct ImageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Which version of a file: its size and modification time (in the file system's own clock, only
// ever compared). A missing file has size -1.
struct FileStamp {
    qint64 size = -1;
    qint64 modified = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The file's stamp now, from one look at the file system; size -1 when the path is missing or is
// not a regular file (a folder, for one). file_stamp_posix.cpp on Linux, file_stamp_qt.cpp
// elsewhere.
FileStamp file_stamp(const std::string& path);

struct ImageProbe {
    ImageKind kind = ImageKind::unreadable;
    double width_pt = 0, height_pt = 0;  // natural size; 0 when unreadable
    FileStamp stamp;                     // the version that was probed
};

// What the file is and its natural size: pixels at the file's resolution (72 ppi when it gives
// none or an implausible one, see sane_resolution), turned by its orientation, or a PDF's first
// page size. Throws ImageError naming the file when it is missing or cannot
// be opened; a file that no reader understands gives kind unreadable.
ImageProbe probe_image(const std::string& path);

// The picture of a file, decoded and scaled so that neither side exceeds max_side pixels (aspect
// kept; never enlarged beyond the file's own pixels, except for PDF pages which are rendered to
// fit). A JPEG is decoded at the largest power-of-two reduction that still covers the size and then
// scaled smoothly, so it never holds the full picture. A null QImage when it cannot be read (or
// for kind unreadable).
QImage load_scaled_image(const std::string& path, ImageKind kind, int max_side);

// The same, giving up once `stop` is requested: from then on reading the file fails and the result
// is a null QImage, so a long decode (a 20000 × 20000 PNG) ends within one read of the file. A PDF
// page whose rendering has begun is finished first.
QImage load_scaled_image(const std::string& path, ImageKind kind, int max_side,
                         std::stop_token stop);

}  // namespace tavrelle::imaging
