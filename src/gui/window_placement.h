#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QObject;
class QWidget;

namespace tavrelle {

// Where a window of client size wanted, with frame around it, goes on a screen whose available
// area (the screen less its task bars) is area: as large as wanted or as the area leaves room for,
// frame included, and centred in the area.
QRect client_rect_in_area(QSize wanted, const QMargins& frame, const QRect& area);

// Sizes and places the top-level window by client_rect_in_area on its screen the first time it is
// shown, once its frame is known (a laptop at 150 % has about 1280 x 672 above the task bar).
void open_in_available_area(QWidget* window, QSize wanted, QObject* context);

}  // namespace tavrelle
