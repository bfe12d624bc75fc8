// The host contract (tests/support/host_contract.h) for the built-in document, the host of the
// program where there is no COM.

#include <gtest/gtest.h>

#include "automation/builtin/builtin_application.h"
#include "automation/builtin/builtin_text_frame.h"
#include "host_contract.h"

namespace tavrelle::host {
namespace {

class BuiltinBackend {
  public:
    // Not owning: the application lives as long as the test.
    std::shared_ptr<Application> application() {
        return std::shared_ptr<Application>(std::shared_ptr<void>(), &application_);
    }

    std::vector<Bounds> frames_mm() {
        std::vector<Bounds> frames;
        for (const auto& page : application_.document()->pages()) {
            for (const auto& frame : page->frames()) {
                const RectMm& mm = frame->bounds_mm();
                frames.push_back({mm.top, mm.left, mm.bottom, mm.right});
            }
        }
        return frames;
    }

    std::vector<ContractTextFrame> text_frames() {
        std::vector<ContractTextFrame> frames;
        for (const auto& page : application_.document()->pages()) {
            for (const auto& frame : page->text_frames()) {
                const RectMm& mm = frame->bounds_mm();
                frames.push_back({{mm.top, mm.left, mm.bottom, mm.right}, frame->contents()});
            }
        }
        return frames;
    }

  private:
    BuiltinApplication application_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Builtin, HostContract, ::testing::Types<BuiltinBackend>);

}  // namespace
}  // namespace tavrelle::host
