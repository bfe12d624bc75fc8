#pragma once

// When the photos were taken, read off the window thread for the preview's captions: a slow disk
// or share never holds up a redraw. The answers come back on the window thread, from its event
// loop, a batch at a time.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/taken_time.h"
#include "wait/window_mail.h"

namespace tavrelle {

class TakenTimeReader {
  public:
    using Read = std::vector<std::pair<std::string, std::optional<TakenTime>>>;
    // arrived gets each batch's times (none where a file has none, or cannot be read).
    explicit TakenTimeReader(std::function<void(Read)> arrived);
    // Answers no more; a batch under way stops at its next file.
    ~TakenTimeReader();
    TakenTimeReader(const TakenTimeReader&) = delete;
    TakenTimeReader& operator=(const TakenTimeReader&) = delete;

    // Reads the times of paths on a worker of the decode service.
    void read(std::vector<std::string> paths);

  private:
    std::function<void(Read)> arrived_;
    wait::WindowMail mail_;  // where the batches arrive
};

}  // namespace tavrelle
