#include "imaging/decode_queue.h"

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <stop_token>
#include <unordered_map>

#include "imaging/file_detail.h"

namespace tavrelle::imaging {

namespace {

struct Job {
    std::string key;
    DecodeRequest request;
    std::uint64_t generation;
    std::stop_token stop;
};

// A key asked for: in which generation (see Shared::asked) and in which round (begin_round).
struct Asked {
    std::uint64_t generation;
    std::uint64_t round;
};

// The file probed when it is not known yet, its detail centre when asked for, and its copy at the
// size the request works out from them. A throwing reader makes an unreadable result.
Decoded decode(const Job& job, ScaledImageCache& cache, std::stop_token stop) {
    Decoded unreadable;
    unreadable.key = job.key;
    unreadable.path = job.request.path;
    return guarded_decode(
        [&] {
            Decoded result = unreadable;
            const std::string& path = job.request.path;
            result.probe = job.request.probe ? *job.request.probe : probe_image(path);
            result.readable = result.probe.kind != ImageKind::unreadable;
            if (result.readable && job.request.detail)
                result.detail = file_detail_centre(path, result.probe.kind);
            if (result.readable && job.request.side) {
                if (const double side = job.request.side(result); side > 0) {
                    result.side = ScaledImageCache::bucket_side(side);
                    result.image = cache.image(path, result.probe.kind, result.probe.stamp, side,
                                               std::move(stop));
                    result.readable = !result.image.isNull();
                }
            }
            return result;
        },
        unreadable);
}

}  // namespace

// What the workers share with the queue; they hold it, so it outlives a queue that is gone.
struct DecodeQueue::Shared {
    DecodeService* service = nullptr;
    DecodePriority priority = DecodePriority::on_screen;

    std::mutex mutex;  // guards everything below
    std::condition_variable idle;
    std::deque<Job> queue;
    // The requests queued, running or answered and not yet delivered, with the generation they
    // were asked in: a cancel starts a new one, so that a decode stopped by it does not hide a new
    // request for the same key.
    std::unordered_map<std::string, Asked> asked;
    std::uint64_t generation = 0;
    std::uint64_t round = 0;
    std::stop_source stop;
    int workers = 0;  // started and not yet ended
    int running = 0;  // decoding
    bool paused = false;
    QObject* receiver = nullptr;  // null once the queue is gone
    bool arrival_posted = false;
    std::vector<Decoded> inbox;

    // With the mutex held.
    void start_workers(const std::shared_ptr<Shared>& self);
    static void work(const std::shared_ptr<Shared>& self, std::stop_token service_stop);
};

class DecodeQueue::Receiver : public QObject {
  public:
    Receiver(std::weak_ptr<Shared> shared, Arrived arrived)
        : shared_(std::move(shared)), arrived_(std::move(arrived)) {}

    void arrive() {
        std::vector<Decoded> results;
        if (const auto shared = shared_.lock()) {
            const std::lock_guard lock(shared->mutex);
            shared->arrival_posted = false;
            results.swap(shared->inbox);
            // Asked again from now on: an answer that is not the one wanted is asked anew.
            for (const Decoded& result : results) shared->asked.erase(result.key);
        }
        if (arrived_ && !results.empty()) arrived_(std::move(results));
    }

