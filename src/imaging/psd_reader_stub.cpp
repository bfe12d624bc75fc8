// The PSD reader of a build without Magick++: PSD files are unreadable.

#include "imaging/psd_reader.h"

namespace tavrelle::imaging {

bool can_read_psd() {
    return false;
}

QImage read_psd_composite(const QString&, int) {
    return {};
}

}  // namespace tavrelle::imaging
