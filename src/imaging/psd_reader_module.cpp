// The PSD reader of a build that has Magick++ as a module of its own (tavrelle_psd_reader, with
// psd_reader.cpp inside): loaded at the first PSD, so that the program starts without Magick++ and
// its delegates. Without the module PSD files are unreadable, as with psd_reader_stub.cpp.

#include "imaging/psd_reader.h"
#include "imaging/reader_module.h"

namespace tavrelle::imaging {

namespace {

const ReaderModule<PsdReaderEntries>& module() {
    static const ReaderModule<PsdReaderEntries> loaded("tavrelle_psd_reader",
                                                       "tavrelle_psd_reader_entries");
    return loaded;
}

}  // namespace

bool can_read_psd() {
    return module() && module()->can_read();
}

QImage read_psd_composite(const QString& path, int max_side) {
    QImage image;
    if (module()) module()->read_composite(path, max_side, image);
    return image;
}

}  // namespace tavrelle::imaging
