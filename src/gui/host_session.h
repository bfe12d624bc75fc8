#pragma once

// The window's host sessions: connecting, a page-size reading, a placement run. Each runs its host
// calls on the host thread (host_thread.h) while the window thread takes events, shows the boxes
// of dialogs.h and asks the questions; results and errors come back as values and are raised
// again on the window thread. A host that keeps its document in this program (the built-in one)
// has its model on the window thread: its sessions make their calls there, between events, as a
// plain function call each.

#include <QObject>
#include <chrono>
#include <functional>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>
#include <optional>
#include <string>

#include "automation/host.h"
#include "automation/host_gate.h"
#include "automation/host_thread.h"
#include "automation/support_log.h"
#include "automation/unsaved_work.h"
#include "gui/dialogs.h"
#include "wait/timings.h"
#include "wait/window_work.h"

namespace tavrelle {

// Yields the host application for one operation, or null when there is none.
using HostProvider = std::function<std::shared_ptr<host::Application>()>;

// Where a window's host sessions run: a host thread entered with this setup (it may be empty),
// or, without one (std::nullopt), the window thread.
using HostThreadSetup = std::optional<host::HostThread::Setup>;

// What one session holds of the host: made, used and let go on the host thread only.
struct HostObjects {
    std::shared_ptr<host::Application> app;  // behind the session's gate
    std::shared_ptr<host::Document> document;
};

// The sessions of one window, one at a time.
class HostSessions {
  public:
    // timings and work (the windows' busy state, whose stop cancels a session's wait) must
    // outlive this object.
    HostSessions(HostProvider provider, HostThreadSetup host_thread, const wait::Timings& timings,
                 wait::WindowWork& work);
    // Stops the session that is running, if any, and waits for the host thread's last call.
    ~HostSessions();
    HostSessions(const HostSessions&) = delete;
    HostSessions& operator=(const HostSessions&) = delete;

    // True while a session runs.
    bool busy() const { return current_ != nullptr; }
    // Whether the host thread's calls end within limit (at once without a thread): a connection
    // given up may still wait on a host that is starting.
    bool settle(std::chrono::milliseconds limit) { return !thread_ || thread_->wait_idle(limit); }

    // Each session from now on keeps a record in journal (the support log), written once the
    // window has shown its outcome; null records nothing.
    void record_into(std::shared_ptr<support_log::Journal> journal) {
        journal_ = std::move(journal);
    }
    support_log::Journal* journal() const { return journal_.get(); }

  private:
    friend class HostSession;

    HostProvider provider_;
    const wait::Timings& timings_;
    wait::WindowWork& work_;
    std::shared_ptr<support_log::Journal> journal_;
    std::unique_ptr<QObject> receiver_;  // on the window thread: where the host thread's answers go
    std::unique_ptr<host::HostThread> thread_;  // null: sessions on the window thread
    class HostSession* current_ = nullptr;
    // Whether each job given up on has ended; those that have not are ahead of every new job.
    std::vector<std::shared_ptr<const std::atomic<bool>>> given_up_;
    bool behind_given_up();
};

class HostSession {
  public:
    using Clock = std::chrono::steady_clock;

    // The session of sessions, which must not be busy, until this object goes; what it held of
    // the host is then let go on the host thread. kind names it in the support log ("sync",
    // "check", "run").
    explicit HostSession(HostSessions& sessions, std::string kind = "session");
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    enum class Connection { connected, none, cancelled };
    // Obtains the host from the provider. view (may be null) is shown after the timings' show
    // delay; its cancel gives up at once (cancelled), and so does a host that has not answered
    // within the connect limit (none), as does a provider that gives none. Behind a call given up
    // on before, which the host has not answered yet, view says so until that call has ended.
    Connection connect(HostWaitView* view);

    // Runs work with the session's objects, the window taking events until it is done; view (may
    // be null) as for connect. A cancel in view stops the session (host::Stopped before the next
    // host call); with give_up_on_cancel the window does not wait for the call under way either.
    // A failure of work comes out as host::HostError with its text, a stop as host::Stopped (and
    // so does a failure after a stop was asked for: a busy host's refused call cut short by it).
    template <typename Result>
    Result run(std::function<Result(HostObjects&)> work, HostWaitView* view,
               bool give_up_on_cancel = false) {
        auto result = std::make_shared<std::optional<Result>>();
        run_job([result, work = std::move(work)](HostObjects& objects) { *result = work(objects); },
                view, give_up_on_cancel);
        return std::move(**result);
    }

    // Called by work, on the host thread: runs on_window on the window thread soon, while work
    // goes on. Every on_window that work posts runs before run returns, in the order posted; none
    // runs once the window no longer waits for work (given up, or the window going), so on_window
    // may refer to what lives until run returns. A session on the window thread runs it at once,
    // after letting the window's events through.
    void tell_window(std::function<void()> on_window);

    // A setting of the session, for its record in the support log (nothing without one).
    void note(std::string_view name, std::string_view value) {
        if (record_) record_->setting(name, value);
    }

    // Stops the session before its next host call.
    void stop() { gate_->request_stop(); }
    bool stopped() const { return gate_->stop_requested(); }

    // The side of the host from the provider that says whether ending the program loses work,
    // when it has one (a host that keeps its document in this program).
    std::shared_ptr<host::UnsavedWork> unsaved_work() const { return unsaved_work_; }

  private:
    struct Wait;
    enum class Ending { done, gave_up, timed_out };

    void run_job(std::function<void(HostObjects&)> work, HostWaitView* view,
                 bool give_up_on_cancel);
    // Runs job (on the host thread, or here), the window taking events until it has ended or is
    // given up.
    Ending await(const std::function<void(HostObjects&)>& job, HostWaitView* view,
                 bool give_up_on_cancel, std::optional<Clock::duration> limit,
                 std::shared_ptr<Wait>& wait);

    HostSessions& sessions_;
    std::shared_ptr<host::Gate> gate_ = std::make_shared<host::Gate>();
    std::shared_ptr<support_log::Record> record_;  // null: not recorded
    std::shared_ptr<HostObjects> objects_ = std::make_shared<HostObjects>();
    std::shared_ptr<host::UnsavedWork> unsaved_work_;
    // The wait under way, for tell_window, which the host thread calls.
    std::mutex waiting_mutex_;
    std::shared_ptr<Wait> waiting_;
    // On the window thread: when its events were last let through, for a session there.
    Clock::time_point events_let_through_;
    // The view the last wait told whether the host refuses calls, and what it told it.
    HostWaitView* told_view_ = nullptr;
    bool told_busy_ = false;
    HostWaitView* inline_view_ = nullptr;
    Clock::time_point inline_started_;
    bool inline_shown_ = false;
};

}  // namespace tavrelle
