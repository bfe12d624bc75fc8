// The built-in document as the connector drives it: units and bounds, pages, Place, and the
// tool's fit scripts run in the JavaScript engine, checked against geometry worked out by hand.
// What every host does (units, bounds, pages, DoScript's refusals) is the host contract's, run on
// this document by builtin_contract_test.cpp.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "automation/builtin/builtin_app.h"
#include "automation/builtin/builtin_application.h"
#include "automation/builtin/builtin_text_frame.h"
#include "automation/indesign_connector.h"
#include "core/constants.h"
#include "near.h"
#include "test_images.h"

namespace tavrelle::host {
namespace {

using testing::is_near;
using testing::ROUNDING;  // the model's own arithmetic; the fits compute in mm

// Checks edge by edge, so a failure points at the edge that is off. RectMm is written left, top,
// right, bottom, while Bounds is top, left, bottom, right; {20, 10, 80, 50} here is the same frame
// as the Bounds {10, 20, 50, 80}.
void expect_rect(const RectMm& actual, const RectMm& expected) {
    EXPECT_TRUE(is_near(actual.left, expected.left, ROUNDING));
    EXPECT_TRUE(is_near(actual.top, expected.top, ROUNDING));
    EXPECT_TRUE(is_near(actual.right, expected.right, ROUNDING));
    EXPECT_TRUE(is_near(actual.bottom, expected.bottom, ROUNDING));
}

// GoogleTest builds a new fixture for each test, so each starts with an app_ of its own and its
// first document. The FileFolder base supplies the folder and the write helpers for picture files.
class BuiltinModelTest : public ::testing::Test, protected test::FileFolder {
  protected:
    // Looked up on each call, so after new_document it reaches the new document; a reference kept
    // from before would not.
    BuiltinDocument& document() { return *app_.document(); }
    // A frame of 60 × 40 mm at left 20, top 10 (centre 50, 30) on page 1, given in millimetres.
    std::shared_ptr<BuiltinFrame> frame() {
        auto frame = document().pages()[0]->add_frame();
        // Read in the document's current units, which are millimetres at the start; a test that
        // changes the units first would get a frame of another size.
        frame->set_geometric_bounds({10, 20, 50, 80});
        return frame;
    }
    // Joins the fit command to its prefix and hands the frame over as the script's only argument,
    // so the script goes through the real engine. A script error comes out as HostError and, if
    // not caught, fails the test.
    void run_fit(const std::string& fit_mode, const std::shared_ptr<BuiltinFrame>& frame) {
        const std::string script = std::string(FIT_SCRIPT_PREFIX) + get_fit_command(fit_mode);
        app_.do_script(script, ID_JAVASCRIPT, {frame});
    }

