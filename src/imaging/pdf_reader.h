#pragma once

// PDF pages through poppler's Qt binding. Also serves AI files, which keep a PDF version of the
// artwork when saved with PDF compatibility (the default); older PostScript-only AI files are not
// readable here. A build without poppler-qt6 (Windows, for one) compiles pdf_reader_stub.cpp
// instead, where both functions fail, so that PDF files are unreadable there.

#include <optional>
#include <stop_token>

#include <QImage>
#include <QSizeF>
#include <QString>

namespace tavrelle::imaging {

// The first page's size in points (crop box, page rotation applied), without rendering it; empty
// when poppler cannot open the file or it is locked.
std::optional<QSizeF> pdf_first_page_size(const QString& path);

// The first page rendered so that its longer side is max_side pixels; null on failure, and when
// stop was asked for, which ends the rendering early.
QImage render_pdf_first_page(const QString& path, int max_side, std::stop_token stop = {});

}  // namespace tavrelle::imaging
