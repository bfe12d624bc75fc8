#include "gui/host_session.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <utility>

namespace tavrelle {

namespace {

// How often a waiting window looks at its box and the host (it takes every event in between).
constexpr std::chrono::milliseconds LOOK_INTERVAL{50};
// A session on the window thread lets the events through at most once a frame: often enough for a
// smooth box and a prompt cancel, seldom enough not to slow a run of many quick images.
constexpr std::chrono::milliseconds FRAME{16};

}  // namespace

// One wait of the window for a job. The window thread alone touches loop, done and given_up; the
// host thread writes the outcome before it reports done.
struct HostSession::Wait {
    QEventLoop* loop = nullptr;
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

HostSessions::HostSessions(HostProvider provider, HostThreadSetup host_thread)
    : provider_(std::move(provider)), receiver_(std::make_unique<QObject>()) {
    if (host_thread) thread_ = std::make_unique<host::HostThread>(std::move(*host_thread));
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

HostSession::Connection HostSession::connect(HostWaitView* view, Clock::duration limit) {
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
        view, true, limit, wait);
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
    if (wait->failed) throw host::HostError(wait->error);
}

HostSession::Ending HostSession::await(const std::function<void(HostObjects&)>& job,
                                       HostWaitView* view, bool give_up_on_cancel,
                                       std::optional<Clock::duration> limit,
                                       std::shared_ptr<Wait>& wait) {
    wait = std::make_shared<Wait>();
    waiting_ = wait;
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

    sessions_.thread_->post(
        [wait, objects = objects_, job, receiver = sessions_.receiver_.get()] {
            run_catching(job, *objects, *wait);
            QMetaObject::invokeMethod(
                receiver,
                [wait] {
                    wait->done = true;
                    if (wait->loop != nullptr) wait->loop->quit();
                },
                Qt::QueuedConnection);
        },
        gate_);

    QEventLoop loop;
    Ending ending = Ending::done;
    bool shown = false, busy = false;
    QTimer look;
    look.setInterval(LOOK_INTERVAL);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        look_after(view, started, shown, busy);
        if (view != nullptr && view->cancelled()) {
            gate_->request_stop();
            if (give_up_on_cancel) {
                ending = Ending::gave_up;
                loop.quit();
            }
        }
        if (limit && Clock::now() - started >= *limit) {
            ending = Ending::timed_out;
            loop.quit();
        }
    });
    look.start();
    wait->loop = &loop;
    if (!wait->done) loop.exec();
    wait->loop = nullptr;
    if (wait->done) return Ending::done;
    // The job ends on the host thread when the host answers; nobody waits for it any more.
    wait->given_up = true;
    return ending;
}

void HostSession::look_after(HostWaitView* view, Clock::time_point started, bool& shown,
                             bool& busy) {
    if (view == nullptr) return;
    if (!shown && Clock::now() - started >= SHOW_DELAY) {
        view->show();
        shown = true;
    }
    const bool refusing = gate_->refusing_for() >= BUSY_NOTICE;
    if (refusing != busy) {
        busy = refusing;
        view->set_busy(busy);
    }
}

void HostSession::tell_window(std::function<void()> on_window) {
    if (!sessions_.thread_) {
        // A session on the window thread: between two host calls, the window's events.
        const Clock::time_point now = Clock::now();
        if (inline_view_ != nullptr && !inline_shown_ && now - inline_started_ >= SHOW_DELAY) {
            inline_view_->show();
            inline_shown_ = true;
        }
        if (now - events_let_through_ >= FRAME) {
            // Before the box shows, the window takes no input during a short run, as before.
            QCoreApplication::processEvents(inline_shown_ ? QEventLoop::AllEvents
                                                          : QEventLoop::ExcludeUserInputEvents);
            events_let_through_ = Clock::now();
        }
        if (inline_view_ != nullptr && inline_view_->cancelled()) gate_->request_stop();
        on_window();
        return;
    }
    // Posted after the calls before it and before the job's end (await's answer), to the same
    // receiver: the window runs them in that order, so the wait is still under way for each.
    QMetaObject::invokeMethod(
        sessions_.receiver_.get(),
        [wait = waiting_, on_window = std::move(on_window)] {
            if (!wait || wait->done || wait->given_up) return;
            try {
                on_window();
            } catch (...) {
            }
        },
        Qt::QueuedConnection);
}

}  // namespace tavrelle
