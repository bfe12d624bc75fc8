#pragma once

// The start-up benchmark's children report their first paint through a pipe, with the count of
// shared libraries they had loaded by then.

#include <unistd.h>

#include <QEvent>
#include <QObject>

#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <utility>

namespace tavrelle {

// The shared libraries mapped into this process.
int shared_libraries() {
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> libraries;
    for (std::string line; std::getline(maps, line);) {
        const auto slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos)
            libraries.insert(line.substr(slash));
    }
    return static_cast<int>(libraries.size());
}

// Writes the count of shared libraries to the report pipe and ends the process at the first paint
// of `painted` that `ready` accepts.
class FirstPaint : public QObject {
  public:
    FirstPaint(std::function<bool()> ready, int report_fd)
        : ready_(std::move(ready)), report_fd_(report_fd) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && ready_()) {
            // Reported once the paint is done, so the frame the user sees is in the figure.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    const int libraries = shared_libraries();
                    [[maybe_unused]] const auto written =
                        write(report_fd_, &libraries, sizeof libraries);
                    _exit(0);
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<bool()> ready_;
    int report_fd_;
};

}  // namespace tavrelle
