/*
 * Runs picture decodes on the global thread pool through a shared image cache and tells the owner
 * when something has arrived. A request queues a job and starts workers as needed; a worker takes
 * jobs until the queue is empty or paused, then ends. The queue, the counters and the table of
 * open requests sit in one block under one mutex, which the workers keep alive, so the loader can
 * go while a decode still runs. The notice carries no picture; several finished decodes may share
 * one.
 */
#include "automation/builtin/picture_loader.h"

#include <QObject>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <stop_token>
#include <unordered_map>
#include <utility>

namespace tavrelle::host {

namespace {

struct Job {
    std::string key;
    std::string path;
    imaging::ImageKind kind;
    imaging::FileStamp stamp;
    double needed_side;
    std::uint64_t generation;
    std::stop_token stop;
};

std::string key_of(const std::string& path, imaging::ImageKind kind, imaging::FileStamp stamp,
                   double needed_side) {
    // The side goes in by its cache bucket, not as asked, so sizes that share a bucket count as
    // one request. The file stamp makes a changed file a new one.
    std::string key = path;
    for (const qint64 field : {qint64{static_cast<int>(kind)},
                               qint64{imaging::ScaledImageCache::bucket_side(needed_side)},
                               stamp.size, stamp.modified}) {
        key += '\n';
        key += std::to_string(field);
    }
    return key;
}

}  // namespace

// What the workers share with the loader; they hold it, so it outlives a loader that is gone.
struct PictureLoader::Shared {
    // Set with max_workers before the first worker starts and not changed after, so workers may
    // use it without the mutex.
    std::shared_ptr<imaging::ScaledImageCache> cache;
    int max_workers = 1;

    std::mutex mutex;  // guards everything below
    std::condition_variable idle;
    std::deque<Job> queue;
    // The requests queued or running, with the generation they were asked in: a cancel starts a
    // new one, so that a decode stopped by it does not hide a new request for the same copy.
    std::unordered_map<std::string, std::uint64_t> asked;
    std::uint64_t generation = 0;
    std::stop_source stop;
    int workers = 0;  // started and not yet ended
    int running = 0;  // decoding
    bool paused = false;
    QObject* receiver = nullptr;  // null once the loader is gone
    bool arrival_posted = false;

    // With the mutex held.
    void start_workers(const std::shared_ptr<Shared>& self);
    static void work(const std::shared_ptr<Shared>& self);
};

class PictureLoader::Receiver : public QObject {
  public:
    Receiver(std::weak_ptr<Shared> shared, std::function<void()> arrived)
        : shared_(std::move(shared)), arrived_(std::move(arrived)) {}

    void arrive() {
        if (const auto shared = shared_.lock()) {
            const std::lock_guard lock(shared->mutex);
            // Cleared before the callback runs, so a decode that finishes during it posts another
            // notice instead of being missed. The lock is released by then, and the callback may
            // call the loader.
            shared->arrival_posted = false;
        }
        if (arrived_) arrived_();
    }

