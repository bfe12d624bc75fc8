#pragma once

// The one way the windows wait for work: the work runs off the window thread (on a thread of its
// own, or on a thread given, such as the host thread), the window thread takes its events
// meanwhile (no user input until the box shows), the box shows once the work has lasted the
// show delay, its キャンセル asks the work to stop, and the result or the error comes back as a
// value. Nothing that asks a question runs inside the wait: every action asks the windows' busy
// state first (window_work.h), and the one question a wait lets through (a close's) is opened
// without a loop of its own; the wait ends only once it is answered.

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <utility>

#include "wait/window_work.h"

namespace tavrelle::wait {

// What a wait shows. Made before the wait; shown once the wait has lasted the show delay.
class Box {
  public:
    virtual ~Box() = default;
    virtual void show() = 0;
    // A few times a second on the window thread, shown or not: brings what the box says up to
    // date. False once the user has cancelled.
    virtual bool look() = 0;
};

// Hands job to another thread, which runs it once (the host thread, in the order posted).
using Runner = std::function<void(std::function<void()> job)>;

struct Options {
    Box* box = nullptr;  // may be null: nothing shows, nothing cancels but a stop
    std::chrono::milliseconds show_delay{500};
    // Gives up after this long (timed out), the job left to end by itself.
    std::optional<std::chrono::steady_clock::duration> limit;
    // The windows' busy state: its stop cancels the wait, its open question holds the wait.
    WindowWork* work = nullptr;
    // Asks the job to stop, at a cancel (the box's, the busy state's, the program's end).
    std::function<void()> stop;
    // At a cancel the wait ends at once, the job left to end by itself; otherwise the wait lasts
    // until the job has ended.
    bool give_up_on_cancel = false;
};

struct Waited {
    bool done = false;       // the job ended while the window waited
    bool cancelled = false;  // a cancel was asked for (the job may have ended all the same)
    bool timed_out = false;
};

// Runs job through runner and waits as above. job must hold what it uses when the wait may give
// up on it (give_up_on_cancel, limit). What job throws is dropped: jobs report their outcome.
Waited wait_for(const Runner& runner, std::function<void()> job, const Options& options);

// wait_for on a thread of its own, which has ended when this returns.
Waited wait_on_own_thread(const std::function<void()>& job, const Options& options);

// The outcome of work on a thread of its own: its value, or its error, or nothing when cancelled.
template <class Result>
struct Outcome {
    std::optional<Result> value;
    std::exception_ptr error;
    bool cancelled = false;
};

// Runs body on a thread of its own, joined before this returns; a cancel asks body's stop token.
// A body that gives no value counts as cancelled.
template <class Result>
Outcome<Result> run_off_window(const std::function<std::optional<Result>(std::stop_token)>& body,
                               Options options) {
    std::stop_source stop;
    Outcome<Result> outcome;
    const std::function<void()> also = std::move(options.stop);
    options.stop = [&stop, &also] {
        stop.request_stop();
        if (also) also();
    };
    options.give_up_on_cancel = false;
    options.limit.reset();
    const Waited waited = wait_on_own_thread(
        [&] {
            try {
                outcome.value = body(stop.get_token());
            } catch (...) {
                outcome.error = std::current_exception();
            }
        },
        options);
    if (waited.cancelled || (!outcome.value && !outcome.error)) {
        outcome.cancelled = true;
        outcome.value.reset();
        outcome.error = nullptr;
    }
    return outcome;
}

// Runs each on count threads side by side (the calling one among them) and returns once all have
// ended: for work that is mostly waiting, such as opening many files on a share.
void on_threads(int count, const std::function<void()>& each);

}  // namespace tavrelle::wait
