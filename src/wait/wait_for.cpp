#include "wait/wait_for.h"

#include "wait/window_mail.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace tavrelle::wait {

namespace {

// Often enough for a prompt answer and a live count, seldom enough to cost the work nothing.
constexpr std::chrono::milliseconds LOOK_INTERVAL{30};

}  // namespace

Waited wait_for(const Runner& runner, std::function<void()> job, const Options& options) {
    using Clock = std::chrono::steady_clock;
    Waited waited;
    QEventLoop loop;
    bool woken = false;
    const auto wake = [&] {
        woken = true;
        loop.quit();
    };
    // Set by the job's own word, which comes after everything the job posted to the window
    // before it ended: whatever it told the window has been taken when the wait ends.
    bool finished = false;
    WindowMail mail;  // closed before anything its posts use goes
    auto done = std::make_shared<std::atomic<bool>>(false);
    bool shown = false;
    const Clock::time_point started = Clock::now();
    const auto asking = [&] { return options.work != nullptr && options.work->asking(); };
    const auto cancel = [&] {
        if (waited.cancelled) return;
        waited.cancelled = true;
        if (options.stop) options.stop();
        if (options.give_up_on_cancel) wake();
    };
    runner([slot = mail.slot(), done, job = std::move(job), &finished, &wake] {
        try {
            job();
        } catch (...) {
        }
        done->store(true);
        done->notify_all();
        slot->post([&finished, &wake] {
            finished = true;
            wake();
        });
    });
    if (options.work != nullptr) {
        options.work->set_wait_stop(cancel);
        if (options.work->stop_asked()) cancel();
    }
    QTimer look;
    look.setInterval(LOOK_INTERVAL);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        const Clock::duration lasted = Clock::now() - started;
        if (options.box != nullptr && !shown && lasted >= options.show_delay && !asking()) {
            options.box->show();
            shown = true;
            wake();  // the next round takes the user's input, for the box
        }
        if (options.box != nullptr && !options.box->look()) cancel();
        if (options.limit && lasted >= *options.limit && !finished) {
            waited.timed_out = true;
            wake();
        }
        if (finished && !asking()) wake();
    });
    look.start();
    for (;;) {
        if (finished && !asking()) break;
        if ((waited.cancelled && options.give_up_on_cancel) || waited.timed_out) break;
        woken = false;
        loop.exec(shown || asking() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        if (!woken) {
            // The program is ending (its event loops all quit): the job is asked to stop, and
            // waited for unless it may be left.
            cancel();
            if (!options.give_up_on_cancel) {
                done->wait(false);
                finished = true;
            }
            break;
        }
    }
    if (options.work != nullptr) options.work->set_wait_stop({});
    mail.close();
    waited.done = finished;
    return waited;
}

Waited wait_on_own_thread(const std::function<void()>& job, const Options& options) {
    std::jthread worker;
    Options own = options;
    own.give_up_on_cancel = false;
    own.limit.reset();
    const Waited waited =
        wait_for([&worker](std::function<void()> work) { worker = std::jthread(std::move(work)); },
                 job, own);
    return waited;  // the worker has ended; it is joined here
}

void on_threads(int count, const std::function<void()>& each) {
    {
        // Joined at the end of the block, before what they use goes.
        std::vector<std::jthread> others;
        for (int i = 1; i < count; ++i) others.emplace_back(each);
        each();
    }
}

}  // namespace tavrelle::wait
