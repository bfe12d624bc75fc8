#pragma once

// What every backend of the host object model does, whichever host stands behind it: one typed
// suite that each backend's test program instantiates with a Backend of its own,
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Builtin, HostContract, ::testing::Types<BuiltinBackend>);
//
// A Backend is made afresh for every test and offers
//
//   Backend();                       a world of one open document with one page, A4 portrait
//                                    (0, 0, 297, 210 mm), shown in the front window; units
//                                    millimetres both ways, the spread as ruler origin
//   std::shared_ptr<Application> application();        that world's host, the same on each call
//   std::vector<Bounds> frames_mm();  where the rectangles made so far lie, y1, x1, y2, x2 in
//                                    millimetres, in the order they were made page by page
//   std::vector<ContractTextFrame> text_frames();      the same for the text frames made so
//                                    far (rectangles and text frames are told apart), each with
//                                    the Contents the host holds, as UTF-8, and its point size
//
// Rectangles that were deleted are not among frames_mm().
//
// What stays backend-specific (the trace of the fake, VARIANT types over COM, the built-in
// document's pages and scripts) is tested beside each backend.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "automation/host.h"
#include "automation/host_check.h"
#include "automation/indesign_connector.h"
#include "core/constants.h"
#include "near.h"

namespace tavrelle::host {

inline const Bounds CONTRACT_A4_MM = {0, 0, 297, 210};

// One text frame as its backend tells it.
struct ContractTextFrame {
    Bounds mm;             // y1, x1, y2, x2 in millimetres (NaN or the host's own where never put)
    std::string contents;  // UTF-8; empty where never put
    double point_size;     // in points; NaN (or the host's default) where never set
};

template <typename Backend>
class HostContract : public ::testing::Test {
  protected:
    std::shared_ptr<Application> app() { return backend_.application(); }
    std::shared_ptr<Document> document() {
        const auto document = app()->active_document();
        if (!document) ADD_FAILURE() << "no active document";
        return document;
    }
    std::shared_ptr<Page> page(int number) {
        const auto page = document()->page(number);
        if (!page) ADD_FAILURE() << "no page " << number;
        return page;
    }
    std::vector<Bounds> frames_mm() { return backend_.frames_mm(); }
    std::vector<ContractTextFrame> text_frames() { return backend_.text_frames(); }

