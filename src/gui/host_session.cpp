#include "gui/host_session.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <utility>

#include "wait/wait_for.h"

namespace tavrelle {

namespace {

// A session on the window thread lets the events through at most once a frame: often enough for a
// smooth box and a prompt cancel, seldom enough not to slow a run of many quick images.
constexpr std::chrono::milliseconds FRAME{16};

}  // namespace

// One wait of the window for a job. The window thread alone touches done and given_up; the host
// thread writes the outcome before it reports done.
struct HostSession::Wait {
    bool done = false;
    bool given_up = false;
    bool failed = false;
    bool stopped = false;
    std::string error;
};

namespace {

// Every error of a job becomes a value of its wait.
template <typename Wait>
void run_catching(const std::function<void(HostObjects&)>& job, HostObjects& objects,
                  Wait& wait) noexcept {
    try {
        job(objects);
    } catch (const host::Stopped&) {
        wait.stopped = true;
    } catch (const std::exception& error) {
        wait.failed = true;
        try {
            wait.error = error.what();
        } catch (...) {
        }
    } catch (...) {
        wait.failed = true;
    }
}

}  // namespace

HostSessions::HostSessions(HostProvider provider, HostThreadSetup host_thread,
                           const wait::Timings& timings, wait::WindowWork& work)
    : provider_(std::move(provider)),
      timings_(timings),
      work_(work),
      receiver_(std::make_unique<QObject>()) {
    if (host_thread) thread_ = std::make_unique<host::HostThread>(std::move(*host_thread));
}

bool HostSessions::behind_given_up() {
    std::erase_if(given_up_, [](const auto& ended) { return ended->load(); });
    return !given_up_.empty();
}

HostSessions::~HostSessions() {
    if (current_ != nullptr) current_->stop();
    // The host thread's jobs end before the receiver of their answers goes.
    thread_.reset();
    receiver_.reset();
}

HostSession::HostSession(HostSessions& sessions, std::string kind) : sessions_(sessions) {
    sessions_.current_ = this;
    if (sessions_.journal_) {
        record_ = sessions_.journal_->begin(std::move(kind));
        gate_->record_calls(record_);
    }
}

HostSession::~HostSession() {
    sessions_.current_ = nullptr;
    if (record_) {
        // Written once the window has had its turn: what it shows just after the session (the
        // sync's result) is part of the record too.
        QTimer::singleShot(
            0, sessions_.receiver_.get(),
            [journal = sessions_.journal_, record = record_] { journal->flush(record.get()); });
    }
    if (sessions_.thread_) {
        // After any job still under way, on the thread that made them.
        sessions_.thread_->post([objects = std::move(objects_)] {
            objects->document.reset();
            objects->app.reset();
        });
    }
}

HostSession::Connection HostSession::connect(HostWaitView* view) {
    struct Found {
        bool host = false;
        std::shared_ptr<host::UnsavedWork> unsaved_work;
    };
    auto found = std::make_shared<Found>();
    std::shared_ptr<Wait> wait;
    const Ending ending = await(
        [found, gate = gate_, provider = sessions_.provider_](HostObjects& objects) {
            std::shared_ptr<host::Application> app = provider ? provider() : nullptr;
            gate->answered();
            if (!app) return;
            if (auto* work = dynamic_cast<host::UnsavedWork*>(app.get())) {
                found->unsaved_work = std::shared_ptr<host::UnsavedWork>(app, work);
            }
            objects.app = host::gated(std::move(app), gate);
            found->host = true;
        },
        view, true, sessions_.timings_.connect_limit, wait);
    if (ending == Ending::gave_up) return Connection::cancelled;
    if (ending == Ending::timed_out || !found->host) return Connection::none;
    unsaved_work_ = std::move(found->unsaved_work);
    return Connection::connected;
}

void HostSession::run_job(std::function<void(HostObjects&)> work, HostWaitView* view,
                          bool give_up_on_cancel) {
    std::shared_ptr<Wait> wait;
    const Ending ending = await(work, view, give_up_on_cancel, std::nullopt, wait);
    if (ending != Ending::done || wait->stopped) throw host::Stopped();
    // A busy host's call that a cancel cut short fails; the session stopped, as asked.
    if (wait->failed && gate_->stop_requested()) throw host::Stopped();
    if (wait->failed) throw host::HostError(wait->error);
}

namespace {

// A session's box as the wait sees it: shown when due, told when the host refuses calls, when the
// session waits behind a call given up on before, and when a cancel puts back the view settings.
class SessionBox final : public wait::Box {
  public:
    // busy: what view said of the host when the session's wait before this one ended.
    SessionBox(HostWaitView& view, const host::Gate& gate, std::chrono::milliseconds busy_notice,
               std::shared_ptr<const std::atomic<bool>> behind_until_started, bool& busy)
        : view_(view),
          gate_(gate),
          busy_notice_(busy_notice),
          started_(std::move(behind_until_started)),
          busy_(busy) {
        if (started_) view_.set_waiting_behind(true);
    }
    void show() override { view_.show(); }
    bool look() override {
        if (started_ && started_->load()) {
            started_.reset();
            view_.set_waiting_behind(false);
        }
        const bool refusing = gate_.refusing_for() >= busy_notice_;
        if (refusing != busy_) {
            busy_ = refusing;
            view_.set_busy(busy_);
        }
        if (!putting_back_ && gate_.putting_back_after_stop()) {
            putting_back_ = true;
            view_.set_putting_back();
        }
        return !view_.cancelled();
    }

