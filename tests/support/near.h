#pragma once

// The one floating-point tolerance of the tests: is_near() and the named tolerances it is used
// with. (Not near(): windows.h defines that name away.)

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>

namespace tavrelle::testing {

// Hand-worked values are written to four decimals.
inline constexpr double FOUR_DECIMALS = 5e-5;
// Values that should be equal but went through different sums of rounded terms (mm, pages up to a
// few metres; lengths that go to the host in inches and come back).
inline constexpr double ROUNDING = 1e-9;
// Coordinates of the preview's scene, in pixels: a hundredth of a pixel is never seen.
inline constexpr double SCENE_PIXELS = 0.01;

// Equal within tolerance; two NaNs are equal, and infinities only to themselves.
inline ::testing::AssertionResult is_near(double actual, double expected,
                                          double tolerance = FOUR_DECIMALS) {
    if (std::isnan(actual) && std::isnan(expected)) return ::testing::AssertionSuccess();
    if (actual == expected || std::abs(actual - expected) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << actual << " is not within " << tolerance << " of " << expected;
}

// Element by element (bounds, rectangles); the failure names the first element that differs.
template <std::size_t N>
::testing::AssertionResult is_near(const std::array<double, N>& actual,
                                   const std::array<double, N>& expected,
                                   double tolerance = FOUR_DECIMALS) {
    for (std::size_t i = 0; i < N; ++i) {
        if (!is_near(actual[i], expected[i], tolerance)) {
            return is_near(actual[i], expected[i], tolerance) << " (element " << i << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace tavrelle::testing
