#pragma once

// Writes the built-in document as a PDF: every page at its size, every graphic clipped to its
// frame, the pictures at up to EXPORT_PPI of their placed size, and the text of the text frames as
// text.

#include <QFileDevice>
#include <QString>

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "automation/builtin/builtin_document.h"
#include "automation/builtin/builtin_text_frame.h"
#include "automation/builtin/export_pictures.h"

class QIODevice;

namespace tavrelle::host {

// The export could not be written; what() is a Japanese text naming the file and the reason.
struct PdfExportError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Called on the exporting thread before each page (from 0) with the page count, and again at
// least every EXPORT_PROGRESS_MS while the page waits for its pictures; returning false cancels
// the export.
using ExportProgress = std::function<bool(int page, int page_count)>;

struct ExportOptions {
    // Threads that decode, scale and encode the pictures, 0 for one per core. 1 is the
    // single-thread path: the exporting thread reads and encodes each picture as it draws it.
    int threads = 0;
    // How the pictures are read; empty for decode_export_picture.
    ExportDecode decode = {};
    // For tests: the splice of this picture (from 0, in drawing order) fails as it does when the
    // writer's output is not what the splicer knows.
    int failing_splice = -1;
    // Where not null: filled with the paths of the pictures drawn as placeholders, because their
    // file is gone or could not be read or decoded now, each once, in drawing order.
    std::vector<std::string>* placeholders = nullptr;
};

// A text frame as the export draws it.
struct ExportText {
    TextLook look;
    RectMm bounds;
    // How many of its page's pictures are drawn before it, so that it stacks as it was made.
    std::size_t pictures_below = 0;
};

// One page: its pictures are pictures[first_picture, first_picture + picture_count) of the
// document's one list.
struct ExportPage {
    std::size_t first_picture = 0;
    std::size_t picture_count = 0;
    std::vector<ExportText> texts;
};

// What the export reads of a document, copied on the document's thread so that the export can run
// on another: the page size, every graphic that shows, in drawing order, and each page's texts.
// The one list of pictures is both what the pages draw and what the workers prepare.
struct ExportDocument {
    double width_mm = 0, height_mm = 0;
    std::vector<ExportPictureJob> pictures;
    std::vector<ExportPage> pages;

    static ExportDocument of(const BuiltinDocument& document);
};

// Writes `document` to `path`. Pictures are decoded (a JPEG only the part that shows), scaled down
// to what the placed size needs at EXPORT_PPI (never enlarged), cropped to the visible part and
// encoded on `options.threads` threads, with at most EXPORT_BYTES_IN_FLIGHT of pictures in flight,
// so memory stays bounded whatever the number and size of the pictures and of the cores; the
// pages are written in order on the calling thread. Where the parallel path's splice fails, the
// export is written again on the single-thread path (with a warning in the log). The file appears
// only when complete (an existing file is replaced then); a failure or a cancel leaves it as it
// was. Throws PdfExportError naming the reason (a full disk, no permission, a folder that is
// gone); returns false when progress cancelled it.
bool export_pdf(const ExportDocument& document, const QString& path,
                const ExportProgress& progress = {}, const ExportOptions& options = {});
bool export_pdf(const BuiltinDocument& document, const QString& path,
                const ExportProgress& progress = {}, const ExportOptions& options = {});

// The same onto `out`, open for writing, with no second attempt: a failed splice throws too. A
// failed write of `out` ends the export with PdfExportError naming `name` and the reason.
bool export_pdf(const ExportDocument& document, QIODevice& out, const QString& name,
                const ExportProgress& progress = {}, const ExportOptions& options = {});

// Why `path` could not be written, in Japanese: from the device's error and what is left of the
// folder; `detail` (the system's text) where neither says more.
QString write_failure_reason(const QString& path, QFileDevice::FileError error,
                             const QString& detail);

}  // namespace tavrelle::host
