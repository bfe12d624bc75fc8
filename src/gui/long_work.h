#pragma once

#include <QString>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <utility>

#include "gui/dialogs.h"

namespace tavrelle {

// How long work runs before its progress shows.
inline constexpr int WORK_PROGRESS_DELAY_MS = 500;

// Runs body on a thread of its own while the calling (window) thread waits for it in an event
// loop that takes no user input. Once body has lasted delay_ms, dialogs.work_progress(title) shows
// done out of total (0: not known), a few times a second, and the event loop takes input for it; a
// cancel asks body's stop token to stop. Returns false when the user cancelled (whatever body did
// then counts for nothing); what body throws comes out here, on the calling thread.
bool wait_for_work(Dialogs& dialogs, const QString& title, int delay_ms,
                   const std::atomic<std::size_t>& done, std::size_t total,
                   const std::function<void(std::stop_token)>& body);

// wait_for_work for a body with a result: none when cancelled or when the body gave none.
template <class Result>
std::optional<Result> run_long_work(
    Dialogs& dialogs, const QString& title, int delay_ms, const std::atomic<std::size_t>& done,
    std::size_t total, const std::function<std::optional<Result>(std::stop_token)>& body) {
    std::optional<Result> result;
    if (!wait_for_work(dialogs, title, delay_ms, done, total,
                       [&](std::stop_token stop) { result = body(stop); })) {
        return std::nullopt;
    }
    return result;
}

}  // namespace tavrelle
