/*
 * Runs place_images_on_grid against an in-memory FakeHost and compares what the host recorded with
 * values worked out by hand. A setup fixes the pages, the units and the window; after the run the
 * tests read back the frames, the ordered trace of calls, the fit scripts and the view settings.
 * Small builders make image paths and slots, and tables of cases drive the larger tests. The
 * failure tests need two runs: a clean one finds the number of a call, then a fresh host with the
 * same input is told to fail at that number. The view settings must come back to their starting
 * values after normal, stopped and failed runs alike, except where a put-back itself fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "automation/indesign_connector.h"
#include "core/constants.h"
#include "host_checks.h"

namespace tavrelle::host {
namespace {

// Bounds are ordered top, left, bottom, right, in millimetres: 279.4 is the height and 215.9 the
// width. Swapping the pairs would turn the page on its side.
const Bounds LETTER_MM = {0, 0, 279.4, 215.9};  // reported 8.5 x 11 in
const Bounds A4_MM = {0, 0, 297, 210};
// A slot is x, y, width, height, measured from the page's top left corner, while Bounds start with
// y. On a page at the origin this slot becomes the bounds {15, 15, 55, 65}: bottom 15 + 40, right
// 15 + 50.
const RectDefinition SLOT = {15, 15, 50, 40, 0, 0};

// Numbering starts at 1, so paths[i] belongs to the frame the host calls Rectangle[i + 1]. A count
// of 0 gives the empty list that the cases with nothing to place rely on.
std::vector<std::string> images(int count) {
    std::vector<std::string> paths;
    for (int i = 1; i <= count; ++i) paths.push_back("/photos/img" + std::to_string(i) + ".jpg");
    return paths;
}

// count slots side by side in one row, 60 mm apart.
std::vector<RectDefinition> row_of_slots(int count) {
    std::vector<RectDefinition> slots;
    // The slots start at x = 15, 75, 135 and so on; being 50 wide, they leave a 10 mm gap. The
    // last field is the column, the one before it stays 0 for the single row.
    for (int c = 0; c < count; ++c) slots.push_back({15.0 + 60.0 * c, 15, 50, 40, 0, c});
    return slots;
}

// Matches whole lines only, so counting "Window.ActivePage" finds the reads and leaves out puts
// such as "Window.ActivePage=Page[1]".
long count_lines(const std::vector<std::string>& trace, const std::string& line) {
    return std::count(trace.begin(), trace.end(), line);
}

// Matches any part of a line, which suits puts whose value varies; a line counts once however
// often it contains the part.
long count_containing(const std::vector<std::string>& trace, const std::string& part) {
    return std::count_if(trace.begin(), trace.end(), [&](const std::string& line) {
        return line.find(part) != std::string::npos;
    });
}

struct UnitCase {
    const char* name;
    Bounds page_mm;
    Value starting_units;
    Bounds frame_mm;  // y1, x1, y2, x2 of SLOT on that page
};

// Slot positions are relative to the page, so the page's top and left are added to them. For the
// letter page at top 12.7, left 25.4 the frame starts at 12.7 + 15 = 27.7 and 25.4 + 15 = 40.4,
// and ends at 27.7 + 40 = 67.7 and 40.4 + 50 = 90.4. The starting unit must not influence the
// result, so the case in points expects the same frame as the one in millimetres.
TEST(Placement, FrameLandsAtItsSlotWhateverThePageSizeOriginAndStartingUnit) {
    const UnitCase cases[] = {
        {"letter page at the origin", LETTER_MM, UNIT_MILLIMETERS, {15, 15, 55, 65}},
        {"A4 page at the origin", A4_MM, UNIT_MILLIMETERS, {15, 15, 55, 65}},
        {"letter page at top 0.5 in, left 1 in",
         {12.7, 25.4, 292.1, 241.3},
         UNIT_MILLIMETERS,
         {27.7, 40.4, 67.7, 90.4}},
        {"A4 page at top 10, left 20 mm", {10, 20, 307, 230}, UNIT_MILLIMETERS, {25, 35, 65, 85}},
        {"page 1500 mm wide (over 50 in)", {0, 0, 1000, 1500}, UNIT_MILLIMETERS, {15, 15, 55, 65}},
        {"document starting in points", A4_MM, UNIT_POINTS, {15, 15, 55, 65}},
    };
    for (const UnitCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHostSetup setup;
        setup.pages_mm = {c.page_mm};
        setup.horizontal_units = c.starting_units;
        setup.vertical_units = c.starting_units;
        FakeHost host(setup);
        const ViewState before = host.view();

        place_images_on_grid(&host, images(1), {SLOT}, "fill");

        ASSERT_EQ(host.rectangles().size(), 1u);
        const RectangleRecord& frame = host.rectangles()[0];
        // Both optionals are dereferenced below, so a missing one has to end the test here.
        ASSERT_TRUE(frame.bounds && frame.bounds_mm);
        // The host takes the bounds in inches: the list sent is the millimetres over MM_PER_INCH.
        const Bounds& mm = c.frame_mm;
        // This checks the numbers as sent: 15 mm goes out as 15 / 25.4 = 0.590551.
        expect_bounds_near(*frame.bounds, {mm[0] / MM_PER_INCH, mm[1] / MM_PER_INCH,
                                           mm[2] / MM_PER_INCH, mm[3] / MM_PER_INCH});
        // The list sent could be right while the frame lands elsewhere, for instance under another
        // unit or ruler origin, so the resulting place on the spread is checked on its own.
        expect_bounds_near(*frame.bounds_mm, c.frame_mm);
        expect_view_eq(host.view(), before);
    }
}

// One run and the state it must leave behind. A shown_page of 0 means that the window shows no
// page or that there is no window.
struct FlowCase {
    const char* name;
    FakeHostSetup setup;
    int image_count;
    int slot_count;
    int start_page;                // 0: none given
    std::vector<int> frame_pages;  // the page of each frame, in placement order
    int page_count;                // after the run
    int shown_page;                // after the run
    long active_page_gets;         // Window.ActivePage reads
};

// Pages start at top 0, left 0, so a frame's left edge can be compared directly with its slot's x.
FakeHostSetup pages(int count, int shown = 1, bool window = true) {
    FakeHostSetup setup;
    setup.pages_mm.assign(static_cast<std::size_t>(count), A4_MM);
    setup.shown_page = shown;
    setup.window = window;
    return setup;
}

// The setup comes in by value, so the caller's copy keeps its answer and the call can be nested
// inside a table row.
FakeHostSetup answering(FakeHostSetup setup, ActivePageAnswer answer) {
    setup.active_page_answer = answer;
    return setup;
}

// The start page is the one given, else the page the window shows, else page 1. Once its slots are
// full, the run goes on to a newly added page at the end and never to an existing later one: five
// images in two slots, starting on page 1 of 3, land on pages 1, 1, 4, 4, 5. A page is added only
// for an image that needs it, so three images in three slots add none and a fourth adds one.
TEST(Placement, FillsPagesInOrderAndAddsPagesOnlyWhileImagesRemain) {
    const FlowCase cases[] = {
        {"as many images as slots", pages(1), 3, 3, 0, {1, 1, 1}, 1, 1, 1},
        {"one image more than slots", pages(1), 4, 3, 0, {1, 1, 1, 2}, 2, 2, 1},
        {"window shows page 2", pages(3, 2), 2, 3, 0, {2, 2}, 3, 2, 1},
        {"start page given, window shows another", pages(3, 3), 2, 3, 2, {2, 2}, 3, 2, 0},
        {"no window, no start page", pages(2, 2, false), 3, 2, 0, {1, 1, 3}, 3, 0, 0},
        {"window without an active page",
         answering(pages(2, 2), ActivePageAnswer::none),
         1,
         2,
         0,
         {1},
         2,
         1,
         1},
        {"active page cannot be read",
         answering(pages(2, 2), ActivePageAnswer::fails),
         1,
         2,
         0,
         {1},
         2,
         1,
         1},
        {"story editor in front: the window shows no page and takes none",
         answering(pages(2, 2), ActivePageAnswer::no_pages),
         3,
         2,
         0,
         {1, 1, 3},
         3,
         0,
         1},
        {"pages 2 and 3 are never filled", pages(3), 5, 2, 1, {1, 1, 4, 4, 5}, 5, 5, 0},
        {"empty image list, window shows page 2", pages(2, 2), 0, 2, 0, {}, 2, 2, 1},
        {"empty image list, no window", pages(2, 1, false), 0, 2, 0, {}, 2, 0, 0},
    };
    for (const FlowCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host(c.setup);
        const ViewState before = host.view();
        const std::vector<std::string> paths = images(c.image_count);
        const std::vector<RectDefinition> slots = row_of_slots(c.slot_count);

        // A null start page leaves the choice to the run; only then may it ask the window for its
        // active page, which active_page_gets verifies.
        place_images_on_grid(&host, paths, slots, "fill",
                             c.start_page > 0 ? host.page(c.start_page) : nullptr);

        const auto& frames = host.rectangles();
        // The loop indexes frame_pages and paths by frame number, so the counts must agree before
        // it starts.
        ASSERT_EQ(frames.size(), c.frame_pages.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i + 1));
            EXPECT_EQ(frames[i].page, c.frame_pages[i]);
            EXPECT_EQ(frames[i].placed, paths[i]);
            EXPECT_EQ(frames[i].scripts.size(), 1u);
            ASSERT_TRUE(frames[i].bounds_mm);
            // Index 1 is the left edge. Slots are reused in order on every page: with three slots
            // the fourth frame has i = 3, and 3 % 3 = 0 gives the first slot again.
            EXPECT_TRUE(is_near((*frames[i].bounds_mm)[1], slots[i % slots.size()].x, ROUNDING));
        }
        EXPECT_EQ(host.page_count(), c.page_count);
        EXPECT_EQ(host.shown_page(), c.shown_page);
        EXPECT_EQ(count_lines(host.trace(), "Window.ActivePage"), c.active_page_gets);
        // The start page and every added page are shown in the window, if there is one.
        const long added = c.page_count - static_cast<long>(c.setup.pages_mm.size());
        // Refused puts are in the trace too. In the story editor case the window takes no page,
        // yet the start page and the one added page still make 1 + 1 = 2 lines. An empty image
        // list still shows the start page, which makes 1.
        EXPECT_EQ(count_containing(host.trace(), "Window.ActivePage="),
                  c.setup.window ? 1 + added : 0);
        expect_view_eq(host.view(), before);
    }
}

// Pins the complete sequence of host calls, so a call that is added, dropped or moved fails here
// even when the frames come out the same.
TEST(Placement, CallsTheHostInOrder) {
    FakeHostSetup setup;
    setup.pages_mm = {LETTER_MM};
    FakeHost host(setup);
    std::vector<std::string> expected_start = save_lines();
    // The three switches follow the reads that save the old values. The last three lines of the
    // run put those values back in the same order: horizontal, vertical, origin.
    for (const char* line : {"ViewPreferences.HorizontalMeasurementUnits=2053729891",
                             "ViewPreferences.VerticalMeasurementUnits=2053729891",
                             "ViewPreferences.RulerOrigin=1380143215"}) {
        expected_start.push_back(line);
    }
    // A copy, because expected_start is needed again for the run without a window.
    std::vector<std::string> expected = expected_start;
    // Three images in two slots. Each frame is added, given its bounds, filled and then fitted;
    // the order matters because fitting needs both the frame's size and its picture. The second
    // slot starts at 75 / 25.4 = 2.95276. The third image brings Pages.Add, and the new page is
    // shown and measured before its first frame is made.
    const std::vector<std::string> run = {
        "ActiveWindow",
        "Window.ActivePage",
        "ActiveWindow",
        "Window.ActivePage=Page[1]",
        "Page[1].Bounds",
        "Page[1].Bounds",
        "Page[1].Rectangles.Add",
        "Rectangle[1].GeometricBounds=[0.590551,0.590551,2.16535,2.55906]",
        "Rectangle[1].Place(/photos/img1.jpg)",
        "DoScript(<94 bytes>,1246973031,[Rectangle[1]])",
        "Page[1].Rectangles.Add",
        "Rectangle[2].GeometricBounds=[0.590551,2.95276,2.16535,4.92126]",
        "Rectangle[2].Place(/photos/img2.jpg)",
        "DoScript(<94 bytes>,1246973031,[Rectangle[2]])",
        "Pages.Add",
        "ActiveWindow",
        "Window.ActivePage=Page[2]",
        "Page[2].Bounds",
        "Page[2].Rectangles.Add",
        "Rectangle[3].GeometricBounds=[0.590551,0.590551,2.16535,2.55906]",
        "Rectangle[3].Place(/photos/img3.jpg)",
        "DoScript(<94 bytes>,1246973031,[Rectangle[3]])",
        "ViewPreferences.HorizontalMeasurementUnits=2053991795",
        "ViewPreferences.VerticalMeasurementUnits=2053991795",
        "ViewPreferences.RulerOrigin=1380143983",
    };
    expected.insert(expected.end(), run.begin(), run.end());

    place_images_on_grid(&host, images(3), row_of_slots(2), "fill");

    EXPECT_EQ(host.trace(), expected);
    // The trace records only the size of a script, so the texts themselves are compared
    // separately.
    EXPECT_EQ(host.scripts(),
              std::vector<std::string>(3, "var f = arguments[0]; " + get_fit_command("fill")));

    // A given start page without a window: no window page is read or put.
    FakeHostSetup no_window = setup;
    no_window.window = false;
    no_window.pages_mm = {LETTER_MM, LETTER_MM};
    FakeHost quiet(no_window);
    // Fetching the page through the fake host leaves no trace line, so the expected list needs
    // none for it. One image in two slots leaves the second slot unused and adds no page.
    place_images_on_grid(&quiet, images(1), row_of_slots(2), "fill", quiet.page(2));
    // ActiveWindow is still asked once, in order to show the start page; as there is no window, no
    // put follows it.
    expected = expected_start;
    for (const char* line :
         {"ActiveWindow", "Page[2].Bounds", "Page[2].Bounds", "Page[2].Rectangles.Add",
          "Rectangle[1].GeometricBounds=[0.590551,0.590551,2.16535,2.55906]",
          "Rectangle[1].Place(/photos/img1.jpg)", "DoScript(<94 bytes>,1246973031,[Rectangle[1]])",
          "ViewPreferences.HorizontalMeasurementUnits=2053991795",
          "ViewPreferences.VerticalMeasurementUnits=2053991795",
          "ViewPreferences.RulerOrigin=1380143983"}) {
        expected.push_back(line);
    }
    EXPECT_EQ(quiet.trace(), expected);
}

TEST(Placement, ReadsEachPagesOriginOnceAndPlacesRelativeToIt) {
    FakeHostSetup setup;
    setup.pages_mm = {A4_MM};
    // Makes an origin carried over from page 1 visible: the first slot on an added page starts at
    // top 5 + 15 = 20 and left 300 + 15 = 315, not at 15, 15.
    setup.added_page_mm = Bounds{5, 300, 302, 510};  // added pages lie to the right of page 1
    FakeHost host(setup);

    place_images_on_grid(&host, images(5), row_of_slots(2), "fill");

    EXPECT_EQ(count_lines(host.trace(), "Page[1].Bounds"), 2);  // the start page is measured first
    EXPECT_EQ(count_lines(host.trace(), "Page[2].Bounds"), 1);
    EXPECT_EQ(count_lines(host.trace(), "Page[3].Bounds"), 1);
    const auto& frames = host.rectangles();
    ASSERT_EQ(frames.size(), 5u);
    // The second image still belongs to page 1, whose origin is 0, 0, so it keeps the second
    // slot's own x of 75.
    expect_bounds_near(*frames[1].bounds_mm, {15, 75, 55, 125});
    expect_bounds_near(*frames[2].bounds_mm, {20, 315, 60, 365});
    expect_bounds_near(*frames[3].bounds_mm, {20, 375, 60, 425});
    // The fifth image opens page 3. The fake host gives all added pages the same bounds, so its
    // numbers equal those of the third image on page 2.
    expect_bounds_near(*frames[4].bounds_mm, {20, 315, 60, 365});
}

// "Fill" with a capital checks only that the mode reaches get_fit_command unchanged; which command
// that yields is not laid down here.
TEST(Placement, RunsTheFitScriptOfTheModeOnEveryFrame) {
    for (const char* mode : {"fill", "center", "actual_size", "content_aware", "Fill"}) {
        SCOPED_TRACE(mode);
        FakeHost host;
        place_images_on_grid(&host, images(3), row_of_slots(2), mode);
        for (const RectangleRecord& frame : host.rectangles()) {
            EXPECT_EQ(frame.scripts,
                      std::vector<std::string>{"var f = arguments[0]; " + get_fit_command(mode)});
        }
    }
    // Here the script is spelled out, so a changed command shows up even though the loop above
    // takes its expectation from get_fit_command itself.
    FakeHost host;
    place_images_on_grid(&host, images(1), {SLOT}, "center");
    EXPECT_EQ(host.scripts(),
              std::vector<std::string>{"var f = arguments[0]; f.fit(FitOptions.PROPORTIONALLY); "
                                       "f.fit(FitOptions.CENTER_CONTENT);"});
}

// "向きを合わせて回転" off (the start) asks the host exactly what a run has always asked, byte for
// byte; on, only the fit script's text grows, in the same one DoScript per picture.
TEST(Placement, TurningToFramesChangesOnlyTheFitScriptsText) {
    // The scripts are literals and not built with get_fit_command, and they are compared byte for
    // byte. The line breaks and indentation in the actual_size script therefore count as well.
    const struct {
        const char* mode;
        const char* script;  // the fit script as every run before the option sent it
    } cases[] = {
        {"fill",
         "var f = arguments[0]; f.fit(FitOptions.FILL_PROPORTIONALLY); "
         "f.fit(FitOptions.CENTER_CONTENT);"},
        {"center",
         "var f = arguments[0]; f.fit(FitOptions.PROPORTIONALLY); "
         "f.fit(FitOptions.CENTER_CONTENT);"},
        {"content_aware", "var f = arguments[0]; f.fit(FitOptions.CONTENT_AWARE_FIT);"},
        {"actual_size",
         "var f = arguments[0]; \n"
         "            if (f.allGraphics.length > 0) {\n"
         "                f.allGraphics[0].horizontalScale = 100;\n"
         "                f.allGraphics[0].verticalScale = 100;\n"
         "            }\n"
         "            f.fit(FitOptions.CENTER_CONTENT);\n"
         "        "},
    };
    // Blanks the script size, the only part of the trace that may differ when turning is on.
    // "DoScript(<" has 10 characters, so erasing from 10 up to the '>' turns "DoScript(<94
    // bytes>," into "DoScript(<>,". The trace is a copy, so the host's own stays whole.
    const auto without_sizes = [](std::vector<std::string> trace) {
        for (std::string& line : trace) {
            if (line.starts_with("DoScript(<")) line.erase(10, line.find('>') - 10);
        }
        return trace;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        FakeHost before;
        // This run passes no options at all, so comparing it with the next one also proves that
        // the default equals turn_to_frame = false.
        place_images_on_grid(&before, images(3), row_of_slots(2), c.mode);
        EXPECT_EQ(before.scripts(), std::vector<std::string>(3, c.script));
        FakeHost off;
        PlacementOptions options;
        options.turn_to_frame = false;
        place_images_on_grid(&off, images(3), row_of_slots(2), c.mode, nullptr, options);
        EXPECT_EQ(off.trace(), before.trace());
        EXPECT_EQ(off.scripts(), before.scripts());

        FakeHost on;
        options.turn_to_frame = true;
        place_images_on_grid(&on, images(3), row_of_slots(2), c.mode, nullptr, options);
        EXPECT_EQ(without_sizes(on.trace()), without_sizes(before.trace()));
        // The plain script loses its prefix through substr and gets it back in front of the turn
        // command. The result is prefix, turn, fit: turning has to come before fitting, since the
        // fit depends on how the picture lies.
        const std::string turned = std::string(FIT_SCRIPT_PREFIX) + get_turn_to_frame_command() +
                                   std::string(c.script).substr(FIT_SCRIPT_PREFIX.size());
        EXPECT_EQ(on.scripts(), std::vector<std::string>(3, turned));
    }
}

// The callback runs after each fitted image, and returning false ends the run before anything is
// done for the next one. Stopping after image 3 of 8 with three slots therefore leaves one page,
// although image 4 would have needed a second.
TEST(Placement, ProgressSeesEveryImageAndItsStopEndsTheRunWithTheViewPutBack) {
    // Eight images into three slots a page: pages 1, 1, 1, 2, 2, 2, 3, 3.
    const struct {
        const char* name;
        // The count passed to the callback starts at 1, so 0 never matches it and the callback
        // keeps returning true.
        std::size_t stop_after;  // 0: never stops
        int page_count;
    } cases[] = {
        {"never stops", 0, 3},
        {"after the first image", 1, 1},
        {"on the page boundary: no page added for the next image", 3, 1},
        {"in the middle of a page", 5, 2},
        {"before the last image", 7, 3},
        {"after the last image: nothing left to stop", 8, 3},
    };
    const std::vector<std::string> paths = images(8);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host(pages(1));
        const ViewState before = host.view();
        std::vector<std::pair<std::size_t, std::size_t>> seen;
        std::size_t frames_when_told = 0;
        bool told_after_fit = true;
        PlacementOptions options;
        options.progress = [&](std::size_t placed, std::size_t total) {
            seen.emplace_back(placed, total);
            frames_when_told = host.rectangles().size();
            // The newest frame must already have its one fit script when the callback hears of it.
            // The &= keeps a single miss from being hidden by later good calls.
            told_after_fit &= host.rectangles().back().scripts.size() == 1;
            return placed != c.stop_after;
        };
        place_images_on_grid(&host, paths, row_of_slots(3), "fill", nullptr, options);

        // A stop after image 8 gives the same count as no stop, as the whole list is done by then.
        const std::size_t placed = c.stop_after == 0 ? paths.size() : c.stop_after;
        ASSERT_EQ(seen.size(), placed);
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i], std::pair(i + 1, paths.size()));
        }
        EXPECT_EQ(frames_when_told, placed);
        EXPECT_TRUE(told_after_fit);
        const auto& frames = host.rectangles();
        ASSERT_EQ(frames.size(), placed);
        for (std::size_t i = 0; i < placed; ++i) {
            EXPECT_EQ(frames[i].placed, paths[i]);
            EXPECT_EQ(frames[i].scripts.size(), 1u);
        }
        EXPECT_EQ(host.page_count(), c.page_count);
        // Nothing but the put-back follows the last fitted frame.
        const auto& trace = host.trace();
        const auto last_fit = std::find_if(trace.rbegin(), trace.rend(), [](const std::string& l) {
            return l.rfind("DoScript(", 0) == 0;
        });
        ASSERT_NE(last_fit, trace.rend());
        // The distance from the last fit to rend() is its index plus 1, the position of the line
        // after it. With 10 lines and the fit at index 6, last_fit is rbegin() + 3 and the
        // distance is 10 - 3 = 7.
        EXPECT_EQ(lines_from(trace, static_cast<std::size_t>(trace.rend() - last_fit)),
                  put_lines(before));
        expect_view_eq(host.view(), before);
    }
}

// Catches PlacementError alone; an exception of another type leaves this function and fails the
// test that called it. The whole message has to match, not just a part.
void expect_placement_error(const std::function<void()>& run, const std::string& text) {
    try {
        run();
        ADD_FAILURE() << "no error";
    } catch (const PlacementError& error) {
        EXPECT_EQ(error.what(), text);
    }
}

TEST(Placement, RefusesWithoutDocumentOrSlotsBeforeChangingAnything) {
    const std::string no_document = "InDesignドキュメントが見つかりません。";
    expect_placement_error([] { place_images_on_grid(nullptr, images(1), {SLOT}, "fill"); },
                           no_document);

    FakeHostSetup empty;
    empty.document_count = 0;
    FakeHost closed(empty);
    expect_placement_error([&] { place_images_on_grid(&closed, images(1), {SLOT}, "fill"); },
                           no_document);
    EXPECT_EQ(closed.trace(), std::vector<std::string>{"Documents.Count"});

    // The same host serves all the refusals below, so its trace staying empty shows that none of
    // them reached it.
    FakeHost host;
    expect_placement_error([&] { place_images_on_grid(&host, images(2), {}, "fill"); },
                           "配置枠がありません。レイアウトの設定を確認してください。");
    EXPECT_TRUE(host.trace().empty());

    // Slots that no one could see or that the host would take as inverted or not as numbers:
    // refused like no slot, also with nothing to place.
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* what;
        RectDefinition slot;
    } unusable[] = {
        {"negative width (gap 200)", {15, 15, -5, 40, 0, 1}},
        {"height 0 (ratios 0, 0)", {15, 18, 50, 0, 1, 0}},
        {"negative height (ratios -1, 2)", {15, 15, 50, -264, 0, 1}},
        {"height not finite (ratio inf)", {15, 15, 50, inf, 0, 1}},
        {"not a number (ratio nan)", {15, 15, 50, std::nan(""), 0, 1}},
    };
    for (const auto& c : unusable) {
        // The unusable slot stands behind a good one: a single bad slot refuses the whole list,
        // and it does so even for 0 images.
        for (const int count : {2, 0}) {
            SCOPED_TRACE(std::string(c.what) + ", images: " + std::to_string(count));
            expect_placement_error(
                [&] {
                    place_images_on_grid(&host, images(count), {SLOT, c.slot}, "fill");
                },
                "配置枠がありません。レイアウトの設定を確認してください。");
            EXPECT_TRUE(host.trace().empty());
        }
    }

    // Nothing to place needs no slot.
    place_images_on_grid(&host, {}, {}, "fill");
    // An empty image list with an empty slot list is accepted and leaves the document as it was,
    // with no frame and its one page.
    EXPECT_TRUE(host.rectangles().empty());
    EXPECT_EQ(host.page_count(), 1);
}

// The number (from 1) of the call that `line` records in a clean run of four images into four
// slots.
int call_number_of(const std::string& line) {
    // fail_call counts from 1, so the index found gets 1 added. The number holds only for a run
    // that makes the same calls up to that point, which is why run_four_images uses the same
    // images, slots, mode and default setup.
    FakeHost clean;
    place_images_on_grid(&clean, images(4), row_of_slots(4), "fill");
    const auto& trace = clean.trace();
    return static_cast<int>(std::find(trace.begin(), trace.end(), line) - trace.begin()) + 1;
}

// Gives the text of the host's error, or nullopt when the run ends normally.
std::optional<std::string> run_four_images(FakeHost& host) {
    return host_error_of([&] { place_images_on_grid(&host, images(4), row_of_slots(4), "fill"); });
}

TEST(Placement, FailingPlaceOfTheThirdFrameKeepsTheFirstTwoAndPutsTheViewBack) {
    const int third_place = call_number_of("Rectangle[3].Place(/photos/img3.jpg)");
    FakeHost host;
    const ViewState before = host.view();
    host.fail_call(third_place, "ファイルを配置できません");
    EXPECT_EQ(run_four_images(host), "ファイルを配置できません");
    const auto& frames = host.rectangles();
    ASSERT_EQ(frames.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(frames[i].placed && frames[i].bounds && frames[i].scripts.size() == 1);
    }
    // The third frame was added and given its bounds before its Place failed. It stays in the
    // document, empty and unfitted; the run does not take it away again.
    EXPECT_TRUE(frames[2].bounds);
    EXPECT_FALSE(frames[2].placed);
    EXPECT_TRUE(frames[2].scripts.empty());
    expect_view_eq(host.view(), before);
    // third_place counts from 1, so used as a position from 0 it points at the line just after the
    // failing call. Only the three put-backs may stand there.
    EXPECT_EQ(lines_from(host.trace(), static_cast<std::size_t>(third_place)), put_lines(before));
}

TEST(Placement, FailingPutBackReplacesTheErrorAndEndsThePuttingBack) {
    const int first_place = call_number_of("Rectangle[1].Place(/photos/img1.jpg)");
    FakeHost host;
    const ViewState before = host.view();
    host.fail_call(first_place, "place failed");
    // After the failing Place, call first_place + 1 puts back the horizontal unit and first_place
    // + 2 the vertical one. The second of these fails, so the ruler origin is never reached.
    host.fail_call(first_place + 2, "vertical unit cannot be put back");
    EXPECT_EQ(run_four_images(host), "vertical unit cannot be put back");
    // Starts from the switched settings and restores the horizontal unit alone, the one put-back
    // that succeeded.
    ViewState expected = switched_view();
    expected.horizontal_units = before.horizontal_units;
    expect_view_eq(host.view(), expected);
    // Failing calls are traced as well, so the trace ends exactly with the refused vertical
    // put-back.
    ASSERT_EQ(host.trace().size(), static_cast<std::size_t>(first_place) + 2);
    EXPECT_EQ(host.trace().back(), put_lines(before)[1]);
}

}  // namespace
}  // namespace tavrelle::host