    Backend backend_;
};

TYPED_TEST_SUITE_P(HostContract);

// The three view settings take other values and then, put back as read, read as before: the same
// values of the same types, and the page is measured as before.
TYPED_TEST_P(HostContract, ViewSettingsGoBackExactlyAsRead) {
    const auto prefs = this->document()->view_preferences();
    ASSERT_NE(prefs, nullptr);
    const Value h = prefs->horizontal_measurement_units(), v = prefs->vertical_measurement_units(),
                o = prefs->ruler_origin();
    EXPECT_EQ(h, Value{UNIT_MILLIMETERS});
    EXPECT_EQ(v, Value{UNIT_MILLIMETERS});
    EXPECT_EQ(o, Value{ORIGIN_SPREAD});

    prefs->set_horizontal_measurement_units(Value{ID_MILLIMETERS});
    prefs->set_vertical_measurement_units(Value{UNIT_POINTS});
    prefs->set_ruler_origin(Value{ID_PAGE_ORIGIN});
    EXPECT_EQ(prefs->horizontal_measurement_units(), Value{ID_MILLIMETERS});
    EXPECT_EQ(prefs->vertical_measurement_units(), Value{UNIT_POINTS});
    EXPECT_EQ(prefs->ruler_origin(), Value{ID_PAGE_ORIGIN});

    prefs->set_horizontal_measurement_units(h);
    prefs->set_vertical_measurement_units(v);
    prefs->set_ruler_origin(o);
    const auto again = this->document()->view_preferences();  // a fresh look at the document
    EXPECT_EQ(again->horizontal_measurement_units(), h);
    EXPECT_EQ(again->vertical_measurement_units(), v);
    EXPECT_EQ(again->ruler_origin(), o);
    EXPECT_EQ(this->page(1)->bounds(), CONTRACT_A4_MM);
}

// A page's Bounds and a frame's GeometricBounds are in the unit in force, x by the horizontal and
// y by the vertical one, whatever the ruler origin (the page lies at the origin).
TYPED_TEST_P(HostContract, BoundsFollowTheUnitsInForceBothWays) {
    struct Case {
        const char* name;
        std::int64_t horizontal, vertical;
        Bounds page;           // A4 in those units
        Bounds frame_in_unit;  // a frame put in those units...
        Bounds frame_mm;       // ...lands here
    };
    const double pt = POINTS_PER_INCH / MM_PER_INCH;
    const Case cases[] = {
        {"millimetres",
         UNIT_MILLIMETERS,
         UNIT_MILLIMETERS,
         {0, 0, 297, 210},
         {15, 15, 55, 65},
         {15, 15, 55, 65}},
        {"inches (the tool's ID_MILLIMETERS)",
         UNIT_INCHES,
         UNIT_INCHES,
         {0, 0, 297 / MM_PER_INCH, 210 / MM_PER_INCH},
         {0.5, 1, 2, 3},
         {12.7, 25.4, 50.8, 76.2}},
        {"points",
         UNIT_POINTS,
         UNIT_POINTS,
         {0, 0, 297 * pt, 210 * pt},
         {72, 36, 144, 108},
         {25.4, 12.7, 50.8, 38.1}},
        {"inches across, points down",
         UNIT_INCHES,
         UNIT_POINTS,
         {0, 0, 297 * pt, 210 / MM_PER_INCH},
         {72, 1, 144, 2},
         {25.4, 25.4, 50.8, 50.8}},
    };
    const auto prefs = this->document()->view_preferences();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefs->set_horizontal_measurement_units(Value{c.horizontal});
        prefs->set_vertical_measurement_units(Value{c.vertical});
        for (const auto origin : {ORIGIN_PAGE, ORIGIN_SPREAD}) {
            prefs->set_ruler_origin(Value{origin});
            EXPECT_TRUE(testing::is_near(this->page(1)->bounds(), c.page, testing::ROUNDING));
        }
        const auto frame = this->page(1)->add_rectangle();
        ASSERT_NE(frame, nullptr);
        frame->set_geometric_bounds(c.frame_in_unit);
        const std::vector<Bounds> frames = this->frames_mm();
        ASSERT_FALSE(frames.empty());
        EXPECT_TRUE(testing::is_near(frames.back(), c.frame_mm, testing::ROUNDING));

        // A caption's text frame takes its bounds the same way.
        const auto text_frame = this->page(1)->add_text_frame();
        ASSERT_NE(text_frame, nullptr);
        text_frame->set_geometric_bounds(c.frame_in_unit);
        const std::vector<ContractTextFrame> text_frames = this->text_frames();
        ASSERT_FALSE(text_frames.empty());
        EXPECT_TRUE(testing::is_near(text_frames.back().mm, c.frame_mm, testing::ROUNDING));
        EXPECT_EQ(this->frames_mm().size(), frames.size()) << "a text frame counted as a rectangle";
    }
}

// A text frame takes Contents as given (Japanese text, characters beyond the BMP, line breaks),
// each put replacing the last, and can be handed to DoScript as arguments[0] of the caption
// script, which leaves its bounds and text as they were.
TYPED_TEST_P(HostContract, TextFrameTakesContentsAndTheCaptionScript) {
    const auto app = this->app();
    const auto frame = this->page(1)->add_text_frame();
    ASSERT_NE(frame, nullptr);
    frame->set_geometric_bounds({200, 20, 210, 190});
    const std::string texts[] = {
        "夏の海　２０２４年８月",  // kana, kanji, ideographic space, full-width digits
        "𠮷野家の前で",            // U+20BB7: a surrogate pair in UTF-16
        "一行目\r二行目 🎉 end",    // a paragraph break, an emoji, plain ASCII
        "",                        // cleared
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        frame->set_contents(text);
        const std::vector<ContractTextFrame> text_frames = this->text_frames();
        ASSERT_EQ(text_frames.size(), 1u);
        EXPECT_EQ(text_frames[0].contents, text);
    }

    // Bytes that are not UTF-8 are taken as given or refused with a HostError, nothing else.
    const std::string broken = "\xE3\x81写真\xF0\xA0";
    try {
        frame->set_contents(broken);
        EXPECT_EQ(this->text_frames().at(0).contents, broken);
    } catch (const HostError& error) {
        EXPECT_STRNE(error.what(), "");
    } catch (...) {
        ADD_FAILURE() << "an error that is not a HostError";
    }

    const std::string caption = "𠮷田さんの写真";
    frame->set_contents(caption);
    const std::string script = std::string(FIT_SCRIPT_PREFIX) + get_caption_command(9.5);
    EXPECT_NO_THROW(app->do_script(script, ID_JAVASCRIPT, {frame}));
    const std::vector<ContractTextFrame> text_frames = this->text_frames();
    ASSERT_EQ(text_frames.size(), 1u);
    EXPECT_EQ(text_frames[0].contents, caption);
    EXPECT_TRUE(testing::is_near(text_frames[0].mm, Bounds{200, 20, 210, 190}, testing::ROUNDING));
    EXPECT_TRUE(this->frames_mm().empty());
}

