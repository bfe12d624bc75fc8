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
#include "wait/timings.h"
#include "wait/wait_for.h"
#include "wait/window_work.h"

namespace tavrelle {

// What long reading waits with: the window's dialogs, its timings and its busy state.
struct LongWorkPlace {
    Dialogs& dialogs;
    const wait::Timings& timings;
    wait::WindowWork& work;
};

// The box of long reading for the wait: dialogs.work_progress(title), made once the wait shows
// it, telling done out of total (0: not known).
class WorkProgressBox final : public wait::Box {
  public:
    WorkProgressBox(Dialogs& dialogs, QString title, const std::atomic<std::size_t>& done,
                    std::size_t total)
        : dialogs_(dialogs), title_(std::move(title)), done_(done), total_(total) {}
    void show() override { view_ = dialogs_.work_progress(title_); }
    bool look() override { return !view_ || view_->update(done_.load(), total_); }

  private:
    Dialogs& dialogs_;
    QString title_;
    const std::atomic<std::size_t>& done_;
    std::size_t total_;
    std::unique_ptr<WorkProgressView> view_;
};

// Runs body off the window thread (wait_for.h) with the box titled title; none when the user
// cancelled, the busy state asked for a stop, or the body gave none. What body throws comes out
// here, on the window thread.
template <class Result>
std::optional<Result> run_long_work(
    const LongWorkPlace& place, const QString& title, const std::atomic<std::size_t>& done,
    std::size_t total, const std::function<std::optional<Result>(std::stop_token)>& body) {
    WorkProgressBox box(place.dialogs, title, done, total);
    wait::Options options;
    options.box = &box;
    options.show_delay = place.timings.show_delay;
    options.work = &place.work;
    wait::Outcome<Result> outcome = wait::run_off_window<Result>(body, options);
    if (outcome.error) std::rethrow_exception(outcome.error);
    return std::move(outcome.value);
}

}  // namespace tavrelle
