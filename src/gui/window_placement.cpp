#include "gui/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "gui/event_hook.h"

namespace tavrelle {

QRect client_rect_in_area(QSize wanted, const QMargins& frame, const QRect& area) {
    const QSize room(area.width() - frame.left() - frame.right(),
                     area.height() - frame.top() - frame.bottom());
    const QSize size = wanted.boundedTo(room).expandedTo(QSize(1, 1));
    const int x = area.left() +
                  std::max(0, (area.width() - size.width() - frame.left() - frame.right()) / 2) +
                  frame.left();
    const int y = area.top() +
                  std::max(0, (area.height() - size.height() - frame.top() - frame.bottom()) / 2) +
                  frame.top();
    return {QPoint(x, y), size};
}

void open_in_available_area(QWidget* window, QSize wanted, QObject* context) {
    window->resize(wanted);
    // The Show event comes after the native window is made, when its frame is known, and before
    // it is mapped, so the window never shows elsewhere first.
    new EventHook(window, context, QEvent::Show, [window, wanted, placed = false](QEvent*) mutable {
        if (placed) return false;
        placed = true;
        // Qt's offscreen and minimal platforms (the tests) have a screen that no one looks at, of
        // a size of their own.
        const QScreen* screen = window->screen();
        const QString platform = QGuiApplication::platformName();
        if (!screen || platform == u"offscreen" || platform == u"minimal") return false;
        const QMargins frame =
            window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
        window->setGeometry(client_rect_in_area(wanted, frame, screen->availableGeometry()));
        // Some systems tell the frame only once the window is on the screen (X11 window managers,
        // Wine, Windows at 150 % and 200 %): when it is shown, the frame is looked at again, and
        // a window whose frame (its title bar above all) reaches off the area is placed afresh.
        if (QWindow* handle = window->windowHandle()) {
            new EventHook(
                handle, window, QEvent::Expose, [window, handle, checked = false](QEvent*) mutable {
                    if (checked || !handle->isExposed()) return false;
                    checked = true;
                    const QScreen* now = window->screen();
                    if (!now) return false;
                    const QRect area = now->availableGeometry();
                    if (area.contains(window->frameGeometry())) return false;
                    window->setGeometry(
                        client_rect_in_area(window->size(), handle->frameMargins(), area));
                    return false;
                });
        }
        return false;
    });
}

}  // namespace tavrelle
