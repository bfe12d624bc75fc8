/*
 * Keeps one busy state, released by a move-only hold, and the follow-ups waiting for that release.
 */
#include "wait/window_work.h"

#include <QTimer>
#include <utility>

namespace tavrelle::wait {

WindowWork::WindowWork() : receiver_(std::make_unique<QObject>()) {}

WindowWork::~WindowWork() = default;

// The moved-from hold is left null, so only one destructor lets go.
WindowWork::Hold::Hold(Hold&& other) noexcept : work_(std::exchange(other.work_, nullptr)) {}

WindowWork::Hold::~Hold() {
    if (work_ != nullptr) work_->let_go();
}

WindowWork::Hold WindowWork::hold(Work kind) {
    held_ = kind;
    stop_asked_ = false;
    return Hold(this);
}

void WindowWork::stop() {
    if (!busy()) return;
    stop_asked_ = true;
    if (wait_stop_) wait_stop_();
}

void WindowWork::after(std::function<void()> then) {
    after_.push_back(std::move(then));
    // When idle, no hold will trigger the release, so it is done here.
    if (!busy()) let_go();
}

void WindowWork::let_go() {
    held_ = Work::none;
    stop_asked_ = false;
    for (auto& then : std::exchange(after_, {})) {
        // Queued, not called here: then runs after the hold's destructor has returned, and never
        // once receiver_ is gone.
        QTimer::singleShot(0, receiver_.get(), [then = std::move(then)] {
            try {
                then();
            } catch (...) {
            }
        });
    }
}

}  // namespace tavrelle::wait
