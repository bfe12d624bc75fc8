#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace tavrelle::host {

// Announces changes of the built-in document to whoever draws it. Each change bumps the revision
// and calls every observer once, synchronously, on the caller's thread; observers should only
// note the change (schedule a repaint) and must not call back into the model. While a
// ChangeBatch is alive the changes are collected and announced once at its end.
class ChangeHub {
  public:
    // Returns a handle for remove_observer.
    int add_observer(std::function<void()> observer);
    void remove_observer(int handle);

    std::uint64_t revision() const { return revision_; }
    void changed();

  private:
    friend class ChangeBatch;
    void announce();

    std::vector<std::pair<int, std::function<void()>>> observers_;
    int next_handle_ = 1;
    std::uint64_t revision_ = 0;
    int batch_depth_ = 0;
    bool pending_ = false;
};

// Collects the changes made during its life into one announcement (one DoScript, for instance).
class ChangeBatch {
  public:
    explicit ChangeBatch(ChangeHub* hub) : hub_(hub) {
        if (hub_) ++hub_->batch_depth_;
    }
    ~ChangeBatch();
    ChangeBatch(const ChangeBatch&) = delete;
    ChangeBatch& operator=(const ChangeBatch&) = delete;

  private:
    ChangeHub* hub_;
};

}  // namespace tavrelle::host
