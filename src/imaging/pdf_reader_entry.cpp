// The entry of the PDF reader module (tavrelle_pdf_reader): pdf_reader.cpp's functions for the
// program, which loads the module at its first PDF (pdf_reader_module.cpp). The module is linked
// -Bsymbolic, so that its own functions are the ones it calls, not the program's of the same name.

#include "imaging/pdf_reader.h"
#include "imaging/reader_module.h"

extern "C" Q_DECL_EXPORT const tavrelle::imaging::PdfReaderEntries* tavrelle_pdf_reader_entries(
    tavrelle::imaging::NoteLibraryMessage note) {
    using namespace tavrelle::imaging;
    take_program_note(note);
    static const PdfReaderEntries entries{
        [](const QString& path, QSizeF& size) {
            const auto found = pdf_first_page_size(path);
            if (found) size = *found;
            return found.has_value();
        },
        [](const QString& path, int max_side, const std::stop_token& stop, QImage& image) {
            image = render_pdf_first_page(path, max_side, stop);
        },
    };
    return &entries;
}
