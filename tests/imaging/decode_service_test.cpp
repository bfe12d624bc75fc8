// The decode service: what is on screen starts first, one decode per key, answers on the asking
// thread from its event loop, a throwing decode answered as unreadable, and a queue that goes
// while its decode runs neither waits for it nor hears from it again.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "imaging/decode_queue.h"
#include "imaging/decode_service.h"
#include "test_images.h"

namespace tavrelle::imaging {
namespace {

using namespace std::chrono_literals;

// Work that waits until opened (a decode that takes its time).
class Gate {
  public:
    void open() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [&] { return open_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

class DecodeServiceTest : public ::testing::Test, protected test::FileFolder {
  protected:
    // Runs the event loop until `done` or a second has passed.
    template <class Done>
    static bool spin_until(Done done) {
        const auto end = std::chrono::steady_clock::now() + 1s;
        while (!done() && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(1ms);
        }
        return done();
    }
    // A request for a copy of `path` with at most `side` pixels.
    static DecodeRequest copy_of(const std::string& path, double side = 64) {
        DecodeRequest request;
        request.path = path;
        request.side = [side](const Decoded&) { return side; };
        return request;
    }
};

TEST_F(DecodeServiceTest, WhatIsOnScreenStartsBeforeTheExportsWork) {
    DecodeService service(1);
    Gate gate;
    std::mutex mutex;
    std::vector<std::string> order;
    const auto note = [&](const char* what) {
        return [&, what](std::stop_token) {
            const std::lock_guard lock(mutex);
            order.emplace_back(what);
        };
    };
    service.start(DecodePriority::on_screen, [&](std::stop_token) { gate.wait(); });
    service.start(DecodePriority::export_pictures, note("export"));
    service.start(DecodePriority::on_screen, note("screen"));
    gate.open();
    service.wait_until_done();
    EXPECT_EQ(order, (std::vector<std::string>{"screen", "export"}));
}

TEST_F(DecodeServiceTest, OneDecodePerKeyAnsweredOnTheAskingThread) {
    DecodeService service(2);
    const std::string path = write(QStringLiteral("a.png"), test::grey_image({400, 200}));
    std::vector<Decoded> answers;
    std::atomic<int> decodes = 0;
    QThread* answered_on = nullptr;
    DecodeQueue queue(service, DecodePriority::on_screen, [&](std::vector<Decoded> results) {
        answered_on = QThread::currentThread();
        for (Decoded& result : results) answers.push_back(std::move(result));
    });
    DecodeRequest request = copy_of(path);
    request.side = [&](const Decoded&) {
        ++decodes;
        return 64.0;
    };
    queue.request("a", request);
    queue.request("a", request);  // the same key: asked once
    queue.wait_until_idle();
    queue.request("a", request);   // answered, not yet delivered: still asked once
    EXPECT_TRUE(answers.empty());  // nothing arrives outside the event loop
    ASSERT_TRUE(spin_until([&] { return !answers.empty(); }));
    EXPECT_EQ(answered_on, QThread::currentThread());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(decodes, 1);
    const Decoded& answer = answers.front();
    EXPECT_TRUE(answer.readable);
    EXPECT_EQ(answer.key, "a");
    EXPECT_EQ(answer.probe.kind, ImageKind::raster);
    EXPECT_EQ(answer.image.size(), QSize(64, 32));
    EXPECT_EQ(answer.side, 64);
    // The copy is the service's: the next window finds it without decoding.
    EXPECT_TRUE(service.cache()->find(path, ImageKind::raster, answer.probe.stamp, 64));
}

TEST_F(DecodeServiceTest, AThrowingDecodeIsAnUnreadablePicture) {
    DecodeService service(1);
    const std::string picture = write(QStringLiteral("a.png"), test::grey_image({40, 20}));
    std::vector<Decoded> answers;
    DecodeQueue queue(service, DecodePriority::on_screen, [&](std::vector<Decoded> results) {
        for (Decoded& result : results) answers.push_back(std::move(result));
    });
    DecodeRequest throwing = copy_of(picture);
    throwing.side = [](const Decoded&) -> double { throw std::runtime_error("a reader fails"); };
    queue.request("throws", throwing);
    queue.request("missing", copy_of(dir_.filePath(QStringLiteral("gone.png")).toStdString()));
    queue.request("fine", copy_of(picture));
    queue.wait_until_idle();
    queue.deliver();
    ASSERT_EQ(answers.size(), 3u);
    for (const Decoded& answer : answers) {
        SCOPED_TRACE(answer.key);
        EXPECT_EQ(answer.readable, answer.key == "fine");
        EXPECT_EQ(answer.image.isNull(), answer.key != "fine");
    }
}

TEST_F(DecodeServiceTest, AQueueThatGoesNeitherWaitsForItsDecodeNorHearsFromIt) {
    DecodeService service(1);
    const std::string picture = write(QStringLiteral("a.png"), test::grey_image({40, 20}));
    Gate gate;
    int answers = 0;
    {
        DecodeQueue queue(service, DecodePriority::on_screen,
                          [&](std::vector<Decoded>) { ++answers; });
        DecodeRequest slow = copy_of(picture);
        slow.side = [&](const Decoded&) {
            gate.wait();
            return 64.0;
        };
        queue.request("slow", slow);
        queue.request("queued", copy_of(picture));
        for (int turn = 0; turn < 1000 && queue.queued() == 2; ++turn)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(queue.queued(), 1);  // the slow one runs
    }                                  // returns while the decode still runs
    gate.open();
    service.wait_until_done();
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 0);
}

}  // namespace
}  // namespace tavrelle::imaging
