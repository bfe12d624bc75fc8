#pragma once

// Does the window thread answer? A thread of its own posts a probe to the window thread, waits
// until it has been handled, pauses and posts the next, and keeps the longest wait. A window that
// waited for another program would keep its probe waiting as long.

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace tavrelle::testing {

class WindowProbe {
  public:
    explicit WindowProbe(QObject& window,
                         std::chrono::microseconds pause = std::chrono::milliseconds(5)) {
        thread_ = std::thread([this, &window, pause] {
            while (!stop_) {
                const auto posted = std::chrono::steady_clock::now();
                auto handled = std::make_shared<std::atomic<bool>>(false);
                QMetaObject::invokeMethod(
                    &window,
                    [this, posted, handled] {
                        longest_ = std::max(longest_, std::chrono::steady_clock::now() - posted);
                        *handled = true;
                    },
                    Qt::QueuedConnection);
                while (!*handled && !stop_) {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                std::this_thread::sleep_for(pause);
            }
        });
    }
    ~WindowProbe() { stop_ms(); }
    WindowProbe(const WindowProbe&) = delete;
    WindowProbe& operator=(const WindowProbe&) = delete;

    // Stops probing (on the window thread); the longest wait, in milliseconds.
    double stop_ms() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
            QCoreApplication::processEvents();  // the last probe, if it is still queued
        }
        return std::chrono::duration<double, std::milli>(longest_).count();
    }

  private:
    std::atomic<bool> stop_{false};
    std::chrono::steady_clock::duration longest_{};  // on the window thread
    std::thread thread_;
};

}  // namespace tavrelle::testing