    BuiltinApplication app_;
};

TEST_F(BuiltinModelTest, StartsWithOneA4DocumentShowingPageOne) {
    EXPECT_EQ(app_.document_count(), 1);
    auto prefs = app_.active_document()->view_preferences();
    EXPECT_EQ(prefs->horizontal_measurement_units(), Value{UNIT_MILLIMETERS});
    EXPECT_EQ(prefs->vertical_measurement_units(), Value{UNIT_MILLIMETERS});
    EXPECT_EQ(prefs->ruler_origin(), Value{ORIGIN_SPREAD});
    // Top, left, bottom, right: 297 high and 210 wide, compared exactly and not within ROUNDING.
    EXPECT_EQ(app_.active_document()->page(1)->bounds(), (Bounds{0, 0, 297, 210}));
    ASSERT_NE(app_.active_window(), nullptr);
    // Compares pointers, so the window and the document must hand out the same object for page 1,
    // not two equal ones.
    EXPECT_EQ(app_.active_window()->active_page(), app_.active_document()->page(1));
    EXPECT_EQ(document().pages().size(), 1u);
}

TEST_F(BuiltinModelTest, UnknownCodesAndOtherValueTypesFailAndChangeNothing) {
    auto prefs = document().view_preferences();
    // Moved off the starting millimetres first, so a refused value that reset the units would show
    // in the check at the end. The vertical units stay in millimetres, which also shows that the
    // two are set independently.
    prefs->set_horizontal_measurement_units(Value{UNIT_POINTS});
    // An unknown integer, a code that belongs to the ruler origin, a double, a string, a
    // default-made Value and a bool: the setter has to look at the type held as well as at the
    // number.
    const Value wrong[] = {Value{std::int64_t{12345}},
                           Value{ORIGIN_PAGE},
                           Value{2053991795.0},
                           Value{std::string("zmms")},
                           Value{},
                           Value{true}};
    for (const Value& value : wrong) {
        // The index tells which type the Value holds, enough to find the failing row without
        // printing the value.
        SCOPED_TRACE(value.index());
        EXPECT_THROW(prefs->set_horizontal_measurement_units(value), HostError);
        EXPECT_THROW(prefs->set_vertical_measurement_units(value), HostError);
    }
    for (const Value& value : {Value{UNIT_MILLIMETERS}, Value{1380143216.0}, Value{}})
        EXPECT_THROW(prefs->set_ruler_origin(value), HostError);
    EXPECT_EQ(prefs->horizontal_measurement_units(), Value{UNIT_POINTS});
    EXPECT_EQ(prefs->vertical_measurement_units(), Value{UNIT_MILLIMETERS});
    EXPECT_EQ(prefs->ruler_origin(), Value{ORIGIN_SPREAD});
    try {
        prefs->set_ruler_origin(Value{std::int64_t{42}});
    } catch (const HostError& error) {
        EXPECT_NE(std::string(error.what()).find("42"), std::string::npos) << error.what();
    }
}

TEST_F(BuiltinModelTest, PagesAddAtTheDocumentSizeAndOwnTheirFrames) {
    // new_document takes width, then height, so the Bounds expected below read 210 (bottom) before
    // 148 (right). The added page must take this size and not the A4 of the document it replaced.
    app_.new_document(148, 210);
    auto page2 = app_.active_document()->add_page();
    EXPECT_EQ(document().pages().size(), 2u);
    EXPECT_EQ(app_.active_document()->page(2), page2);
    EXPECT_EQ(page2->bounds(), (Bounds{0, 0, 210, 148}));
    page2->add_rectangle();
    EXPECT_TRUE(document().pages()[0]->frames().empty());
    EXPECT_EQ(document().pages()[1]->frames().size(), 1u);
    // Page numbers count from 1, so with two pages 0 and 3 lie just outside the range. The index
    // into pages() and active_page_index() count from 0, which is why page 2 is index 1 below.
    for (const int number : {0, 3, -1})
        EXPECT_THROW(app_.active_document()->page(number), HostError);

    app_.active_window()->set_active_page(page2);
    EXPECT_EQ(document().active_page_index(), 1);
    EXPECT_EQ(app_.active_window()->active_page(), page2);
}

// Both kinds of frame in the one order they were made, also after a frame is deleted.
TEST_F(BuiltinModelTest, FramesOfBothKindsKeepTheOrderTheyWereMadeIn) {
    auto& page = *document().pages()[0];
    // Plain addresses let both frame types share one list. They are only compared, never followed,
    // and stay distinct because the page keeps the frames after the returned pointers are dropped.
    std::vector<const void*> made;
    for (const bool text : {false, true, false, false, true}) {
        if (text)
            made.push_back(page.add_text_frame().get());
        else
            made.push_back(page.add_frame().get());
    }
    // Walks the page afresh on each call, so the same lambda serves before and after the deletion.
    const auto stacked = [&] {
        std::vector<const void*> order;
        page.for_each_in_stacking_order(
            [&](const BuiltinFrame& frame) { order.push_back(&frame); },
            [&](const BuiltinTextFrame& text) { order.push_back(&text); });
        return order;
    };
    EXPECT_EQ(stacked(), made);
    // frames() holds the picture frames only. Of picture, text, picture, picture, text, its index
    // 1 is the third one made, so the entry to drop from the list is at index 2.
    page.frames()[1]->remove();
    made.erase(made.begin() + 2);
    EXPECT_EQ(stacked(), made);
}

TEST_F(BuiltinModelTest, NewDocumentReplacesTheOldOneWhoseObjectsFailCleanly) {
    // These pointers keep the page and the frame alive after their document is replaced. Calls on
    // them must therefore end in a HostError and not act on the new document.
    auto old_page = app_.active_document()->page(1);
    auto old_frame = old_page->add_rectangle();
    app_.new_document(297, 210);
    EXPECT_EQ(document().pages().size(), 1u);
    EXPECT_TRUE(document().pages()[0]->frames().empty());
    EXPECT_EQ(app_.active_document()->page(1)->bounds(), (Bounds{0, 0, 210, 297}));
    EXPECT_THROW(old_page->bounds(), HostError);
    EXPECT_THROW(old_frame->set_geometric_bounds({0, 0, 1, 1}), HostError);
    EXPECT_THROW(app_.active_window()->set_active_page(old_page), HostError);
    // A zero width, a height that is too large and a NaN. NaN compares false with everything, so a
    // range check that only asks whether a value is too small or too large would let it through.
    for (const auto& [w, h] : {std::pair{0.0, 100.0}, {100.0, 6000.0}, {NAN, 100.0}})
        EXPECT_THROW(app_.new_document(w, h), HostError);
    // The refused sizes must leave the current document in place, still 297 mm wide.
    EXPECT_EQ(document().width_mm(), 297);
}

// The model shows nothing itself: make_builtin_application asks the presenter, which only a program
// with the document window installs (this test program links none).
TEST_F(BuiltinModelTest, PresentsThroughThePresenterOnly) {
    // Static, as is asked below, so that the presenter lambda can write to them without capturing
    // anything.
    static BuiltinApplication* presented = nullptr;
    EXPECT_NO_THROW(app_.present());
    static bool asked = true;
    BuiltinApplication::set_presenter([](BuiltinApplication& shown, bool was_asked) {
        presented = &shown;
        asked = was_asked;
    });
    app_.present();
    EXPECT_EQ(presented, &app_);
    EXPECT_TRUE(asked);
    // This presents the shared builtin_application(), not the fixture's app_, and passes false
    // where present() passes true.
    ASSERT_NE(make_builtin_application(), nullptr);
    EXPECT_EQ(presented, &builtin_application());
    EXPECT_FALSE(asked);
    // The presenter is set for the whole program and not for one application; left in place, it
    // would be called in later tests too.
    BuiltinApplication::set_presenter(nullptr);
    presented = nullptr;
    app_.present();
    EXPECT_EQ(presented, nullptr);
}

// The count runs on through the test: 2 after adding the frame and setting its bounds, 3 after
// Place, 4 after the script. A change announced twice, or not at all, shifts the numbers after it.
TEST_F(BuiltinModelTest, NotifiesOncePerChangeAndOncePerScript) {
    int calls = 0;
    app_.add_observer([&calls] { ++calls; });
    const auto before = app_.revision();
    auto f = frame();  // add + bounds
    EXPECT_EQ(calls, 2);
    f->place(write(QStringLiteral("l.png"), test::grey_image({800, 400})));
    EXPECT_EQ(calls, 3);
    run_fit("fill", f);  // two fits, one announcement
    EXPECT_EQ(calls, 4);
    EXPECT_GT(app_.revision(), before);
}

// Fit scripts on a landscape image (80 × 40 mm, detail at its right end) and a portrait one
// (30 × 60 mm, detail at its top) in the 60 × 40 mm frame at (20, 10), centre (50, 30).
TEST_F(BuiltinModelTest, FitScriptsGiveTheHandWorkedGeometry) {
    // At full size 10 pixels make a millimetre, so 800 × 400 pixels give 80 × 40 mm. The detail
    // fills the last 100 of the 800 columns.
    const std::string landscape = write(QStringLiteral("landscape.png"),
                                        test::grey_image({800, 400}, QRect(700, 0, 100, 400)));
    const std::string portrait =
        write(QStringLiteral("portrait.png"), test::grey_image({300, 600}, QRect(0, 0, 300, 75)));
    struct Case {
        const char* fit_mode;
        const std::string* image;
        double scale;
        RectMm graphic;
    };
    // To work a row out: the portrait at 200 % is 60 × 120 mm, and centred on (50, 30) it runs
    // from 20 to 80 across and from 30 - 60 = -30 to 30 + 60 = 90 down. For content_aware, the
    // landscape is 20 mm wider than the frame; centred its left would be 10, and pulled fully to
    // the right edge it is 0.
    const Case cases[] = {
        // cover: max(60/80, 40/40) = 1, centred
        {"fill", &landscape, 100, {10, 10, 90, 50}},
        // cover: max(60/30, 40/60) = 2 → 60 × 120, centred
        {"fill", &portrait, 200, {20, -30, 80, 90}},
        // inside: min(0.75, 1) → 60 × 30, centred
        {"center", &landscape, 75, {20, 15, 80, 45}},
        // inside: min(2, 2/3) → 20 × 40, centred
        {"center", &portrait, 200.0 / 3, {40, 10, 60, 50}},
        // any other mode is "center"
        {"Fill", &landscape, 75, {20, 15, 80, 45}},
        // back to 100 % from 50 %, centred
        {"actual_size", &landscape, 100, {10, 10, 90, 50}},
        {"actual_size", &portrait, 100, {35, 0, 65, 60}},
        // cover at 100 %; the detail at the right pulls the crop to the frame's right edge
        {"content_aware", &landscape, 100, {0, 10, 80, 50}},
        // cover at 200 % (60 × 120); the detail at the top keeps the graphic's top at the frame's
        {"content_aware", &portrait, 200, {20, 10, 80, 130}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fit_mode) + " " + *c.image);
        auto f = frame();
        f->place(*c.image);
        // Starts from a scale that no row expects, so a script that changes nothing, or multiplies
        // the scale it finds, gives a wrong result.
        f->set_horizontal_scale(50);
        f->set_vertical_scale(50);
        run_fit(c.fit_mode, f);
        // An ASSERT, because the lines below follow the pointer.
        ASSERT_NE(f->graphic(), nullptr);
        EXPECT_TRUE(is_near(f->graphic()->horizontal_scale, c.scale, ROUNDING));
        EXPECT_TRUE(is_near(f->graphic()->vertical_scale, c.scale, ROUNDING));
        expect_rect(f->graphic()->rect_mm(), c.graphic);
        expect_rect(f->bounds_mm(), {20, 10, 80, 50});  // fitting never moves the frame
    }
}

// With no picture placed, allGraphics is empty, so each script has to cope with that before it
// touches a graphic.
TEST_F(BuiltinModelTest, EveryFitScriptRunsOnAnEmptyFrame) {
    for (const char* mode : {"fill", "center", "actual_size", "content_aware"}) {
        SCOPED_TRACE(mode);
        auto f = frame();
        EXPECT_NO_THROW(run_fit(mode, f));
        EXPECT_EQ(f->graphic(), nullptr);
    }
}

// Place alone does not fit: the 80 × 40 mm picture starts at the frame's corner (20, 10) and runs
// to 100, past the frame's right edge at 80.
TEST_F(BuiltinModelTest, PlacedGraphicSitsAtTheFrameTopLeftAtFullSize) {
    auto f = frame();
    f->place(write(QStringLiteral("l.png"), test::grey_image({800, 400})));
    ASSERT_NE(f->graphic(), nullptr);
    EXPECT_EQ(f->graphic()->kind, GraphicKind::raster);
    EXPECT_EQ(f->graphic()->horizontal_scale, 100);
    expect_rect(f->graphic()->rect_mm(), {20, 10, 100, 50});
}

TEST_F(BuiltinModelTest, MissingOrUnopenableFilesFailNamingTheFile) {
    auto f = frame();
    // A missing file whose name has a space and Japanese characters, which must come back
    // unchanged in the message, and a folder, which exists but is no file to open.
    const std::string paths[] = {dir_.filePath(QStringLiteral("写真 なし.jpg")).toStdString(),
                                 dir_.path().toStdString()};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        try {
            f->place(path);
            ADD_FAILURE() << "placed";
        } catch (const HostError& error) {
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        }
        // A failed Place must leave the frame empty; the second path is tried on the same frame.
        EXPECT_EQ(f->graphic(), nullptr);
    }
}