  private:
    HostWaitView& view_;
    const host::Gate& gate_;
    std::chrono::milliseconds busy_notice_;
    std::shared_ptr<const std::atomic<bool>> started_;
    bool& busy_;
    bool putting_back_ = false;
};

}  // namespace

HostSession::Ending HostSession::await(const std::function<void(HostObjects&)>& job,
                                       HostWaitView* view, bool give_up_on_cancel,
                                       std::optional<Clock::duration> limit,
                                       std::shared_ptr<Wait>& wait) {
    wait = std::make_shared<Wait>();
    {
        const std::lock_guard lock(waiting_mutex_);
        waiting_ = wait;
    }
    const wait::Timings& timings = sessions_.timings_;
    gate_->set_retry_limit(timings.retry_limit);
    const Clock::time_point started = Clock::now();
    if (!sessions_.thread_) {
        inline_view_ = view;
        inline_started_ = started;
        inline_shown_ = false;
        events_let_through_ = started;
        run_catching(job, *objects_, *wait);
        inline_view_ = nullptr;
        wait->done = true;
        return Ending::done;
    }

    // One host thread owns every host object (one COM apartment): a session whose jobs queue
    // behind a call given up on before waits for it there, and its box says so.
    auto job_started = std::make_shared<std::atomic<bool>>(false);
    auto job_ended = std::make_shared<std::atomic<bool>>(false);
    const bool behind = sessions_.behind_given_up();
    std::optional<SessionBox> box;
    if (view != nullptr) {
        if (view != told_view_) {
            told_view_ = view;
            told_busy_ = false;
        }
        box.emplace(*view, *gate_, timings.busy_notice,
                    behind ? std::shared_ptr<const std::atomic<bool>>(job_started) : nullptr,
                    told_busy_);
    }
    wait::Options options;
    options.box = box ? &*box : nullptr;
    options.show_delay = timings.show_delay;
    options.limit = limit;
    options.work = &sessions_.work_;
    options.stop = [gate = gate_] { gate->request_stop(); };
    options.give_up_on_cancel = give_up_on_cancel;
    const wait::Waited waited = wait::wait_for(
        [this](std::function<void()> posted) { sessions_.thread_->post(std::move(posted), gate_); },
        [wait, objects = objects_, job, job_started, job_ended] {
            job_started->store(true);
            run_catching(job, *objects, *wait);
            job_ended->store(true);
        },
        options);
    if (waited.done) {
        wait->done = true;
        return Ending::done;
    }
    // The job ends on the host thread when the host answers; nobody waits for it any more.
    wait->given_up = true;
    sessions_.given_up_.push_back(std::move(job_ended));
    return waited.timed_out ? Ending::timed_out : Ending::gave_up;
}

void HostSession::tell_window(std::function<void()> on_window) {
    if (!sessions_.thread_) {
        // A session on the window thread: between two host calls, the window's events.
        const Clock::time_point now = Clock::now();
        if (inline_view_ != nullptr && !inline_shown_ &&
            now - inline_started_ >= sessions_.timings_.show_delay) {
            inline_view_->show();
            inline_shown_ = true;
        }
        if (now - events_let_through_ >= FRAME) {
            // Before the box shows, the window takes no input during a short run, as before.
            QCoreApplication::processEvents(inline_shown_ ? QEventLoop::AllEvents
                                                          : QEventLoop::ExcludeUserInputEvents);
            events_let_through_ = Clock::now();
        }
        if ((inline_view_ != nullptr && inline_view_->cancelled()) || sessions_.work_.stop_asked()) {
            gate_->request_stop();
        }
        on_window();
        return;
    }
    // Posted after the calls before it and before the job's end (await's answer), to the same
    // receiver: the window runs them in that order, so the wait is still under way for each.
    std::shared_ptr<Wait> waiting;
    {
        const std::lock_guard lock(waiting_mutex_);
        waiting = waiting_;
    }
    QMetaObject::invokeMethod(
        sessions_.receiver_.get(),
        [wait = std::move(waiting), on_window = std::move(on_window)] {
            if (!wait || wait->done || wait->given_up) return;
            try {
                on_window();
            } catch (...) {
            }
        },
        Qt::QueuedConnection);
}

}  // namespace tavrelle
