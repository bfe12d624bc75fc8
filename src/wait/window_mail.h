#pragma once

// How work off the window thread hands its results to the window thread: what it posts runs
// there, in the order posted, from the event loop; nothing runs once the mail is closed (its
// owner going), so what is posted may refer to what lives as long as the mail.

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

namespace tavrelle::wait {

class WindowMail {
  public:
    // Made on the window thread.
    WindowMail();
    // Closes the mail.
    ~WindowMail();
    WindowMail(const WindowMail&) = delete;
    WindowMail& operator=(const WindowMail&) = delete;

    // What a thread posts through: it may outlive the mail.
    class Slot {
      public:
        // From any thread: on_window runs on the window thread soon, unless the mail is closed
        // before it does.
        void post(std::function<void()> on_window);

      private:
        friend class WindowMail;
        std::mutex mutex_;
        QObject* receiver_ = nullptr;
    };

    std::shared_ptr<Slot> slot() const { return slot_; }
    // No more posts run, those waiting included. Window thread.
    void close();

  private:
    std::shared_ptr<Slot> slot_;
    std::unique_ptr<QObject> receiver_;
};

}  // namespace tavrelle::wait
