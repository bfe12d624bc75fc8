#pragma once

// When the photos were taken, read off the window thread for the preview's captions: a slow disk
// or share never holds up a redraw. The answers come back on the window thread, from its event
// loop, a batch at a time.

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/taken_time.h"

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
    struct Mail;
    std::function<void(Read)> arrived_;
    std::unique_ptr<QObject> receiver_;  // on the window thread: where the batches arrive
    std::shared_ptr<Mail> mail_;
};

}  // namespace tavrelle