// Pages.Item counts from 1 and fails past the last page; Pages.Add appends a page of the
// document's size, on which frames can be made, and which the window can be made to show.
TYPED_TEST_P(HostContract, PagesItemAndAdd) {
    const auto document = this->document();
    EXPECT_EQ(this->page(1)->bounds(), CONTRACT_A4_MM);
    for (const int number : {0, 2, -1}) {
        SCOPED_TRACE(number);
        EXPECT_THROW(document->page(number), HostError);
    }
    const auto added = document->add_page();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->bounds(), CONTRACT_A4_MM);
    EXPECT_EQ(this->page(2)->bounds(), CONTRACT_A4_MM);
    EXPECT_THROW(document->page(3), HostError);

    this->page(1)->add_rectangle()->set_geometric_bounds({10, 20, 30, 40});
    added->add_rectangle()->set_geometric_bounds({50, 60, 70, 80});
    const std::vector<Bounds> frames = this->frames_mm();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], (Bounds{10, 20, 30, 40}));
    EXPECT_EQ(frames[1], (Bounds{50, 60, 70, 80}));

    const auto window = this->app()->active_window();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->active_page(), nullptr);
    EXPECT_EQ(window->active_page()->bounds(), CONTRACT_A4_MM);
    EXPECT_NO_THROW(window->set_active_page(added));
    EXPECT_NO_THROW(window->set_active_page(this->page(1)));
}

// DoScript runs JavaScript with this host's frames; another language, or an object that is not
// this host's, is refused with HostError, and the host runs the next script as before.
TYPED_TEST_P(HostContract, DoScriptRefusesOtherLanguagesAndForeignObjects) {
    struct Foreign : Rectangle {
        void set_geometric_bounds(const Bounds&) override {}
        void place(const std::string&) override {}
    };
    const auto app = this->app();
    const auto frame = this->page(1)->add_rectangle();
    frame->set_geometric_bounds({10, 20, 50, 80});
    const std::string fit = std::string(FIT_SCRIPT_PREFIX) + get_fit_command("center");
    EXPECT_NO_THROW(app->do_script(fit, ID_JAVASCRIPT, {frame}));

    const struct {
        const char* name;
        std::function<void()> call;
    } refusals[] = {
        {"another language",
         [&] { app->do_script("f.fit(FitOptions.CENTER_CONTENT);", ID_JAVASCRIPT + 1, {frame}); }},
        {"another host's object",
         [&] { app->do_script(fit, ID_JAVASCRIPT, {std::make_shared<Foreign>()}); }},
        {"another host's object after one of this host",
         [&] {
             app->do_script(fit, ID_JAVASCRIPT, {frame, std::make_shared<Foreign>()});
         }},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        EXPECT_THROW(refusal.call(), HostError);
    }
    EXPECT_NO_THROW(app->do_script(fit, ID_JAVASCRIPT, {frame}));
}

// What the host refuses comes out as a HostError with a text, never as another exception, and the
// host goes on answering.
TYPED_TEST_P(HostContract, FailuresAreHostErrorsWithAText) {
    struct ForeignPage : Page {
        Bounds bounds() override { return {}; }
        std::shared_ptr<Rectangle> add_rectangle() override { return nullptr; }
    };
    struct ForeignTextFrame : TextFrame {
        void set_geometric_bounds(const Bounds&) override {}
        void set_contents(const std::string&) override {}
    };
    const auto app = this->app();
    const auto document = this->document();
    const auto prefs = document->view_preferences();
    const std::string caption = std::string(FIT_SCRIPT_PREFIX) + get_caption_command(12);
    const struct {
        const char* name;
        std::function<void()> call;
    } failures[] = {
        {"Pages.Item(0)", [&] { document->page(0); }},
        {"Pages.Item past the last page", [&] { document->page(7); }},
        {"ActivePage put of another host's page",
         [&] { app->active_window()->set_active_page(std::make_shared<ForeignPage>()); }},
        {"ActivePage put of no page", [&] { app->active_window()->set_active_page(nullptr); }},
        // Refused at the put, or taken and then no length can be told in it.
        {"a unit code the host does not know",
         [&] {
             try {
                 prefs->set_horizontal_measurement_units(Value{std::int64_t{12345}});
                 document->page(1)->bounds();
             } catch (...) {
                 prefs->set_horizontal_measurement_units(Value{UNIT_MILLIMETERS});
                 throw;
             }
         }},
        {"a text frame's GeometricBounds under a unit the host does not know",
         [&] {
             const auto text_frame = document->page(1)->add_text_frame();
             try {
                 prefs->set_vertical_measurement_units(Value{std::int64_t{12345}});
                 text_frame->set_geometric_bounds({10, 10, 20, 20});
             } catch (...) {
                 prefs->set_vertical_measurement_units(Value{UNIT_MILLIMETERS});
                 throw;
             }
         }},
        {"the caption script with another host's text frame",
         [&] { app->do_script(caption, ID_JAVASCRIPT, {std::make_shared<ForeignTextFrame>()}); }},
        {"the caption script in another language",
         [&] {
             app->do_script(caption, ID_JAVASCRIPT + 1, {document->page(1)->add_text_frame()});
         }},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        try {
            failure.call();
            ADD_FAILURE() << "no error";
        } catch (const HostError& error) {
            EXPECT_STRNE(error.what(), "");
        } catch (...) {
            ADD_FAILURE() << "an error that is not a HostError";
        }
        EXPECT_EQ(app->document_count(), 1);
        EXPECT_EQ(this->page(1)->bounds(), CONTRACT_A4_MM);
    }
}

