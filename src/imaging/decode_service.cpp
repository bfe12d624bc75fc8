#include "imaging/decode_service.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <utility>

namespace tavrelle::imaging {

DecodeService::DecodeService(int threads, std::size_t cache_budget_bytes)
    : cache_(std::make_shared<ScaledImageCache>(cache_budget_bytes)) {
    pool_.setMaxThreadCount(std::max(1, threads > 0 ? threads : QThread::idealThreadCount()));
    // The window's thread is never one of them; decoding yields to it.
    pool_.setThreadPriority(QThread::LowPriority);
}

DecodeService::~DecodeService() {
    shut_down();
}

void DecodeService::shut_down() {
    stop_.request_stop();
    pool_.clear();
    pool_.waitForDone();
}

int DecodeService::threads() const {
    return pool_.maxThreadCount();
}

void DecodeService::start(DecodePriority priority, std::function<void(std::stop_token)> work) {
    pool_.start(
        [work = std::move(work), stop = stop_.get_token()] {
            try {
                work(stop);
            } catch (...) {
            }
        },
        static_cast<int>(priority));
}

void DecodeService::wait_until_done() {
    pool_.waitForDone();
}

DecodeService& decode_service() {
    static DecodeService service;
    // Before Qt's own globals go (the image readers' plug-ins among them), which a decode uses.
    [[maybe_unused]] static const bool shut_down_with_qt = [] {
        if (QCoreApplication::instance()) qAddPostRoutine([] { decode_service().shut_down(); });
        return true;
    }();
    return service;
}

}  // namespace tavrelle::imaging
