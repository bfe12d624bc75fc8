#pragma once

// The gate that every host call of a session passes. The window asks for a stop, and it takes
// effect before the next call instead of after the image; the backend's retrying of a busy host
// tells it when calls are refused, so the window can say how long the host has been refusing.
// Standard C++ only: it sits between the connector and any backend.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "automation/host.h"

namespace tavrelle::support_log {
class Record;
}

namespace tavrelle::host {

// What a gated host throws in place of a call once a stop was asked for. Not a HostError, so that
// no fallback meant for a failing host (the shown page, say) takes it for one.
struct Stopped : std::runtime_error {
    Stopped() : std::runtime_error("stopped") {}
};

// Shared by the window thread, which asks for the stop and reads how long the host refuses, and
// the host thread, whose calls pass it.
class Gate {
  public:
    using Clock = std::chrono::steady_clock;

    void request_stop() noexcept { stop_.store(true); }
    bool stop_requested() const noexcept { return stop_.load(); }
    // Whether a stop cuts short the retrying of the call under way: not while the view settings
    // are put back, which no stop refuses, so that a busy host still gets them back.
    bool stop_ends_retries() const noexcept { return stop_requested() && !putting_back_.load(); }
    // Set by the gate around each put-back.
    void set_putting_back(bool on) noexcept {
        putting_back_.store(on);
        if (on && stop_requested()) put_back_after_stop_.store(true);
    }
    // Whether a put-back has been made since the stop was asked for: the session's way out.
    bool putting_back_after_stop() const noexcept { return put_back_after_stop_.load(); }

    // How long a call that the host refuses as busy is tried again before it fails.
    void set_retry_limit(std::chrono::milliseconds limit) noexcept {
        retry_limit_ms_.store(limit.count());
    }
    std::chrono::milliseconds retry_limit() const noexcept {
        return std::chrono::milliseconds(retry_limit_ms_.load());
    }

    // The host refused a call as busy (it will be tried again); the first refusal since the last
    // answer starts the clock.
    void refused() noexcept;
    // A call came back, answered or failed.
    void answered() noexcept { refused_since_.store(0); }
    // How long the host has refused calls without answering one; zero when it is not refusing.
    Clock::duration refusing_for() const noexcept;

    // Every call that passes the gate from now on goes into record (with its length, and its
    // failure); set before the session's first call.
    void record_calls(std::shared_ptr<support_log::Record> record) { record_ = std::move(record); }
    support_log::Record* record() const noexcept { return record_.get(); }

  private:
    std::shared_ptr<support_log::Record> record_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> putting_back_{false};
    std::atomic<bool> put_back_after_stop_{false};
    std::atomic<std::chrono::milliseconds::rep> retry_limit_ms_{60'000};
    std::atomic<Clock::rep> refused_since_{0};  // time_since_epoch of the first refusal; 0: none
};

// app behind gate: each member of app and of every object it hands out throws Stopped instead of
// calling once a stop was asked for, and tells the gate when the call came back. The view
// settings' puts are never stopped: a session's way out puts back what it changed through them.
// Objects handed back to app (DoScript's arguments, an ActivePage put) are unwrapped again.
std::shared_ptr<Application> gated(std::shared_ptr<Application> app, std::shared_ptr<Gate> gate);

}  // namespace tavrelle::host
