#pragma once

// Checks shared by the connector's tests: the view settings' put lines of the fake's trace, and
// bounds compared within the tolerance of lengths that went through inches and back.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/constants.h"
#include "fake_host.h"
#include "near.h"

namespace tavrelle::host {

using testing::is_near;
using testing::ROUNDING;

inline void expect_bounds_near(const Bounds& actual, const Bounds& expected) {
    EXPECT_TRUE(is_near(actual, expected, ROUNDING)) << "in " << FakeHost::format_bounds(actual);
}

// The three puts that hand the view settings of `view` to the document, in the order of the
// put-back (and of the switch).
inline std::vector<std::string> put_lines(const ViewState& view) {
    return {
        "ViewPreferences.HorizontalMeasurementUnits=" +
            FakeHost::format_value(view.horizontal_units),
        "ViewPreferences.VerticalMeasurementUnits=" + FakeHost::format_value(view.vertical_units),
        "ViewPreferences.RulerOrigin=" + FakeHost::format_value(view.ruler_origin)};
}

// The view the connector works under.
inline ViewState switched_view() {
    return {Value{ID_MILLIMETERS}, Value{ID_MILLIMETERS}, Value{ID_PAGE_ORIGIN}};
}

inline void expect_view_eq(const ViewState& actual, const ViewState& expected) {
    EXPECT_EQ(FakeHost::format_value(actual.horizontal_units),
              FakeHost::format_value(expected.horizontal_units));
    EXPECT_EQ(FakeHost::format_value(actual.vertical_units),
              FakeHost::format_value(expected.vertical_units));
    EXPECT_EQ(FakeHost::format_value(actual.ruler_origin),
              FakeHost::format_value(expected.ruler_origin));
    EXPECT_EQ(actual.horizontal_units.index(), expected.horizontal_units.index());
    EXPECT_EQ(actual.vertical_units.index(), expected.vertical_units.index());
    EXPECT_EQ(actual.ruler_origin.index(), expected.ruler_origin.index());
}

// The reads that save the view settings, each call's first lines.
inline std::vector<std::string> save_lines() {
    return {"Documents.Count",
            "ActiveDocument",
            "ViewPreferences",
            "ViewPreferences.HorizontalMeasurementUnits",
            "ViewPreferences.VerticalMeasurementUnits",
            "ViewPreferences.RulerOrigin"};
}

// The text of the host error that `call` let out, or nullopt when it returned. Any other error
// fails the test.
inline std::optional<std::string> host_error_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const HostError& error) {
        return error.what();
    }
    return std::nullopt;
}

// The lines of `trace` from position `from` on.
inline std::vector<std::string> lines_from(const std::vector<std::string>& trace,
                                           std::size_t from) {
    if (from >= trace.size()) return {};
    return {trace.begin() + static_cast<std::ptrdiff_t>(from), trace.end()};
}

}  // namespace tavrelle::host
