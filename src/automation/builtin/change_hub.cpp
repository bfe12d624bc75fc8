#include "automation/builtin/change_hub.h"

#include <algorithm>
#include <utility>

namespace tavrelle::host {

int ChangeHub::add_observer(std::function<void()> observer) {
    observers_.emplace_back(next_handle_, std::move(observer));
    return next_handle_++;
}

void ChangeHub::remove_observer(int handle) {
    std::erase_if(observers_, [handle](const auto& entry) { return entry.first == handle; });
}

void ChangeHub::changed() {
    ++revision_;
    if (batch_depth_ > 0) {
        pending_ = true;
        return;
    }
    announce();
}

void ChangeHub::announce() {
    pending_ = false;
    // A copy, so that an observer may remove itself; an observer's failure must not turn the host
    // call that caused the change into a failure.
    const auto observers = observers_;
    for (const auto& [handle, observer] : observers) {
        try {
            observer();
        } catch (...) {
        }
    }
}

ChangeBatch::~ChangeBatch() {
    if (hub_ && --hub_->batch_depth_ == 0 && hub_->pending_) hub_->announce();
}

}  // namespace tavrelle::host
