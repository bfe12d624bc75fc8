#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "automation/indesign_connector.h"
#include "host_checks.h"

namespace tavrelle::host {
namespace {

// A run of two pages: three images in two slots, the window showing page 1.
FakeHostSetup two_page_setup() {
    FakeHostSetup setup;
    setup.pages_mm = {{0, 0, 279.4, 215.9}};
    return setup;
}

const std::vector<std::string> IMAGES = {"/photos/a.jpg", "/photos/b.jpg", "/photos/c.jpg"};
const std::vector<RectDefinition> SLOTS = {{15, 15, 50, 40, 0, 0}, {75, 15, 50, 40, 0, 1}};

// The text of the error that came out of the run, or nullopt when it ended normally. Only the
// host's own error type may come out of a failing host call.
std::optional<std::string> run(FakeHost& host) {
    return host_error_of([&] { place_images_on_grid(&host, IMAGES, SLOTS, "fill"); });
}

// Whether some line of trace before position `end` starts with `start`.
bool done_before(const std::vector<std::string>& trace, std::size_t end, const std::string& start) {
    return std::any_of(trace.begin(), trace.begin() + static_cast<std::ptrdiff_t>(end),
                       [&](const std::string& line) { return line.rfind(start, 0) == 0; });
}

// Every frame is as far as the calls before `end` of the clean run took it, and no further.
void expect_frames_as_far_as(const FakeHost& host, const std::vector<std::string>& clean,
                             std::size_t end) {
    const auto adds = std::count_if(
        clean.begin(), clean.begin() + static_cast<std::ptrdiff_t>(end),
        [](const std::string& line) { return line.find(".Rectangles.Add") != std::string::npos; });
    ASSERT_EQ(static_cast<long>(host.rectangles().size()), adds);
    for (const RectangleRecord& frame : host.rectangles()) {
        const std::string name = "Rectangle[" + std::to_string(frame.number) + "]";
        SCOPED_TRACE(name);
        EXPECT_EQ(frame.bounds.has_value(), done_before(clean, end, name + ".GeometricBounds="));
        EXPECT_EQ(frame.placed.has_value(), done_before(clean, end, name + ".Place("));
        const bool fitted =
            std::any_of(clean.begin(), clean.begin() + static_cast<std::ptrdiff_t>(end),
                        [&](const std::string& line) {
                            return line.find("[" + name + "])") != std::string::npos;
                        });
        EXPECT_EQ(frame.scripts.size(), fitted ? 1u : 0u);
    }
    const auto pages_added = std::count(
        clean.begin(), clean.begin() + static_cast<std::ptrdiff_t>(end), std::string("Pages.Add"));
    EXPECT_EQ(host.page_count(), 1 + pages_added);
}

class PlacementFaultSweep : public ::testing::Test {
  protected:
    void SetUp() override {
        FakeHost clean(two_page_setup());
        ASSERT_FALSE(run(clean));
        clean_trace = clean.trace();
        initial = clean.view();
        put_backs = put_lines(initial);
        first_put_back = clean_trace.size() - 3;
        ASSERT_EQ(lines_from(clean_trace, first_put_back), put_backs);
        ASSERT_EQ(std::count(clean_trace.begin(), clean_trace.end(), "Pages.Add"), 1);
    }

    // The view when the put-back number `failed` (0, 1 or 2) fails after a failure of the call at
    // position `end`: the settings switched before that call and not put back before the failing
    // put-back stay switched.
    ViewState view_after_failed_put_back(std::size_t failed, std::size_t end) const {
        const ViewState switched = switched_view();
        ViewState view = initial;
        if (FIRST_SWITCH < end && failed < 1) view.horizontal_units = switched.horizontal_units;
        if (FIRST_SWITCH + 1 < end && failed < 2) view.vertical_units = switched.vertical_units;
        if (FIRST_SWITCH + 2 < end) view.ruler_origin = switched.ruler_origin;
        return view;
    }

    // A put of ActivePage, which a window without pages refuses: the run goes on unseen.
    bool is_active_page_put(std::size_t i) const {
        return clean_trace[i].rfind("Window.ActivePage=", 0) == 0;
    }

