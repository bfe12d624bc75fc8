// The host contract (tests/support/host_contract.h) for the COM backend: the backend's application
// object reaches the test server over COM, which answers for a FakeHost of its own.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/com/com_application.h"
#include "host_contract.h"
#include "test_server_win.h"
#include "test_world_win.h"

namespace tavrelle::host {
namespace {

class ComBackend {
  public:
    ComBackend() {
        entered_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        test_world::start_server(test_world::World{});
        application_ = make_com_application();
        if (!application_) ADD_FAILURE() << "the test server is not reachable";
    }
    ~ComBackend() {
        application_.reset();
        // Every object the backend was handed has been released again, on every path.
        EXPECT_EQ(tavrelle_server_live_objects(), 0);
        if (entered_) CoUninitialize();
    }
    ComBackend(const ComBackend&) = delete;
    ComBackend& operator=(const ComBackend&) = delete;

    std::shared_ptr<Application> application() { return application_; }

    std::vector<Bounds> frames_mm() {
        const int count = tavrelle_server_frames_mm(nullptr, 0);
        std::vector<double> numbers(4 * static_cast<std::size_t>(count));
        tavrelle_server_frames_mm(numbers.data(), count);
        std::vector<Bounds> frames;
        for (std::size_t i = 0; i < numbers.size(); i += 4) {
            frames.push_back({numbers[i], numbers[i + 1], numbers[i + 2], numbers[i + 3]});
        }
        return frames;
    }

    // The contents as they arrived over COM, in UTF-16, brought back to UTF-8 here.
    std::vector<ContractTextFrame> text_frames() {
        const int count = tavrelle_server_text_frames_mm(nullptr, 0);
        std::vector<double> numbers(4 * static_cast<std::size_t>(count));
        tavrelle_server_text_frames_mm(numbers.data(), count);
        std::vector<ContractTextFrame> frames;
        for (int t = 0; t < count; ++t) {
            const std::size_t i = 4 * static_cast<std::size_t>(t);
            std::wstring contents;
            const int length = tavrelle_server_text_contents(t + 1, nullptr, 0);
            if (length > 0) {
                std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1);
                tavrelle_server_text_contents(t + 1, buffer.data(), length + 1);
                contents.assign(buffer.data(), static_cast<std::size_t>(length));
            }
            frames.push_back({{numbers[i], numbers[i + 1], numbers[i + 2], numbers[i + 3]},
                              wide_to_utf8(contents),
                              tavrelle_server_text_point_size(t + 1)});
        }
        return frames;
    }

  private:
    bool entered_ = false;
    std::shared_ptr<Application> application_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Com, HostContract, ::testing::Types<ComBackend>);

}  // namespace
}  // namespace tavrelle::host
