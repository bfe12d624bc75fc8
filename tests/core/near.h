#pragma once

#include <gtest/gtest.h>

#include <cmath>

namespace tavrelle::testing {

// Hand-worked values are written to four decimals.
inline constexpr double FOUR_DECIMALS = 5e-5;
// Values that should be equal but went through different sums of rounded terms (mm, pages up to a
// few metres).
inline constexpr double ROUNDING = 1e-9;

// Equal within tolerance; two NaNs are equal, and infinities only to themselves.
inline ::testing::AssertionResult near(double actual, double expected,
                                       double tolerance = FOUR_DECIMALS) {
    if (std::isnan(actual) && std::isnan(expected)) return ::testing::AssertionSuccess();
    if (actual == expected || std::abs(actual - expected) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << actual << " is not within " << tolerance << " of " << expected;
}

}  // namespace tavrelle::testing