// Unlike a missing file, an unreadable one does not make Place fail. The placeholder already has
// the frame's 60 × 40 mm, so covering the frame leaves its rectangle as it was.
TEST_F(BuiltinModelTest, AFileNoReaderUnderstandsBecomesAPlaceholderOfTheFrameSize) {
    auto f = frame();
    f->place(write_bytes(QStringLiteral("broken.png"), QByteArray("not an image at all")));
    ASSERT_NE(f->graphic(), nullptr);
    EXPECT_EQ(f->graphic()->kind, GraphicKind::unreadable);
    expect_rect(f->graphic()->rect_mm(), {20, 10, 80, 50});
    EXPECT_NO_THROW(run_fit("content_aware", f));
    expect_rect(f->graphic()->rect_mm(), {20, 10, 80, 50});
}

TEST_F(BuiltinModelTest, ScriptErrorsCarryTheEnginesMessageAndLine) {
    auto f = frame();
    struct Case {
        const char* script;
        const char* expected;  // in the error's text
    };
    // Lines count from 1 in the script as passed in, so any text the engine puts around it must
    // not shift them. The TypeError row needs the frame still empty: allGraphics[0] is then
    // undefined. That is why the picture is placed only after this loop.
    const Case cases[] = {
        {"var f = arguments[0];\nf.nosuch();", "（2 行目）"},
        {"var f = arguments[0];\n\nf.fit(FitOptions.NO_SUCH_OPTION);", "（3 行目）"},
        {"var x = ;", "（1 行目）: SyntaxError"},
        {"throw new Error('boom');", "boom"},
        {"\n\nthrow 'a string';", "a string"},
        {"arguments[0].allGraphics[0].horizontalScale = 10;", "TypeError"},
        {"arguments[0].fit(FitOptions.CENTER_CONTENT); nosuch;", "ReferenceError"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        try {
            app_.do_script(c.script, ID_JAVASCRIPT, {f});
            ADD_FAILURE() << "no error";
        } catch (const HostError& error) {
            EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos)
                << error.what();
        }
    }
    f->place(write(QStringLiteral("l.png"), test::grey_image({800, 400})));
    // Scales that are no positive number fail instead of being dropped.
    for (const char* value : {"-5", "0", "Infinity", "'abc'", "{}"}) {
        SCOPED_TRACE(value);
        // 'abc' and {} become NaN when turned into numbers, and Infinity is a number but not a
        // finite one, so testing for greater than zero is not enough.
        EXPECT_THROW(app_.do_script(
                         std::string("arguments[0].allGraphics[0].verticalScale = ") + value + ";",
                         ID_JAVASCRIPT, {f}),
                     HostError);
        // Still the 100 that Place gave, so a refused value leaves no trace for the next round.
        EXPECT_EQ(f->graphic()->vertical_scale, 100);
    }
    // The engine is still usable after errors.
    app_.do_script("arguments[0].allGraphics[0].verticalScale = 25;", ID_JAVASCRIPT, {f});
    EXPECT_EQ(f->graphic()->vertical_scale, 25);
}

