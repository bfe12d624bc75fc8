// Placement with captions: a text frame under each picture, and with no caption the very calls of
// a run without the feature (whose lines Placement.CallsTheHostInOrder pins).

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "automation/indesign_connector.h"
#include "host_checks.h"

namespace tavrelle::host {
namespace {

// Runs place_images_on_grid against a fake host and compares the calls it made and the frames it
// left with expected ones. A run whose caption mode is none is held against a run without options,
// a captioned run against a full list of calls, and the finished frames against the slots they
// came from. The last test takes a clean run's trace as its list and makes the caption calls fail
// one by one. Slots and bounds are worked out here in millimetres, while the trace writes bounds
// in inches.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
const Bounds A4_MM = {0, 0, 297, 210};

// Written out in full instead of built with get_caption_command, so that a change to that
// function's text shows up. It has 189 bytes, 22 for the prefix and 167 for the body, the number
// the trace gives for its DoScript calls.
const std::string CAPTION_SCRIPT_8PT =
    "var f = arguments[0]; f.texts[0].pointSize = \"8pt\"; f.texts[0].justification = "
    "Justification.CENTER_ALIGN; f.textFramePreferences.verticalJustification = "
    "VerticalJustification.CENTER_ALIGN;";

// count slots side by side in one row, 60 mm apart.
std::vector<RectDefinition> row_of_slots(int count) {
    std::vector<RectDefinition> slots;
    // The fields are x, y, width, height, row and column. Slot 0 spans 15 to 65 mm across and slot
    // 1 75 to 125 mm; both reach from 15 down to 55 mm.
    for (int c = 0; c < count; ++c) slots.push_back({15.0 + 60.0 * c, 15, 50, 40, 0, c});
    return slots;
}

PlacementOptions with_caption(CaptionMode mode, double height_mm = 5.0, double size_pt = 8.0) {
    PlacementOptions options;
    options.caption = {mode, height_mm, size_pt};
    return options;
}

// top and left are the page's origin, because slots are measured from their page. The slot {15,
// 15, 50, 40} on a page at 10, 20 becomes {25, 35, 65, 85}, in the order top, left, bottom, right.
Bounds to_bounds(const RectDefinition& rect, double top = 0, double left = 0) {
    return {top + rect.y, left + rect.x, top + rect.y + rect.h, left + rect.x + rect.w};
}

TEST(CaptionPlacement, NoCaptionAsksTheHostWhatARunWithoutOptionsAsks) {
    FakeHostSetup three_pages;
    three_pages.pages_mm.assign(3, A4_MM);
    three_pages.shown_page = 2;
    FakeHostSetup no_window;
    no_window.window = false;
    // Five images on two slots fill three pages, so a run that begins at page 2 or 3 of a
    // three-page document runs past its end and needs new pages.
    const std::vector<std::string> five = {"/photos/a.jpg", "/写真/𠮷.jpg", "/photos/c.png",
                                           "/photos/d.tif", "/photos/e.psd"};
    const struct {
        const char* name;
        FakeHostSetup setup;
        std::vector<std::string> images;
        int start_page;  // 0: none given
    } cases[] = {
        {"window shows page 2, pages added", three_pages, five, 0},
        {"start page given", three_pages, five, 3},
        {"no window", no_window, five, 0},
        {"no images", three_pages, {}, 0},
    };
    // None of these settings may reach the host while there is no caption.
    const PlacementOptions unused_settings[] = {
        PlacementOptions{},
        with_caption(CaptionMode::none, 99.0, NaN),
        with_caption(CaptionMode::none, -1.0, 0.0),
    };
    for (const auto& c : cases) {
        // With a caption, 99 mm would not fit a slot of 40 mm and a size of 0 would be refused;
        // without one, neither may raise an error.
        for (const PlacementOptions& options : unused_settings) {
            SCOPED_TRACE(std::string(c.name) + ", caption height " +
                         FakeHost::format_number(options.caption.height_mm));
            FakeHost plain(c.setup);
            place_images_on_grid(&plain, c.images, row_of_slots(2), "fill",
                                 c.start_page > 0 ? plain.page(c.start_page) : nullptr);
            FakeHost none(c.setup);
            place_images_on_grid(&none, c.images, row_of_slots(2), "fill",
                                 c.start_page > 0 ? none.page(c.start_page) : nullptr, options);
            EXPECT_EQ(none.trace(), plain.trace());
            // The trace gives a script by its byte count, where two scripts of equal length look
            // alike, so the texts are compared as well.
            EXPECT_EQ(none.scripts(), plain.scripts());
            EXPECT_TRUE(none.text_frames().empty());
        }
    }
}

// The third of three images runs over to a new page and takes the first slot again. The comparison
// is exact: one call more, one less or two swapped fail the test.
TEST(CaptionPlacement, CaptionedRunCallsTheHostInOrder) {
    FakeHost host;
    std::vector<std::string> expected = save_lines();
    // The old settings must be read before these puts overwrite them; the run's last three lines
    // put the old values back in the same order.
    for (const char* line : {"ViewPreferences.HorizontalMeasurementUnits=2053729891",
                             "ViewPreferences.VerticalMeasurementUnits=2053729891",
                             "ViewPreferences.RulerOrigin=1380143215"}) {
        expected.push_back(line);
    }
    // Slots of 50 × 40 mm at left 15 and 75, top 15: pictures down to 50 mm, captions 50 to 55.
    const std::vector<std::string> run = {
        "ActiveWindow",
        "Window.ActivePage",
        "ActiveWindow",
        "Window.ActivePage=Page[1]",
        "Page[1].Bounds",
        "Page[1].Bounds",
        "Page[1].Rectangles.Add",
        "Rectangle[1].GeometricBounds=[0.590551,0.590551,1.9685,2.55906]",
        "Rectangle[1].Place(/写真/𠮷野家.jpg)",
        "DoScript(<94 bytes>,1246973031,[Rectangle[1]])",
        "Page[1].TextFrames.Add",
        "TextFrame[1].GeometricBounds=[1.9685,0.590551,2.16535,2.55906]",
        "TextFrame[1].Contents=\"𠮷野家.jpg\"",
        "DoScript(<189 bytes>,1246973031,[TextFrame[1]])",
        "Page[1].Rectangles.Add",
        "Rectangle[2].GeometricBounds=[0.590551,2.95276,1.9685,4.92126]",
        "Rectangle[2].Place(/photos/img2.jpg)",
        "DoScript(<94 bytes>,1246973031,[Rectangle[2]])",
        "Page[1].TextFrames.Add",
        "TextFrame[2].GeometricBounds=[1.9685,2.95276,2.16535,4.92126]",
        "TextFrame[2].Contents=\"img2.jpg\"",
        "DoScript(<189 bytes>,1246973031,[TextFrame[2]])",
        "Pages.Add",
        "ActiveWindow",
        "Window.ActivePage=Page[2]",
        "Page[2].Bounds",
        "Page[2].Rectangles.Add",
        "Rectangle[3].GeometricBounds=[0.590551,0.590551,1.9685,2.55906]",
        "Rectangle[3].Place(/photos/img3.jpg)",
        "DoScript(<94 bytes>,1246973031,[Rectangle[3]])",
        "Page[2].TextFrames.Add",
        "TextFrame[3].GeometricBounds=[1.9685,0.590551,2.16535,2.55906]",
        "TextFrame[3].Contents=\"img3.jpg\"",
        "DoScript(<189 bytes>,1246973031,[TextFrame[3]])",
        "ViewPreferences.HorizontalMeasurementUnits=2053991795",
        "ViewPreferences.VerticalMeasurementUnits=2053991795",
        "ViewPreferences.RulerOrigin=1380143983",
    };
    // Inches are millimetres divided by 25.4: 15 gives 0.590551, 50 gives 1.9685 and 55 gives
    // 2.16535. The caption's top repeats the picture's bottom, so the two frames touch. The
    // scripts come after the picture or text is in its frame, since they work on that content.
    expected.insert(expected.end(), run.begin(), run.end());

    place_images_on_grid(&host, {"/写真/𠮷野家.jpg", "/photos/img2.jpg", "/photos/img3.jpg"},
                         row_of_slots(2), "fill", nullptr, with_caption(CaptionMode::file_name));

    EXPECT_EQ(host.trace(), expected);
    const std::string fit = std::string(FIT_SCRIPT_PREFIX) + get_fit_command("fill");
    EXPECT_EQ(host.scripts(),
              (std::vector<std::string>{fit, CAPTION_SCRIPT_8PT, fit, CAPTION_SCRIPT_8PT, fit,
                                        CAPTION_SCRIPT_8PT}));
}

TEST(CaptionPlacement, EachPictureGetsItsCaptionBandBelowItOnItsPage) {
    // These names try the edges of cutting a suffix: a.b.TIF loses just its last part and becomes
    // a.b, while .jpg and noext stay whole.
    const std::vector<std::string> paths = {"/写真/花火_01.JPG", "/写真/𠮷野家.tiff",
                                            "/photos/a.b.TIF", "/photos/.jpg", "/photos/noext"};
    const struct {
        const char* name;
        CaptionSetting caption;
        std::vector<std::string> contents;
    } cases[] = {
        {"file name, 5 mm, 8 pt",
         {CaptionMode::file_name, 5.0, 8.0},
         {"花火_01.JPG", "𠮷野家.tiff", "a.b.TIF", ".jpg", "noext"}},
        {"without suffix, 12.5 mm, 10.5 pt",
         {CaptionMode::base_name_only, 12.5, 10.5},
         {"花火_01", "𠮷野家", "a.b", ".jpg", "noext"}},
        {"nearly the whole slot", {CaptionMode::file_name, 39.5, 6.0}, {}},
        // The time taken comes from options.taken_time; the fourth image has none.
        {"time taken",
         {CaptionMode::taken_time, 5.0, 8.0},
         {"2024/05/01 12:00", "2024/05/01 12:01", "2024/05/01 12:02", "", "2024/05/01 12:04"}},
        {"name and time taken",
         {CaptionMode::file_name_and_taken_time, 9.0, 8.0},
         {"花火_01.JPG\n2024/05/01 12:00", "𠮷野家.tiff\n2024/05/01 12:01",
          "a.b.TIF\n2024/05/01 12:02", ".jpg", "noext\n2024/05/01 12:04"}},
    };
    // The minute is the image's position in paths, so a caption with another image's time is
    // caught: the third image gives 12:02. Without a time, the time caption is empty but its frame
    // is still made, and the combined caption drops its line break too.
    const auto taken_time = [&](const std::string& path) -> std::optional<TakenTime> {
        const auto at = std::find(paths.begin(), paths.end(), path) - paths.begin();
        if (at == 3) return std::nullopt;
        return TakenTime{2024, 5, 1, 12, static_cast<int>(at), 0};
    };
    // Pages lie at top 10, left 20 mm: the captions follow the page's origin like the pictures.
    FakeHostSetup setup;
    setup.pages_mm = {{10, 20, 307, 230}};
    const std::vector<RectDefinition> slots = {{15, 15, 50, 40, 0, 0}, {15, 60, 120, 80, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host(setup);
        const ViewState before = host.view();
        PlacementOptions options;
        options.caption = c.caption;
        options.taken_time = taken_time;

        place_images_on_grid(&host, paths, slots, "center", nullptr, options);

        const auto& frames = host.rectangles();
        const auto& captions = host.text_frames();
        ASSERT_EQ(frames.size(), paths.size());
        ASSERT_EQ(captions.size(), paths.size());
        for (std::size_t i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE("image " + std::to_string(i + 1));
            // The slots start over on each page: image 5 has i = 4, which gives slot 4 % 2 = 0
            // and, further down, page 4 / 2 + 1 = 3.
            const RectDefinition& slot = slots[i % slots.size()];
            const double height = c.caption.height_mm;
            // The band is cut off the slot's lower end, so picture and caption together fill the
            // slot. At 5 mm, the first slot's picture runs from 15 to 50 mm and its caption from
            // 50 to 55; with the page's top at 10, that is 25 to 60 and 60 to 65.
            RectDefinition picture = slot, band = slot;
            picture.h = slot.h - height;
            band.y = slot.y + slot.h - height;
            band.h = height;
            ASSERT_TRUE(frames[i].bounds_mm && captions[i].bounds_mm);
            expect_bounds_near(*frames[i].bounds_mm, to_bounds(picture, 10, 20));
            expect_bounds_near(*captions[i].bounds_mm, to_bounds(band, 10, 20));
            EXPECT_EQ(captions[i].page, frames[i].page);
            EXPECT_EQ(captions[i].page, static_cast<int>(i / slots.size()) + 1);
            EXPECT_EQ(frames[i].placed, paths[i]);
            if (!c.contents.empty()) {
                EXPECT_EQ(captions[i].contents, c.contents[i]);
            }
            // Comparing the whole list also shows that the caption's frame got one script and not
            // the picture's fit script as well.
            EXPECT_EQ(captions[i].scripts,
                      std::vector<std::string>{std::string(FIT_SCRIPT_PREFIX) +
                                               get_caption_command(c.caption.size_pt)});
        }
        expect_view_eq(host.view(), before);
    }
}

// A size of 8 must not come out as 8.0, nor 1296 in exponent form. The unit stands inside the
// quoted text.
TEST(CaptionPlacement, CaptionScriptSetsTheSizeAsPointsInItsShortestForm) {
    const struct {
        double size_pt;
        const char* written;
    } cases[] = {{8, "8"}, {10.5, "10.5"}, {0.1, "0.1"}, {7.25, "7.25"}, {1296, "1296"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(get_caption_command(c.size_pt),
                  std::string("f.texts[0].pointSize = \"") + c.written +
                      "pt\"; f.texts[0].justification = Justification.CENTER_ALIGN; "
                      "f.textFramePreferences.verticalJustification = "
                      "VerticalJustification.CENTER_ALIGN;");
    }
}

// Japanese documents often count text sizes in Q or Ha; the caption keeps its size in points
// whatever the document's text size unit (a bare number would be read in that unit).
TEST(CaptionPlacement, CaptionSizeIsTheSameUnderEveryTextSizeUnit) {
    // A bare 8 read as Q, a quarter of a millimetre each, would give text of 2 mm, about 5.67 pt,
    // instead of 8 pt.
    for (const std::int64_t unit : {UNIT_POINTS, UNIT_Q, UNIT_HA, UNIT_AMERICAN_POINTS}) {
        for (const double size_pt : {8.0, 10.5}) {
            SCOPED_TRACE("unit " + std::to_string(unit) + ", " + FakeHost::format_number(size_pt));
            FakeHostSetup setup;
            setup.text_size_units = unit;
            FakeHost host(setup);
            place_images_on_grid(&host, {"/photos/a.jpg"}, row_of_slots(1), "fill", nullptr,
                                 with_caption(CaptionMode::file_name, 5.0, size_pt));
            ASSERT_EQ(host.text_frames().size(), 1u);
            ASSERT_TRUE(host.text_frames()[0].point_size);
            EXPECT_TRUE(is_near(*host.text_frames()[0].point_size, size_pt, ROUNDING));
        }
    }
}

TEST(CaptionPlacement, CaptionWithoutRoomForThePictureIsRefusedBeforeTheHostIsAsked) {
    const std::string refused =
        "キャプションの設定では画像の枠が作れません。キャプションの高さと文字サイズを確認してくださ"
        "い"
        "。";
    // A height of 40 mm leaves 40 - 40 = 0 mm for the picture. Ordered comparisons with NaN are
    // false, so a check that merely asks whether the height is too large would let it through.
    const PlacementOptions unusable[] = {
        with_caption(CaptionMode::file_name, 40.0),  // as high as the slots
        with_caption(CaptionMode::base_name_only, NaN),
        with_caption(CaptionMode::file_name, 5.0, 0.0),
        with_caption(CaptionMode::file_name, 5.0, 1297.0),  // above the host's largest size
    };
    for (const PlacementOptions& options : unusable) {
        SCOPED_TRACE(FakeHost::format_number(options.caption.height_mm) + " mm, " +
                     FakeHost::format_number(options.caption.size_pt) + " pt");
        FakeHost host;
        try {
            place_images_on_grid(&host, {"/photos/a.jpg"}, row_of_slots(2), "fill", nullptr,
                                 options);
            ADD_FAILURE() << "no error";
        } catch (const PlacementError& error) {
            EXPECT_EQ(error.what(), refused);
        }
        // The refusal has to come before the view settings are read or switched, so there is
        // nothing to put back.
        EXPECT_TRUE(host.trace().empty());

        // Nothing to place needs no room.
        place_images_on_grid(&host, {}, row_of_slots(2), "fill", nullptr, options);
        EXPECT_TRUE(host.text_frames().empty());
    }
}

// Whether some line of trace before position `end` starts with `start`.
bool done_before(const std::vector<std::string>& trace, std::size_t end, const std::string& start) {
    // The line at end is not looked at, and end must not exceed the trace's size. rfind with
    // position 0 matches at the start of a line and nowhere else.
    return std::any_of(trace.begin(), trace.begin() + static_cast<std::ptrdiff_t>(end),
                       [&](const std::string& line) { return line.rfind(start, 0) == 0; });
}

// A failing call on a caption's way (TextFrames.Add, its bounds, its contents, its script) ends
// the run like any other: the caption stays as far as it got, the view is put back.
TEST(CaptionPlacement, FailingCaptionCallEndsTheRunWithTheViewPutBack) {
    const std::vector<std::string> images = {"/photos/a.jpg", "/写真/𠮷.jpg", "/photos/c.jpg"};
    const PlacementOptions options = with_caption(CaptionMode::base_name_only);
    // The undisturbed run supplies the list of calls and the view to return to. The failing runs
    // get the same input, so they make the same calls up to the failing one.
    FakeHost clean;
    place_images_on_grid(&clean, images, row_of_slots(2), "fill", nullptr, options);
    const std::vector<std::string> clean_trace = clean.trace();
    const ViewState initial = clean.view();

    int swept = 0;
    for (std::size_t i = 0; i < clean_trace.size(); ++i) {
        // A DoScript line names the frame among its arguments, so this one search finds all four
        // kinds of caption call.
        if (clean_trace[i].find("TextFrame") == std::string::npos) continue;
        ++swept;
        SCOPED_TRACE("call " + std::to_string(i + 1) + " fails: " + clean_trace[i]);
        FakeHost host;
        host.fail_call(static_cast<int>(i) + 1, "テキストフレームを作れません");

        EXPECT_EQ(host_error_of([&] {
                      place_images_on_grid(&host, images, row_of_slots(2), "fill", nullptr,
                                           options);
                  }),
                  "テキストフレームを作れません");

        // Position i holds the failing call itself. After it come the three puts and nothing else:
        // no further image and no deletion of the unfinished frame.
        EXPECT_EQ(lines_from(host.trace(), i + 1), put_lines(initial));
        expect_view_eq(host.view(), initial);
        // An Add that fails makes no frame, so the failing call is left out of the count. When the
        // second caption's Add fails, one frame is expected; when its bounds fail, two.
        const auto adds =
            std::count_if(clean_trace.begin(), clean_trace.begin() + static_cast<long>(i),
                          [](const std::string& line) {
                              return line.find(".TextFrames.Add") != std::string::npos;
                          });
        ASSERT_EQ(static_cast<long>(host.text_frames().size()), adds);
        for (const TextFrameRecord& caption : host.text_frames()) {
            const std::string name = "TextFrame[" + std::to_string(caption.number) + "]";
            EXPECT_EQ(caption.bounds.has_value(), done_before(clean_trace, i, name + ".Geometric"));
            EXPECT_EQ(caption.contents.has_value(),
                      done_before(clean_trace, i, name + ".Contents"));
            // A DoScript line holds the frame's name near its end, so done_before, which looks at
            // line starts, cannot find it.
            const bool scripted =
                std::any_of(clean_trace.begin(), clean_trace.begin() + static_cast<long>(i),
                            [&](const std::string& line) {
                                return line.find("[" + name + "])") != std::string::npos;
                            });
            EXPECT_EQ(caption.scripts.size(), scripted ? 1u : 0u);
        }
    }
    // Without this count, a trace worded differently would let the loop skip every line and still
    // pass.
    EXPECT_EQ(swept, 3 * 4);  // four calls for each of the three captions
}

}  // namespace
}  // namespace tavrelle::host