  private:
    std::weak_ptr<Shared> shared_;
    std::function<void()> arrived_;
};

void PictureLoader::Shared::start_workers(const std::shared_ptr<Shared>& self) {
    if (paused) return;
    // Workers started but not yet holding a job count too, so they are not started twice: with 3
    // queued, 1 running, 1 worker and a limit of 8, three more start.
    while (workers < max_workers && workers < static_cast<int>(queue.size()) + running) {
        ++workers;
        QThreadPool::globalInstance()->start(QRunnable::create([self] { work(self); }));
    }
}

void PictureLoader::Shared::work(const std::shared_ptr<Shared>& self) {
    Shared& shared = *self;
    std::unique_lock lock(shared.mutex);
    for (;;) {
        if (shared.queue.empty() || shared.paused) break;
        const Job job = std::move(shared.queue.front());
        shared.queue.pop_front();
        ++shared.running;
        // The decode runs unlocked, so requests, cancels and other workers go on meanwhile.
        lock.unlock();
        if (!job.stop.stop_requested())
            shared.cache->image(job.path, job.kind, job.stamp, job.needed_side, job.stop);
        lock.lock();
        --shared.running;
        // After a cancel in generation 0 and a new request in generation 1, the old decode finds 1
        // here and leaves the new entry alone.
        if (const auto found = shared.asked.find(job.key);
            found != shared.asked.end() && found->second == job.generation)
            shared.asked.erase(found);
        // Posting under the mutex: the loader clears `receiver` under it before deleting it, and
        // deleting a QObject drops the calls posted to it.
        if (!job.stop.stop_requested() && shared.receiver && !shared.arrival_posted) {
            shared.arrival_posted = true;
            auto* receiver = static_cast<Receiver*>(shared.receiver);
            // Queued, so the callback runs in the thread the receiver was made in, not on the
            // worker.
            QMetaObject::invokeMethod(
                receiver, [receiver] { receiver->arrive(); }, Qt::QueuedConnection);
        }
        shared.idle.notify_all();
    }
    // Done under the same lock that saw the queue empty or paused; otherwise a request in between
    // could count on a worker that is about to end.
    --shared.workers;
    shared.idle.notify_all();
}

PictureLoader::PictureLoader(std::shared_ptr<imaging::ScaledImageCache> cache,
                             std::function<void()> arrived, int max_threads)
    : shared_(std::make_shared<Shared>()) {
    shared_->cache = std::move(cache);
    shared_->max_workers = std::max(1, max_threads > 0 ? max_threads : QThread::idealThreadCount());
    receiver_ = new Receiver(shared_, std::move(arrived));
    shared_->receiver = receiver_;
}

// Does not wait for running decodes: they are asked to stop and find no receiver when they finish.
PictureLoader::~PictureLoader() {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->receiver = nullptr;
        shared_->queue.clear();
        shared_->asked.clear();
        shared_->stop.request_stop();
    }
    delete receiver_;
}

void PictureLoader::request(const std::string& path, imaging::ImageKind kind,
                            imaging::FileStamp stamp, double needed_side) {
    std::string key = key_of(path, kind, stamp, needed_side);
    const std::lock_guard lock(shared_->mutex);
    // A key that is already queued or running is ignored; once its job has finished, the same copy
    // can be asked for again.
    if (!shared_->asked.try_emplace(key, shared_->generation).second) return;
    shared_->queue.push_back(Job{std::move(key), path, kind, stamp, needed_side,
                                 shared_->generation, shared_->stop.get_token()});
    shared_->start_workers(shared_);
}

void PictureLoader::drop_queued() {
    const std::lock_guard lock(shared_->mutex);
    // Only queued keys are forgotten. Running decodes keep theirs, carry on and still report.
    for (const Job& job : shared_->queue) shared_->asked.erase(job.key);
    shared_->queue.clear();
    shared_->idle.notify_all();
}

void PictureLoader::cancel() {
    const std::lock_guard lock(shared_->mutex);
    shared_->queue.clear();
    shared_->asked.clear();
    shared_->stop.request_stop();
    // A stop request cannot be taken back, so later jobs need a fresh source; the old jobs hold
    // tokens of the old one.
    shared_->stop = std::stop_source{};
    ++shared_->generation;
    shared_->idle.notify_all();
}

void PictureLoader::set_paused(bool paused) {
    const std::lock_guard lock(shared_->mutex);
    shared_->paused = paused;
    // Does nothing while paused. On resuming it replaces the workers that ended during the pause.
    shared_->start_workers(shared_);
    shared_->idle.notify_all();
}

void PictureLoader::wait_until_idle() {
    std::unique_lock lock(shared_->mutex);
    shared_->idle.wait(lock, [&] {
        // While paused, queued jobs do not hold up the wait, since no worker would take them;
        // idle() still counts them.
        return shared_->running == 0 && (shared_->queue.empty() || shared_->paused) &&
               (shared_->workers == 0 || shared_->paused || shared_->queue.empty());
    });
}

bool PictureLoader::idle() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->running == 0 && shared_->queue.empty();
}

int PictureLoader::queued() const {
    const std::lock_guard lock(shared_->mutex);
    return static_cast<int>(shared_->queue.size());
}

}  // namespace tavrelle::host
