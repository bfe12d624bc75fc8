/*
 * Installs itself as an event filter on the watched object and offers events of one type to the
 * handler, passing on whatever is not consumed.
 */
#include "gui/event_hook.h"

#include "gui/entry_guard.h"

namespace tavrelle {

EventHook::EventHook(QObject* watched, QObject* owner, QEvent::Type type,
                     std::function<bool(QEvent*)> handler)
    : QObject(owner), type_(type), handler_(std::move(handler)) {
    watched->installEventFilter(this);
}

bool EventHook::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == type_) {
        // Stays false when the handler throws, so the event still goes on.
        bool consumed = false;
        call_guarded([&] { consumed = handler_(event); });
        if (consumed) return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tavrelle
