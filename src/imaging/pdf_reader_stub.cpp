// The PDF reader of a build without poppler-qt6: every PDF is unreadable.

#include "imaging/pdf_reader.h"

namespace tavrelle::imaging {

std::optional<QSizeF> pdf_first_page_size(const QString&) {
    return std::nullopt;
}

QImage render_pdf_first_page(const QString&, int, std::stop_token) {
    return {};
}

}  // namespace tavrelle::imaging
