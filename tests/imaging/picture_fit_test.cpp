// Where a fitted picture lies in its frame, per fit mode, for a landscape and a portrait picture:
// rectangles worked out by hand.

#include <gtest/gtest.h>

#include <QRectF>
#include <QSizeF>

#include <array>
#include <limits>
#include <utility>

#include "imaging/picture_fit.h"
#include "near.h"

namespace tavrelle::imaging {
namespace {

using testing::is_near;

::testing::AssertionResult same_rect(const QRectF& actual, double x1, double y1, double x2,
                                     double y2) {
    return is_near(
        std::array<double, 4>{actual.left(), actual.top(), actual.right(), actual.bottom()},
        std::array<double, 4>{x1, y1, x2, y2});
}

// Frame 100 x 50 at (10, 20), its centre (60, 45); 0.4 units to the point for actual size.
const QRectF FRAME(10, 20, 100, 50);
constexpr double UNITS_PER_PT = 0.4;

TEST(PictureFitTest, EachModeForALandscapeAndAPortraitPicture) {
    const QSizeF landscape(300, 200), portrait(200, 400);
    const struct Case {
        const char* what;
        QSizeF natural;
        FitMode mode;
        std::pair<double, double> detail;
        double px1, py1, px2, py2;  // the whole picture
        double cx1, cy1, cx2, cy2;  // what shows of it
    } cases[] = {
        // Scale max(100/300, 50/200) = 1/3: 100 x 66.67, centred, cut above and below.
        {"landscape fill",
         landscape,
         FitMode::fill,
         {0.5, 0.5},
         10,
         45 - 100.0 / 3,
         110,
         45 + 100.0 / 3,
         10,
         20,
         110,
         70},
        // Scale min(...) = 1/4: 75 x 50, centred, whole.
        {"landscape center",
         landscape,
         FitMode::center,
         {0.5, 0.5},
         22.5,
         20,
         97.5,
         70,
         22.5,
         20,
         97.5,
         70},
        // 300 x 200 pt at 0.4: 120 x 80 round the centre, cut on all four sides.
        {"landscape actual size",
         landscape,
         FitMode::actual_size,
         {0.5, 0.5},
         0,
         5,
         120,
         85,
         10,
         20,
         110,
         70},
        // As fill; across the width the picture is as wide as the frame and cannot move; down,
        // the point at 0.4 of 66.67 (26.67) goes to the middle: top 45 - 26.67.
        {"landscape content-aware",
         landscape,
         FitMode::content_aware,
         {0.6, 0.4},
         10,
         45 - 80.0 / 3,
         110,
         45 - 80.0 / 3 + 200.0 / 3,
         10,
         20,
         110,
         70},
        // Scale max(100/200, 50/400) = 1/2: 100 x 200, centred.
        {"portrait fill", portrait, FitMode::fill, {0.5, 0.5}, 10, -55, 110, 145, 10, 20, 110, 70},
        // Scale 1/8: 25 x 50.
        {"portrait center",
         portrait,
         FitMode::center,
         {0.5, 0.5},
         47.5,
         20,
         72.5,
         70,
         47.5,
         20,
         72.5,
         70},
        // 80 x 160: narrower than the frame, taller: cut above and below only.
        {"portrait actual size",
         portrait,
         FitMode::actual_size,
         {0.5, 0.5},
         20,
         -35,
         100,
         125,
         20,
         20,
         100,
         70},
        // 100 x 200; the point at 0.3 of 200 (60) goes to y 45: top -15, inside the limits.
        {"portrait content-aware",
         portrait,
         FitMode::content_aware,
         {0.5, 0.3},
         10,
         -15,
         110,
         185,
         10,
         20,
         110,
         70},
        // Detail at the very bottom: held by the frame's bottom edge, top 70 - 200.
        {"portrait content-aware held",
         portrait,
         FitMode::content_aware,
         {0.2, 0.95},
         10,
         -130,
         110,
         70,
         10,
         20,
         110,
         70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PictureFit fit = fit_picture(c.natural, FRAME, UNITS_PER_PT, c.mode, c.detail);
        EXPECT_TRUE(same_rect(fit.picture, c.px1, c.py1, c.px2, c.py2));
        EXPECT_TRUE(same_rect(fit.clip, c.cx1, c.cy1, c.cx2, c.cy2));
    }
}

TEST(PictureFitTest, ContentAwareWithTheCentreAsDetailIsFill) {
    for (const QSizeF natural : {QSizeF(300, 200), QSizeF(200, 400), QSizeF(100, 50)}) {
        const PictureFit fill = fit_picture(natural, FRAME, UNITS_PER_PT, FitMode::fill);
        const PictureFit aware =
            fit_picture(natural, FRAME, UNITS_PER_PT, FitMode::content_aware, {0.5, 0.5});
        EXPECT_TRUE(same_rect(aware.picture, fill.picture.left(), fill.picture.top(),
                              fill.picture.right(), fill.picture.bottom()));
    }
}

TEST(PictureFitTest, NothingShowsWithoutAnArea) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        QSizeF natural;
        QRectF frame;
        double units_per_pt;
        FitMode mode;
    } cases[] = {
        {"picture without width", {0, 200}, FRAME, UNITS_PER_PT, FitMode::fill},
        {"picture size not a number", {nan, 200}, FRAME, UNITS_PER_PT, FitMode::center},
        {"frame without height", {300, 200}, QRectF(10, 20, 100, 0), UNITS_PER_PT, FitMode::fill},
        {"no units for actual size", {300, 200}, FRAME, 0, FitMode::actual_size},
        {"units not a number", {300, 200}, FRAME, nan, FitMode::actual_size},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(fit_picture(c.natural, c.frame, c.units_per_pt, c.mode).empty());
    }
}

}  // namespace
}  // namespace tavrelle::imaging
