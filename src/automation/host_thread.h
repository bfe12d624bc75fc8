#pragma once

// The one thread that owns a host's objects and makes every call to it, so that a host that is
// starting, busy or slow never holds up the window. Standard C++ only; what a backend needs on
// the thread (on Windows a single-threaded COM apartment with its message filter) is entered by
// the setup it is given.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "automation/host_gate.h"

namespace tavrelle::host {

class HostThread {
  public:
    // Runs on the new thread before any job and returns what runs on it after the last one.
    using Setup = std::function<std::function<void()>()>;

    explicit HostThread(Setup setup = {});
    // Runs the jobs already posted, then ends the thread (waiting for a call the host has not
    // answered yet).
    ~HostThread();
    HostThread(const HostThread&) = delete;
    HostThread& operator=(const HostThread&) = delete;

    // Runs job on the thread after those posted before it, with gate as the thread's current
    // gate (current_gate) for the job's length. A job's exception is dropped: jobs report their
    // results and errors as values.
    void post(std::function<void()> job, std::shared_ptr<Gate> gate = nullptr);

    // Waits up to limit for the jobs posted so far to end; false when one is still under way
    // (a host call that has not been answered).
    bool wait_idle(std::chrono::milliseconds limit);

  private:
    struct Job {
        std::function<void()> work;
        std::shared_ptr<Gate> gate;
    };
    void run(const Setup& setup);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    bool working_ = false;
    std::deque<Job> jobs_;
    bool ending_ = false;
    std::thread thread_;
};

// The gate of the job running on the calling thread, for a backend's own retrying of a busy host
// (the COM message filter); null outside a job.
Gate* current_gate() noexcept;

}  // namespace tavrelle::host
