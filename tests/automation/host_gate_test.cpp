// The gate that a session's host calls pass, and the host thread that runs them.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

#include "automation/host_gate.h"
#include "automation/host_thread.h"
#include "automation/indesign_connector.h"
#include "fake_host.h"
#include "host_contract.h"

namespace tavrelle::host {
namespace {

// The contract holds for a host behind the gate as for the host itself: every member reaches it,
// and the objects it handed out come back to it as its own.
class GatedBackend {
  public:
    std::shared_ptr<Application> application() { return gated_; }
    std::vector<Bounds> frames_mm() {
        const double none = std::numeric_limits<double>::quiet_NaN();
        std::vector<Bounds> frames;
        for (const RectangleRecord& record : host_->rectangles()) {
            if (record.removed) continue;
            frames.push_back(record.bounds_mm.value_or(Bounds{none, none, none, none}));
        }
        return frames;
    }
    std::vector<ContractTextFrame> text_frames() {
        const double none = std::numeric_limits<double>::quiet_NaN();
        std::vector<ContractTextFrame> frames;
        for (const TextFrameRecord& record : host_->text_frames()) {
            frames.push_back({record.bounds_mm.value_or(Bounds{none, none, none, none}),
                              record.contents.value_or(""), record.point_size.value_or(none)});
        }
        return frames;
    }

  private:
    std::shared_ptr<FakeHost> host_ = std::make_shared<FakeHost>();
    std::shared_ptr<Application> gated_ = gated(host_, std::make_shared<Gate>());
};

INSTANTIATE_TYPED_TEST_SUITE_P(Gated, HostContract, ::testing::Types<GatedBackend>);

TEST(HostGate, AStopRefusesTheNextCallButLetsTheViewSettingsBePutBack) {
    auto host = std::make_shared<FakeHost>();
    auto gate = std::make_shared<Gate>();
    const ViewState before = host->view();
    PlacementOptions options;
    // Stopped while the third picture is placed: what follows is the put-back alone.
    std::vector<bool> retries_end;  // of each call from the stop on
    host->set_call_hook([&](const std::string& line) {
        if (line.starts_with("Rectangle[3].Place(")) gate->request_stop();
        if (gate->stop_requested()) retries_end.push_back(gate->stop_ends_retries());
    });
    const std::vector<std::string> images = {"/a.jpg", "/b.jpg", "/c.jpg", "/d.jpg"};
    const std::vector<RectDefinition> slots = {{10, 10, 50, 50, 0, 0}, {70, 10, 50, 50, 0, 1}};
    EXPECT_THROW(place_images_on_grid(gated(host, gate).get(), images, slots, "fill"), Stopped);
    const std::vector<std::string>& trace = host->trace();
    ASSERT_GE(trace.size(), 4u);
    EXPECT_TRUE(trace[trace.size() - 4].starts_with("Rectangle[3].Place("));
    EXPECT_EQ(trace[trace.size() - 1],
              "ViewPreferences.RulerOrigin=" + FakeHost::format_value(before.ruler_origin));
    EXPECT_EQ(FakeHost::format_value(host->view().horizontal_units),
              FakeHost::format_value(before.horizontal_units));
    EXPECT_EQ(host->rectangles().size(), 3u);
    // A busy host's retries end with the stop for the call under way, but go on for the
    // put-backs, which a busy host would otherwise never get.
    EXPECT_EQ(retries_end, (std::vector<bool>{true, false, false, false}));
    EXPECT_TRUE(gate->stop_ends_retries());
}

TEST(HostGate, RefusalsCountFromTheFirstUntilTheNextAnswer) {
    auto host = std::make_shared<FakeHost>();
    auto gate = std::make_shared<Gate>();
    EXPECT_EQ(gate->refusing_for(), Gate::Clock::duration::zero());
    gate->refused();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate->refused();  // a later refusal does not start the clock again
    EXPECT_GE(gate->refusing_for(), std::chrono::milliseconds(20));
    gated(host, gate)->document_count();
    EXPECT_EQ(gate->refusing_for(), Gate::Clock::duration::zero());
}

TEST(HostThread, RunsJobsInOrderOnItsOwnThreadWithTheirGate) {
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::vector<Gate*> gates;
    auto gate = std::make_shared<Gate>();
    bool set_up = false, torn_down = false;
    {
        HostThread thread([&] {
            set_up = true;
            return [&] { torn_down = true; };
        });
        for (int i = 0; i < 3; ++i) {
            thread.post(
                [&, i] {
                    order.push_back(i);
                    threads.push_back(std::this_thread::get_id());
                    gates.push_back(current_gate());
                    if (i == 1) throw HostError("a job's error goes no further");
                },
                i == 2 ? gate : nullptr);
        }
    }
    EXPECT_TRUE(set_up);
    EXPECT_TRUE(torn_down);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_NE(threads.front(), std::this_thread::get_id());
    EXPECT_EQ(gates, (std::vector<Gate*>{nullptr, nullptr, gate.get()}));
    EXPECT_EQ(current_gate(), nullptr);
}

TEST(HostThread, WaitsForIdleOnlyAsLongAsItIsTold) {
    HostThread thread;
    EXPECT_TRUE(thread.wait_idle(std::chrono::milliseconds(0)));
    std::atomic<bool> answered{false};
    thread.post([&] {
        while (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    thread.post([] {});
    // A host call not yet answered: the wait gives up.
    EXPECT_FALSE(thread.wait_idle(std::chrono::milliseconds(20)));
    answered = true;
    EXPECT_TRUE(thread.wait_idle(std::chrono::seconds(10)));
}

}  // namespace
}  // namespace tavrelle::host