    std::vector<std::string> clean_trace;
    ViewState initial;
    std::vector<std::string> put_backs;
    std::size_t first_put_back = 0;
    static constexpr std::size_t FIRST_SWITCH = 6;              // calls before it only read
    static constexpr std::size_t SHOWN_PAGE_READS[] = {9, 10};  // ActiveWindow, Window.ActivePage
};

TEST_F(PlacementFaultSweep, EachFailingCallReachesTheCallerWithTheViewPutBack) {
    for (std::size_t k = 1; k <= clean_trace.size(); ++k) {
        const std::size_t i = k - 1;
        SCOPED_TRACE("call " + std::to_string(k) + " fails: " + clean_trace[i]);
        FakeHost host(two_page_setup());
        const std::string text = "host failure at call " + std::to_string(k);
        host.fail_call(static_cast<int>(k), text);

        const std::optional<std::string> error = run(host);

        const std::vector<std::string>& trace = host.trace();
        ASSERT_GE(trace.size(), k);
        EXPECT_TRUE(std::equal(clean_trace.begin(), clean_trace.begin() + static_cast<long>(k),
                               trace.begin()));
        const std::vector<std::string> after = lines_from(trace, k);

        if (std::find(std::begin(SHOWN_PAGE_READS), std::end(SHOWN_PAGE_READS), i) !=
            std::end(SHOWN_PAGE_READS)) {
            // The choice of the page is the one place that absorbs a failure: page 1 it is.
            EXPECT_FALSE(error);
            ASSERT_FALSE(after.empty());
            EXPECT_EQ(after.front(), "Pages.Item(1)");
            EXPECT_EQ(host.rectangles().size(), IMAGES.size());
            expect_view_eq(host.view(), initial);
            continue;
        }
        if (is_active_page_put(i)) {
            EXPECT_FALSE(error);
            EXPECT_EQ(trace, clean_trace) << "the run went another way than without the failure";
            EXPECT_EQ(host.rectangles().size(), IMAGES.size());
            expect_view_eq(host.view(), initial);
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, text);
        if (i < FIRST_SWITCH) {
            EXPECT_TRUE(after.empty());
            expect_view_eq(host.view(), initial);
        } else if (i >= first_put_back) {
            EXPECT_TRUE(after.empty()) << "a call followed the failing put-back";
            expect_view_eq(host.view(), view_after_failed_put_back(i - first_put_back, i));
        } else {
            EXPECT_EQ(after, put_backs) << "only the put-backs may follow the failing call";
            expect_view_eq(host.view(), initial);
        }
        expect_frames_as_far_as(host, clean_trace, i);
    }
}

// The same, with one of the put-backs after the failing call failing too: its error replaces the
// first, and the putting back ends there.
TEST_F(PlacementFaultSweep, FailingPutBackAfterAFailureReplacesItsError) {
    for (std::size_t k = FIRST_SWITCH + 1; k <= first_put_back; ++k) {
        const std::size_t i = k - 1;
        if (std::find(std::begin(SHOWN_PAGE_READS), std::end(SHOWN_PAGE_READS), i) !=
                std::end(SHOWN_PAGE_READS) ||
            is_active_page_put(i)) {
            continue;
        }
        for (std::size_t failed = 0; failed < 3; ++failed) {
            SCOPED_TRACE("call " + std::to_string(k) + " (" + clean_trace[i] +
                         ") fails, then put-back " + std::to_string(failed + 1));
            FakeHost host(two_page_setup());
            host.fail_call(static_cast<int>(k), "first");
            host.fail_call(static_cast<int>(k + 1 + failed), "put-back");

            EXPECT_EQ(run(host), "put-back");
            ASSERT_EQ(host.trace().size(), k + 1 + failed);
            expect_view_eq(host.view(), view_after_failed_put_back(failed, i));
            expect_frames_as_far_as(host, clean_trace, i);
        }
    }
}

}  // namespace
}  // namespace tavrelle::host
