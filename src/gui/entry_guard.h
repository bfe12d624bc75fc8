#pragma once

#include <QAbstractButton>
#include <QObject>
#include <functional>
#include <utility>

namespace tavrelle {

// Runs one call that Qt makes into the window (a slot, an event filter, the timer, an observer) and
// drops whatever it throws: such an error ends that call only, and nothing may cross the event
// loop.
template <class Call>
void call_guarded(Call&& call) noexcept {
    try {
        call();
    } catch (...) {
    }
}

// Runs action, guarded, on every click of button while context lives.
inline void on_click(QAbstractButton* button, QObject* context, std::function<void()> action) {
    QObject::connect(button, &QAbstractButton::clicked, context,
                     [action = std::move(action)] { call_guarded(action); });
}

}  // namespace tavrelle
