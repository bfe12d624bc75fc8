#include "gui/taken_time_reader.h"

#include <stop_token>

#include "imaging/decode_service.h"
#include "imaging/taken_time.h"

namespace tavrelle {

TakenTimeReader::TakenTimeReader(std::function<void(Read)> arrived)
    : arrived_(std::move(arrived)) {}

// Batches already posted go with the mail, unanswered.
TakenTimeReader::~TakenTimeReader() = default;

void TakenTimeReader::read(std::vector<std::string> paths) {
    if (paths.empty()) return;
    imaging::decode_service().start(
        imaging::DecodePriority::on_screen,
        [this, slot = mail_.slot(), paths = std::move(paths)](std::stop_token stop) {
            Read read;
            read.reserve(paths.size());
            for (const std::string& path : paths) {
                if (stop.stop_requested()) return;
                read.emplace_back(
                    path, imaging::guarded_decode([&] { return imaging::read_taken_time(path); },
                                                  std::optional<TakenTime>()));
            }
            // Runs only while the mail is open, and with it this reader.
            slot->post([this, read = std::move(read)]() mutable { arrived_(std::move(read)); });
        });
}

}  // namespace tavrelle
