#pragma once

// Reading the files placed in the built-in document: the natural size without decoding the
// pixels where the format allows, and a small decoded copy for drawing and analysis.
// The kind is decided from the file's content, not its suffix: "%PDF" (PDF, and AI files saved
// with PDF content) goes to poppler, "8BPS" (PSD) to Magick++, anything else to Qt's readers.

#include <optional>
#include <string>

#include <QImage>
#include <QSize>

#include "automation/builtin/builtin_document.h"

namespace tavrelle::host {

struct ImageProbe {
    GraphicKind kind = GraphicKind::placeholder;
    double width_pt = 0, height_pt = 0;  // natural size; 0 for a placeholder
};

// What the file is and its natural size: pixels at the file's resolution (72 ppi when it gives
// none), or a PDF's first page size. Throws HostError naming the file when it is missing or cannot
// be opened; a file that no reader understands gives kind placeholder.
ImageProbe probe_image(const std::string& path);

// The picture of a placed file, decoded and scaled so that neither side exceeds max_side pixels
// (aspect kept; never enlarged beyond the file's own pixels, except for PDF pages which are
// rendered to fit). A null QImage when it cannot be read (or for a placeholder).
QImage load_scaled_image(const std::string& path, GraphicKind kind, int max_side);

}  // namespace tavrelle::host
