#include "gui/long_work.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <memory>
#include <thread>

namespace tavrelle {
namespace {

// Often enough for a prompt answer and a live count, seldom enough to cost the work nothing.
constexpr int TICK_MS = 30;

}  // namespace

bool wait_for_work(Dialogs& dialogs, const QString& title, int delay_ms,
                   const std::atomic<std::size_t>& done, std::size_t total,
                   const std::function<void(std::stop_token)>& body) {
    std::atomic<bool> finished = false;
    std::exception_ptr error;
    QEventLoop loop;
    std::unique_ptr<WorkProgressView> view;
    bool asked = false, cancelled = false;
    QElapsedTimer started;
    started.start();
    {
        // Joined before anything it touches goes: the thread ends with this block.
        std::jthread worker([&](std::stop_token stop) {
            try {
                body(stop);
            } catch (...) {
                error = std::current_exception();
            }
            finished = true;
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        QTimer tick;
        tick.setInterval(TICK_MS);
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            if (finished) {
                loop.quit();
                return;
            }
            if (!asked && started.elapsed() >= delay_ms) {
                asked = true;
                view = dialogs.work_progress(title);
                loop.quit();  // the next round takes the user's input, for the view
            }
            if (view && !cancelled && !view->update(done.load(), total)) {
                cancelled = true;
                worker.request_stop();
            }
        });
        tick.start();
        // A quit may also come from a round before (the worker's, after the timer's): each round
        // looks at finished again.
        while (!finished) {
            loop.exec(view ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        }
    }
    view.reset();
    if (cancelled) return false;
    if (error) std::rethrow_exception(error);
    return true;
}

}  // namespace tavrelle
