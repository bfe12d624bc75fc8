/*
 * Carries calls from other threads to the window thread through a shared slot, whose mutex orders
 * posting against closing.
 */
#include "wait/window_mail.h"

#include <QMetaObject>
#include <utility>

namespace tavrelle::wait {

WindowMail::WindowMail()
    : slot_(std::make_shared<Slot>()), receiver_(std::make_unique<QObject>()) {
    slot_->receiver_ = receiver_.get();
}

WindowMail::~WindowMail() {
    close();
}

void WindowMail::close() {
    {
        // A post under way finishes queueing before the pointer is cleared; later ones find null
        // and return.
        const std::lock_guard lock(slot_->mutex_);
        slot_->receiver_ = nullptr;
    }
    // The posts waiting go with their receiver, unanswered.
    receiver_.reset();
}

void WindowMail::Slot::post(std::function<void()> on_window) {
    const std::lock_guard lock(mutex_);
    if (receiver_ == nullptr) return;
    QMetaObject::invokeMethod(
        receiver_,
        [on_window = std::move(on_window)] {
            // Nothing thrown may reach Qt's event loop.
            try {
                on_window();
            } catch (...) {
            }
        },
        Qt::QueuedConnection);
}

}  // namespace tavrelle::wait
