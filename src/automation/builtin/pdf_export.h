#pragma once

// Writes the built-in document as a PDF: every page at its size, every graphic clipped to its
// frame, the pictures at up to EXPORT_PPI of their placed size, and the text of the text frames as
// text.

#include <QString>

#include <functional>
#include <stdexcept>

#include "automation/builtin/builtin_document.h"

namespace tavrelle::host {

// The export could not be written; what() is a Japanese text naming the file.
struct PdfExportError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr double EXPORT_PPI = 300.0;
// No picture is decoded with a longer side than this, however far it is enlarged, so that one
// decoded picture stays below about 256 MB.
inline constexpr int EXPORT_MAX_SIDE = 8192;

// Called before each page (from 0) with the page count; returning false cancels the export.
using ExportProgress = std::function<bool(int page, int page_count)>;

// Writes `document` to `path`. Pictures are decoded one at a time, scaled down to what the
// placed size needs at EXPORT_PPI (never enlarged) and cropped to the visible part, so memory
// stays bounded by one picture. The file appears only when complete (an existing file is replaced
// then); a failure or a cancel leaves it as it was. Throws PdfExportError; returns false when
// progress cancelled it.
bool export_pdf(const BuiltinDocument& document, const QString& path,
                const ExportProgress& progress = {});

}  // namespace tavrelle::host
