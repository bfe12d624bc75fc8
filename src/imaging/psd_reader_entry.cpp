// The entry of the PSD reader module (tavrelle_psd_reader): psd_reader.cpp's functions for the
// program, which loads the module at its first PSD (psd_reader_module.cpp). Linked -Bsymbolic, like
// the PDF reader's.

#include "imaging/psd_reader.h"
#include "imaging/reader_module.h"

extern "C" Q_DECL_EXPORT const tavrelle::imaging::PsdReaderEntries* tavrelle_psd_reader_entries(
    tavrelle::imaging::NoteLibraryMessage) {
    using namespace tavrelle::imaging;
    static const PsdReaderEntries entries{
        [] { return can_read_psd(); },
        [](const QString& path, int max_side, QImage& image) {
            image = read_psd_composite(path, max_side);
        },
    };
    return &entries;
}
