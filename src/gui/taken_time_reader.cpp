#include "gui/taken_time_reader.h"

#include <mutex>
#include <stop_token>

#include "imaging/decode_service.h"
#include "imaging/taken_time.h"

namespace tavrelle {

// What a worker and the reader share: where a batch goes, null once the reader has gone.
struct TakenTimeReader::Mail {
    std::mutex mutex;
    QObject* receiver = nullptr;
};

TakenTimeReader::TakenTimeReader(std::function<void(Read)> arrived)
    : arrived_(std::move(arrived)),
      receiver_(std::make_unique<QObject>()),
      mail_(std::make_shared<Mail>()) {
    mail_->receiver = receiver_.get();
}

TakenTimeReader::~TakenTimeReader() {
    {
        const std::lock_guard lock(mail_->mutex);
        mail_->receiver = nullptr;
    }
    // Batches already posted go with their receiver, unanswered.
    receiver_.reset();
}

void TakenTimeReader::read(std::vector<std::string> paths) {
    if (paths.empty()) return;
    imaging::decode_service().start(
        imaging::DecodePriority::on_screen,
        [this, mail = mail_, paths = std::move(paths)](std::stop_token stop) {
            Read read;
            read.reserve(paths.size());
            for (const std::string& path : paths) {
                if (stop.stop_requested()) return;
                read.emplace_back(
                    path, imaging::guarded_decode([&] { return imaging::read_taken_time(path); },
                                                  std::optional<TakenTime>()));
            }
            const std::lock_guard lock(mail->mutex);
            if (mail->receiver == nullptr) return;
            // Runs only while the receiver lives, and with it this reader.
            QMetaObject::invokeMethod(
                mail->receiver,
                [this, read = std::move(read)]() mutable { arrived_(std::move(read)); },
                Qt::QueuedConnection);
        });
}

}  // namespace tavrelle
