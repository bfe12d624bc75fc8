/*
 * Runs queued jobs one after another on a thread owned by the object. post and the destructor wake
 * the thread's loop, which signals wait_idle once the queue is empty; one mutex guards the queue
 * and both flags. The gate pointer is thread-local, so only code on the job's own thread sees it.
 */
#include "automation/host_thread.h"

#include <utility>

namespace tavrelle::host {

namespace {

thread_local Gate* running_gate = nullptr;

}  // namespace

Gate* current_gate() noexcept {
    return running_gate;
}

HostThread::HostThread(Setup setup) : thread_([this, setup = std::move(setup)] { run(setup); }) {}

HostThread::~HostThread() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void HostThread::post(std::function<void()> job, std::shared_ptr<Gate> gate) {
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back({std::move(job), std::move(gate)});
    }
    wake_.notify_one();
}

bool HostThread::wait_idle(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // A job leaves the queue before it runs, so an empty queue alone does not mean idle.
    return idle_.wait_for(lock, limit, [this] { return !working_ && jobs_.empty(); });
}

void HostThread::run(const Setup& setup) {
    std::function<void()> teardown;
    try {
        if (setup) teardown = setup();
    } catch (...) {
        // A backend that cannot set up its thread fails at its first call instead.
    }
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            working_ = false;
            if (jobs_.empty()) idle_.notify_all();
            wake_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
            // The wait ended, so an empty queue means ending_ is set; jobs still queued at the end
            // run first.
            if (jobs_.empty()) break;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            working_ = true;
        }
        running_gate = job.gate.get();
        try {
            job.work();
        } catch (...) {
        }
        running_gate = nullptr;
        // The job's objects go here, on this thread, like everything else of the host's.
        job = {};
    }
    try {
        if (teardown) teardown();
    } catch (...) {
    }
}

}  // namespace tavrelle::host
