/*
 * Maps the eight orientation values to mirrorings and clockwise quarter turns; 5 to 8 include a
 * quarter turn and so exchange width and height.
 */
#include "imaging/orientation.h"

#include <QTransform>

namespace tavrelle::imaging {

bool swaps_sides(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

QImage oriented(const QImage& stored, int orientation) {
    if (stored.isNull()) return stored;
    const auto quarter_turn = [&stored] { return stored.transformed(QTransform().rotate(90)); };
    switch (orientation) {
        case 2:
            return stored.mirrored(true, false);
        case 3:
            return stored.mirrored(true, true);
        case 4:
            return stored.mirrored(false, true);
        case 5:  // transposed: row i becomes column i
            // The clockwise turn puts row 0 in the last column; the left-right mirroring then
            // brings it to column 0.
            return quarter_turn().mirrored(true, false);
        case 6:
            return quarter_turn();
        case 7:  // transversed
            return quarter_turn().mirrored(false, true);
        case 8:
            return stored.transformed(QTransform().rotate(270));
        default:
            return stored;
    }
}

}  // namespace tavrelle::imaging
