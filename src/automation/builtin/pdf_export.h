#pragma once

// Writes the built-in document as a PDF: every page at its size, every graphic clipped to its
// frame, the pictures at up to EXPORT_PPI of their placed size, and the text of the text frames as
// text.

#include <QString>

#include <functional>
#include <stdexcept>

#include "automation/builtin/builtin_document.h"
#include "automation/builtin/export_pictures.h"

namespace tavrelle::host {

// The export could not be written; what() is a Japanese text naming the file.
struct PdfExportError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Called on the exporting thread before each page (from 0) with the page count, and again at
// least every EXPORT_PROGRESS_MS while the page waits for its pictures; returning false cancels
// the export.
using ExportProgress = std::function<bool(int page, int page_count)>;

struct ExportOptions {
    // Threads that decode, scale and encode the pictures, 0 for one per core (less the exporting
    // thread's where there are more than two). 1 is the
    // single-thread path: the exporting thread reads and encodes each picture as it draws it.
    int threads = 0;
};

// Writes `document` to `path`. Pictures are decoded, scaled down to what the placed size needs at
// EXPORT_PPI (never enlarged), cropped to the visible part and encoded on `options.threads`
// threads, with at most two pictures per thread in flight, so memory stays bounded whatever the
// number of pictures; the pages are written in order on the calling thread. The file appears
// only when complete (an existing file is replaced then); a failure or a cancel leaves it as it
// was. Throws PdfExportError; returns false when progress cancelled it.
bool export_pdf(const BuiltinDocument& document, const QString& path,
                const ExportProgress& progress = {}, const ExportOptions& options = {});

}  // namespace tavrelle::host
