// The host contract (tests/support/host_contract.h) for the test fake, which stands in for the host
// in every test of the connector and the window.

#include <gtest/gtest.h>

#include <limits>

#include "fake_host.h"
#include "host_contract.h"

namespace tavrelle::host {
namespace {

class FakeBackend {
  public:
    // Not owning: the fake lives as long as the test.
    std::shared_ptr<Application> application() {
        return std::shared_ptr<Application>(std::shared_ptr<void>(), &host_);
    }

    std::vector<Bounds> frames_mm() {
        const double none = std::numeric_limits<double>::quiet_NaN();
        std::vector<Bounds> frames;
        for (const RectangleRecord& record : host_.rectangles()) {
            if (record.removed) continue;
            frames.push_back(record.bounds_mm.value_or(Bounds{none, none, none, none}));
        }
        return frames;
    }

    std::vector<ContractTextFrame> text_frames() {
        const double none = std::numeric_limits<double>::quiet_NaN();
        std::vector<ContractTextFrame> frames;
        for (const TextFrameRecord& record : host_.text_frames()) {
            frames.push_back({record.bounds_mm.value_or(Bounds{none, none, none, none}),
                              record.contents.value_or(""), record.point_size.value_or(none)});
        }
        return frames;
    }

  private:
    FakeHost host_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Fake, HostContract, ::testing::Types<FakeBackend>);

}  // namespace
}  // namespace tavrelle::host