TEST_F(BuiltinModelTest, ConnectorPlacesFramesAtTheSlotsInMillimetres) {
    const std::string image = write(QStringLiteral("l.png"), test::grey_image({800, 400}));
    // Two slots for three pictures: the third goes to the first slot of a page the connector adds.
    // The second slot starts at 70, 15 and is 50 × 40, so its frame ends at 120, 55.
    const std::vector<RectDefinition> grid = {{15, 15, 50, 40, 0, 0}, {70, 15, 50, 40, 0, 1}};
    place_images_on_grid(&app_, {image, image, image}, grid, "fill");
    ASSERT_EQ(document().pages().size(), 2u);
    expect_rect(document().pages()[0]->frames()[1]->bounds_mm(), {70, 15, 120, 55});
    expect_rect(document().pages()[1]->frames()[0]->bounds_mm(), {15, 15, 65, 55});
    // The run ends with the last page it filled on show, index 1 for page 2.
    EXPECT_EQ(document().active_page_index(), 1);
    EXPECT_EQ(document().view_preferences()->horizontal_measurement_units(),
              Value{UNIT_MILLIMETERS});
    const auto size = get_active_document_page_size(&app_);
    ASSERT_TRUE(size.has_value());
    EXPECT_TRUE(is_near(size->width, 210, ROUNDING));
    EXPECT_TRUE(is_near(size->height, 297, ROUNDING));
}

}  // namespace
}  // namespace tavrelle::host
