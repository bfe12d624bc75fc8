// The PDF reader of a build that has Poppler as a module of its own (tavrelle_pdf_reader, with
// pdf_reader.cpp inside): loaded at the first PDF, so that the program starts without Poppler and
// what it brings. Without the module every PDF is unreadable, as with pdf_reader_stub.cpp.

#include "imaging/pdf_reader.h"
#include "imaging/reader_module.h"

namespace tavrelle::imaging {

namespace {

const ReaderModule<PdfReaderEntries>& module() {
    static const ReaderModule<PdfReaderEntries> loaded("tavrelle_pdf_reader",
                                                       "tavrelle_pdf_reader_entries");
    return loaded;
}

}  // namespace

std::optional<QSizeF> pdf_first_page_size(const QString& path) {
    if (!module()) return std::nullopt;
    QSizeF size;
    if (!module()->first_page_size(path, size)) return std::nullopt;
    return size;
}

QImage render_pdf_first_page(const QString& path, int max_side, std::stop_token stop) {
    QImage image;
    if (module()) module()->render_first_page(path, max_side, stop, image);
    return image;
}

}  // namespace tavrelle::imaging