  private:
    std::weak_ptr<Shared> shared_;
    Arrived arrived_;
};

void DecodeQueue::Shared::start_workers(const std::shared_ptr<Shared>& self) {
    if (paused) return;
    while (workers < service->threads() && workers < static_cast<int>(queue.size()) + running) {
        ++workers;
        service->start(priority, [self](std::stop_token service_stop) {
            work(self, std::move(service_stop));
        });
    }
}

void DecodeQueue::Shared::work(const std::shared_ptr<Shared>& self, std::stop_token service_stop) {
    Shared& shared = *self;
    std::unique_lock lock(shared.mutex);
    for (;;) {
        if (shared.queue.empty() || shared.paused) break;
        const Job job = std::move(shared.queue.front());
        shared.queue.pop_front();
        ++shared.running;
        lock.unlock();
        // Stopped by the queue (a cancel, the queue gone) or by the service (the program ends).
        std::stop_source either;
        const std::stop_callback by_queue(job.stop, [&either] { either.request_stop(); });
        const std::stop_callback by_service(service_stop, [&either] { either.request_stop(); });
        std::optional<Decoded> result;
        if (!either.stop_requested())
            result = decode(job, *shared.service->cache(), either.get_token());
        lock.lock();
        --shared.running;
        // Posting under the mutex: the queue clears `receiver` under it before deleting it, and
        // deleting a QObject drops the calls posted to it. The key stays asked until the answer
        // is delivered, so that asking again meanwhile decodes nothing twice.
        const bool answered = result && !either.stop_requested() && shared.receiver;
        if (const auto found = shared.asked.find(job.key);
            !answered && found != shared.asked.end() && found->second.generation == job.generation)
            shared.asked.erase(found);
        if (answered) {
            shared.inbox.push_back(std::move(*result));
            if (!shared.arrival_posted) {
                shared.arrival_posted = true;
                auto* receiver = static_cast<Receiver*>(shared.receiver);
                QMetaObject::invokeMethod(
                    receiver, [receiver] { receiver->arrive(); }, Qt::QueuedConnection);
            }
        }
        shared.idle.notify_all();
    }
    --shared.workers;
    shared.idle.notify_all();
}

DecodeQueue::DecodeQueue(DecodeService& service, DecodePriority priority, Arrived arrived)
    : shared_(std::make_shared<Shared>()) {
    shared_->service = &service;
    shared_->priority = priority;
    receiver_ = new Receiver(shared_, std::move(arrived));
    shared_->receiver = receiver_;
}

DecodeQueue::~DecodeQueue() {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->receiver = nullptr;
        shared_->queue.clear();
        shared_->asked.clear();
        shared_->inbox.clear();
        shared_->stop.request_stop();
    }
    delete receiver_;
}

void DecodeQueue::request(std::string key, DecodeRequest request) {
    const std::lock_guard lock(shared_->mutex);
    if (!shared_->asked.try_emplace(key, Asked{shared_->generation, shared_->round}).second) return;
    shared_->queue.push_back(
        Job{std::move(key), std::move(request), shared_->generation, shared_->stop.get_token()});
    shared_->start_workers(shared_);
}

void DecodeQueue::drop_queued() {
    const std::lock_guard lock(shared_->mutex);
    for (const Job& job : shared_->queue) shared_->asked.erase(job.key);
    shared_->queue.clear();
    shared_->idle.notify_all();
}

void DecodeQueue::ask_round(std::vector<std::pair<std::string, DecodeRequest>> requests) {
    const std::lock_guard lock(shared_->mutex);
    const std::uint64_t round = ++shared_->round;
    for (auto& [key, request] : requests) {
        const auto [found, added] =
            shared_->asked.try_emplace(key, Asked{shared_->generation, round});
        if (!added) {
            found->second.round = round;
            continue;
        }
        shared_->queue.push_back(Job{std::move(key), std::move(request), shared_->generation,
                                     shared_->stop.get_token()});
    }
    std::erase_if(shared_->queue, [&](const Job& job) {
        const auto found = shared_->asked.find(job.key);
        if (found == shared_->asked.end() || found->second.round == round) return false;
        shared_->asked.erase(found);
        return true;
    });
    shared_->start_workers(shared_);
    shared_->idle.notify_all();
}

void DecodeQueue::cancel() {
    const std::lock_guard lock(shared_->mutex);
    shared_->queue.clear();
    shared_->asked.clear();
    shared_->inbox.clear();
    shared_->stop.request_stop();
    shared_->stop = std::stop_source{};
    ++shared_->generation;
    shared_->idle.notify_all();
}

void DecodeQueue::set_paused(bool paused) {
    const std::lock_guard lock(shared_->mutex);
    shared_->paused = paused;
    shared_->start_workers(shared_);
    shared_->idle.notify_all();
}

void DecodeQueue::wait_until_idle() {
    std::unique_lock lock(shared_->mutex);
    shared_->idle.wait(lock, [&] {
        return shared_->running == 0 && (shared_->queue.empty() || shared_->paused) &&
               (shared_->workers == 0 || shared_->paused || shared_->queue.empty());
    });
}

void DecodeQueue::deliver() {
    receiver_->arrive();
}

bool DecodeQueue::paused() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->paused;
}

bool DecodeQueue::idle() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->running == 0 && shared_->queue.empty();
}

int DecodeQueue::queued() const {
    const std::lock_guard lock(shared_->mutex);
    return static_cast<int>(shared_->queue.size());
}

}  // namespace tavrelle::imaging