// A rectangle keeps the Label it is given; the host check's script, handed the rectangle as
// arguments[0], writes it too; Delete takes the rectangle off its page, after which each of its
// members fails with HostError and the others' go on.
TYPED_TEST_P(HostContract, RectangleTakesALabelAndGoesWithDelete) {
    const auto app = this->app();
    const auto kept = this->page(1)->add_rectangle();
    kept->set_geometric_bounds({10, 20, 30, 40});
    const auto frame = this->page(1)->add_rectangle();
    frame->set_geometric_bounds({50, 60, 70, 80});
    EXPECT_EQ(frame->label(), "");
    frame->set_label("写真 𠮷 \"1\"");
    EXPECT_EQ(frame->label(), "写真 𠮷 \"1\"");
    app->do_script(std::string(FIT_SCRIPT_PREFIX) + get_label_command(HOST_CHECK_LABEL),
                   ID_JAVASCRIPT, {frame});
    EXPECT_EQ(frame->label(), HOST_CHECK_LABEL);
    EXPECT_EQ(kept->label(), "");

    frame->remove();
    EXPECT_EQ(this->frames_mm(), (std::vector<Bounds>{{10, 20, 30, 40}}));
    const struct {
        const char* name;
        std::function<void()> call;
    } gone[] = {
        {"Label get", [&] { frame->label(); }},
        {"Label put", [&] { frame->set_label("again"); }},
        {"GeometricBounds",
         [&] {
             frame->set_geometric_bounds({1, 2, 3, 4});
         }},
        {"Delete again", [&] { frame->remove(); }},
    };
    for (const auto& call : gone) {
        SCOPED_TRACE(call.name);
        EXPECT_THROW(call.call(), HostError);
    }
    EXPECT_EQ(kept->label(), "");
    EXPECT_EQ(this->frames_mm(), (std::vector<Bounds>{{10, 20, 30, 40}}));
}

// The text size unit is read as the host holds it (points in this world), and the caption script
// sets its size in points, read from the measurement string it sends.
TYPED_TEST_P(HostContract, TextSizeUnitAndTheCaptionSize) {
    const auto prefs = this->document()->view_preferences();
    EXPECT_EQ(prefs->text_size_measurement_units(), Value{UNIT_POINTS});
    const auto frame = this->page(1)->add_text_frame();
    frame->set_geometric_bounds({200, 20, 210, 190});
    for (const double size : {9.5, 8.0, 1296.0}) {
        SCOPED_TRACE(size);
        this->app()->do_script(std::string(FIT_SCRIPT_PREFIX) + get_caption_command(size),
                               ID_JAVASCRIPT, {frame});
        EXPECT_TRUE(
            testing::is_near(this->text_frames().at(0).point_size, size, testing::ROUNDING));
    }
}

REGISTER_TYPED_TEST_SUITE_P(HostContract, ViewSettingsGoBackExactlyAsRead,
                            BoundsFollowTheUnitsInForceBothWays, PagesItemAndAdd,
                            DoScriptRefusesOtherLanguagesAndForeignObjects,
                            TextFrameTakesContentsAndTheCaptionScript,
                            FailuresAreHostErrorsWithAText, RectangleTakesALabelAndGoesWithDelete,
                            TextSizeUnitAndTheCaptionSize);

}  // namespace tavrelle::host
