#pragma once

// The one busy state of the program's windows (the main window and the built-in document's):
// held by an action for the length of its work (a host session, a read, an export), and asked by
// every action before it starts. A close that comes meanwhile asks the work to stop, or waits
// for its question to be answered, and is made again once the work has ended.

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace tavrelle::wait {

enum class Work { none, session, reading, export_pdf };

class WindowWork {
  public:
    WindowWork();
    ~WindowWork();
    WindowWork(const WindowWork&) = delete;
    WindowWork& operator=(const WindowWork&) = delete;

    // Held for the length of one action's work; lets go on every way out.
    class Hold {
      public:
        Hold(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        Hold& operator=(Hold&&) = delete;
        ~Hold();

      private:
        friend class WindowWork;
        explicit Hold(WindowWork* work) : work_(work) {}
        WindowWork* work_;
    };

    bool busy() const { return held_ != Work::none; }
    Work held() const { return held_; }
    // The windows busy with kind until the hold goes; must not be busy.
    [[nodiscard]] Hold hold(Work kind);

    // Asks the work held now to stop: the wait under way ends as if its box was cancelled, and
    // so does every wait that starts before the hold goes.
    void stop();
    bool stop_asked() const { return stop_asked_; }

    // While a question about the work is open (a close's), a wait does not end and its box does
    // not show, so that nothing comes up over the question or after it unasked.
    bool asking() const { return asking_; }
    void set_asking(bool asking) { asking_ = asking; }

    // Runs then from the event loop once the work held now has let go (soon when none is).
    void after(std::function<void()> then);

    // For the wait under way: how stop reaches it (empty when none runs).
    void set_wait_stop(std::function<void()> stop) { wait_stop_ = std::move(stop); }

  private:
    void let_go();

    Work held_ = Work::none;
    bool stop_asked_ = false;
    bool asking_ = false;
    std::function<void()> wait_stop_;
    std::vector<std::function<void()>> after_;
    std::unique_ptr<QObject> receiver_;  // the context of what runs after
};

}  // namespace tavrelle::wait
