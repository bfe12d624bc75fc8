#pragma once

// The most memory one read of a picture may take, whatever its header declares: the decoded
// pixels and what a library holds on the way (libjpeg's coefficients, a TIFF strip, a PSD's row
// table). A file that cannot be read within it is refused before anything large is allocated.
// The export's largest picture (8192 pixels square, 256 MB) fits, and a JPEG, read at a reduced
// scale, is readable whatever its size unless its coefficients alone take more.

#include <QtGlobal>

namespace tavrelle::imaging {

inline constexpr int READ_LIMIT_MB = 512;
inline constexpr qint64 READ_LIMIT_BYTES = qint64{READ_LIMIT_MB} << 20;

}  // namespace tavrelle::imaging
