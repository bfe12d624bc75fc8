// The COM backend under Wine: the real connector drives the COM backend, which drives the test
// server over COM; the server answers for a FakeHost of its own, so its trace must equal, line for
// line, the trace of a FakeHost driven directly by the connector with the same world.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "automation/com/application_identity.h"
#include "automation/com/com_application.h"
#include "automation/com/com_host_win.h"
#include "automation/com/dispatch_win.h"
#include "automation/host_check.h"
#include "automation/indesign_connector.h"
#include "core/constants.h"
#include "fake_host.h"
#include "near.h"
#include "test_server_win.h"
#include "test_world_win.h"

namespace tavrelle {
namespace {

using host::FakeHost;
using host::FakeHostSetup;
using host::Variant;
using test_world::server_trace;
using test_world::start_server;
using test_world::view_variants;
using test_world::World;

// Millimetres. Page bounds below are written top, left, bottom, right, so an upright A4 page is
// {0, 0, A4_H, A4_W}, with the height before the width.
constexpr double A4_W = 210.0, A4_H = 297.0;

// Rectangles are numbered from 1. The first call passes no buffer and only asks for the length,
// which is negative when there is nothing to report; the second call fills a buffer of that length
// plus one for the terminator.
std::wstring server_placed_path(int rectangle) {
    const int length = tavrelle_server_placed_path(rectangle, nullptr, 0);
    if (length < 0) return L"<nothing placed>";
    std::wstring path(static_cast<std::size_t>(length) + 1, L'\0');
    tavrelle_server_placed_path(rectangle, path.data(), length + 1);
    // Drops the terminator's slot; with it left in, the string would be one character longer than
    // the literal it is compared with and never equal it.
    path.resize(static_cast<std::size_t>(length));
    return path;
}

// The server's three view settings are the world's, VARIANT type included.
void expect_view_as_in(const World& world) {
    // Filled by the next call. Each element may own a string, so each is cleared at the end of its
    // turn in the loop.
    VARIANT now[3];
    tavrelle_server_view(now);
    const std::array<Variant, 3> expected = view_variants(world);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("setting " + std::to_string(i));
        // The type needs a check of its own, because VarCmp compares by value across numeric
        // types: a VT_I4 1 and a VT_I8 1 count as equal there.
        EXPECT_EQ(now[i].vt, expected[i].type());
        // VarCmp takes non-const pointers, hence the const_cast. Its answer is one of the VARCMP
        // codes and not a plain success code, so it must be compared with VARCMP_EQ itself;
        // SUCCEEDED would also accept "less" and "greater".
        EXPECT_EQ(VarCmp(&now[i], const_cast<VARIANT*>(&expected[i].get()), LOCALE_USER_DEFAULT, 0),
                  static_cast<HRESULT>(VARCMP_EQ));
        VariantClear(&now[i]);
    }
}

// The text of the HostError that call let out; "<no error>" when it returned.
std::string host_error_text(const std::function<void()>& call) {
    // Only HostError is turned into text. Any other exception passes through and fails the running
    // test, and a call that returns gives a text that matches none of the expected messages.
    try {
        call();
    } catch (const host::HostError& error) {
        return error.what();
    }
    return "<no error>";
}

// Three slots to a page. The five images below therefore fill one page and put two pictures on a
// second, while a run of one or two images stays on the first page.
std::vector<RectDefinition> three_slots() {
    return {{15, 15, 50, 40, 0, 0}, {70, 15, 50, 40, 0, 1}, {15, 60, 120, 80, 1, 0}};
}

// Two more images than there are slots, so a run must add a page. The last one lands in rectangle
// 5, the second rectangle of the second page.
std::vector<std::string> five_images() {
    return {"C:\\photos\\a.jpg", "C:\\photos\\b.png", "C:\\photos\\c.tif", "C:\\photos\\d.psd",
            "C:\\photos\\e.pdf"};
}

// Runs each test inside a single-threaded apartment and checks afterwards that no server object is
// left alive. Applications and COM pointers must be locals of the test body: locals are gone
// before TearDown runs, whereas a fixture member would still hold its object when the count is
// taken.
class ComBackendTest : public ::testing::Test {
  protected:
    // S_FALSE, meaning that the thread was already initialised, also counts as success and also
    // needs its own CoUninitialize.
    void SetUp() override {
        const HRESULT entered = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ASSERT_TRUE(SUCCEEDED(entered));
    }
    void TearDown() override {
        // Every object the backend was handed has been released again, on every path.
        EXPECT_EQ(tavrelle_server_live_objects(), 0);
        // Comes after the count, so that nothing released by closing the apartment can hide an
        // object the backend still held.
        CoUninitialize();
    }

    // Reports the failure and still returns null, since a fatal assertion cannot be used in a
    // function that returns a value. Where a test writes com_app().get() inside a call, the
    // temporary pointer keeps the application alive until that whole statement ends, and so for
    // the entire connector run.
    static std::shared_ptr<host::Application> com_app() {
        auto app = host::make_com_application();
        if (!app) ADD_FAILURE() << "the test server is not reachable";
        return app;
    }
};

// Each row is read twice, from a FakeHost directly and from the server over COM, both set up from
// the same world. The sizes are checked against the table, the inch mode and the trace against the
// fake.
TEST_F(ComBackendTest, PageSizeReadGivesTheFakesResultAndTrace) {
    World shown_page_two;
    // Page 2 is 148 wide and 210 high, unlike page 1, so the size shows which page was read.
    shown_page_two.setup.pages_mm = {{0, 0, A4_H, A4_W}, {0, 0, 210, 148}};
    shown_page_two.setup.shown_page = 2;

    World no_window_letter;  // also settings of three different VARIANT types
    no_window_letter.setup.window = false;
    // The page does not start at zero, so the size has to come from differences: 235.9 - 20 gives
    // a width of 215.9, and 289.4 - 10 a height of 279.4.
    no_window_letter.setup.pages_mm = {{10, 20, 10 + 279.4, 20 + 215.9}};
    no_window_letter.setup.ruler_origin = std::string("spread");
    no_window_letter.setting_types = {VT_I4, VT_I8, VT_BSTR};

    World active_page_fails;  // the host's error, through EXCEPINFO, sends the read to page 1
    active_page_fails.setup.pages_mm = {{0, 0, A4_H, A4_W}, {0, 0, 210, 148}};
    // The window shows the 148 × 210 page, yet the row expects A4. A read that wrongly took the
    // shown page would be noticed.
    active_page_fails.setup.shown_page = 2;
    active_page_fails.setup.active_page_answer = host::ActivePageAnswer::fails;

    World no_document;
    no_document.setup.document_count = 0;

    const struct {
        const char* name;
        World world;
        std::optional<PageSize> size;
    } cases[] = {{"window shows page 2", shown_page_two, PageSize{148, 210, true}},
                 {"no window, letter page", no_window_letter, PageSize{215.9, 279.4, true}},
                 {"active page cannot be read", active_page_fails, PageSize{A4_W, A4_H, true}},
                 {"no document", no_document, std::nullopt}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        FakeHost fake(row.world.setup);
        const auto expected = get_active_document_page_size(&fake);
        // Fatal on purpose of order: once both has_value checks hold, the dereferences further
        // down cannot touch an empty optional.
        ASSERT_EQ(expected.has_value(), row.size.has_value());

        start_server(row.world);
        const auto size = get_active_document_page_size(com_app().get());
        ASSERT_EQ(size.has_value(), row.size.has_value());
        if (row.size) {
            EXPECT_TRUE(testing::is_near(size->width, row.size->width, testing::ROUNDING));
            EXPECT_TRUE(testing::is_near(size->height, row.size->height, testing::ROUNDING));
            EXPECT_EQ(size->is_inch_mode, expected->is_inch_mode);
        }
        EXPECT_EQ(server_trace(), fake.trace());
        expect_view_as_in(row.world);
    }
}

// A thread that some other code already made a multi-threaded apartment still reaches the host,
// through COM's proxy to the server's apartment.
TEST_F(ComBackendTest, ThreadInAnotherApartmentStillReachesTheHost) {
    start_server(World{});
    // Stays -1 if the thread cannot enter its apartment or gets no application, so either failure
    // shows up in the final comparison with 1.
    int documents = -1;
    std::thread other([&documents] {
        if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return;
        // The application lives only within this if statement. It is released before
        // CoUninitialize closes the apartment it was obtained in.
        if (const auto app = host::make_com_application()) documents = app->document_count();
        CoUninitialize();
    });
    // The thread writes to a local by reference, so it must have ended before that local is read
    // or goes out of scope.
    other.join();
    EXPECT_EQ(documents, 1);
}

TEST_F(ComBackendTest, TwoPagePlacementGivesTheFakesTrace) {
    World world;
    world.setup.horizontal_units = host::UNIT_POINTS;
    // The types stand in the order horizontal units, vertical units, ruler origin. The third has
    // to be able to hold the origin set in the next line: 1.5 needs VT_R8, just as the text
    // "spread" above needs VT_BSTR.
    world.setting_types = {VT_I4, VT_I8, VT_R8};
    world.setup.ruler_origin = 1.5;

    FakeHost fake(world.setup);
    place_images_on_grid(&fake, five_images(), three_slots(), "fill");

    start_server(world);
    place_images_on_grid(com_app().get(), five_images(), three_slots(), "fill");
    const std::vector<std::string> trace = server_trace();
    EXPECT_EQ(trace, fake.trace());
    // Equal traces alone would also hold if neither run had added a page; this line and the page
    // count prove that the run really went past the first page.
    EXPECT_NE(std::find(trace.begin(), trace.end(), "Pages.Add"), trace.end());
    EXPECT_EQ(fake.page_count(), 2);
    EXPECT_EQ(server_placed_path(5), L"C:\\photos\\e.pdf");
    expect_view_as_in(world);
}

// "向きを合わせて回転" over COM: the same calls as against the fake, the turn inside the one fit
// script of each picture.
TEST_F(ComBackendTest, TurnedPlacementGivesTheFakesTrace) {
    World world;
    PlacementOptions options;
    options.turn_to_frame = true;
    FakeHost fake(world.setup);
    place_images_on_grid(&fake, five_images(), three_slots(), "center", nullptr, options);

    start_server(world);
    place_images_on_grid(com_app().get(), five_images(), three_slots(), "center", nullptr, options);
    EXPECT_EQ(server_trace(), fake.trace());
    // Counted in the fake's trace, which was just compared with the server's. Five pictures give
    // five scripts, so the turn costs no extra DoScript call.
    EXPECT_EQ(std::count_if(fake.trace().begin(), fake.trace().end(),
                            [](const std::string& line) { return line.starts_with("DoScript("); }),
              5);
}

// The host check over COM: the same report and the same calls as against the fake, with the
// rectangle deleted again; a server that drops the objects from DoScript's arguments is found
// out, and a text size unit in Q is named.
TEST_F(ComBackendTest, HostCheckGivesTheFakesReportAndTrace) {
    World dropping;
    dropping.setup.script_arguments = host::ScriptArguments::dropped;
    World japanese;  // text sizes in Q, the ruler's origin at the page, lengths as VT_I8
    japanese.setup.text_size_units = host::UNIT_Q;
    japanese.setup.ruler_origin = host::ORIGIN_PAGE;
    japanese.setting_types = {VT_I8, VT_I8, VT_I4};
    const struct {
        const char* name;
        World world;
        bool all_passed;
        // A piece the report must contain. It is looked for in the fake's report, and since the
        // COM report is compared with that whole text, it covers both.
        std::string part;
    } cases[] = {
        {"objects arrive", World{}, true, "○ DoScriptの引数: "},
        {"objects dropped", dropping, false, "× DoScriptの引数: "},
        {"text sizes in Q", japanese, true, "○ 文字サイズの単位: 級（Q）。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost fake(c.world.setup);
        const std::string expected = report_text(check_host(&fake));

        start_server(c.world);
        const HostCheckReport report = check_host(com_app().get());
        EXPECT_EQ(report.all_passed(), c.all_passed);
        EXPECT_EQ(report_text(report), expected);
        EXPECT_NE(expected.find(c.part), std::string::npos) << expected;
        EXPECT_EQ(server_trace(), fake.trace());
        // Without a buffer the call only returns how many frames there are; zero means that the
        // check removed its trial rectangle, also in the row where the script's arguments are
        // dropped.
        EXPECT_EQ(tavrelle_server_frames_mm(nullptr, 0), 0) << "the rectangle is still there";
        expect_view_as_in(c.world);
    }
}

TEST_F(ComBackendTest, PlacePathArrivesIntact) {
    // 𠮷 (U+20BB7) lies outside the Basic Multilingual Plane: a surrogate pair in UTF-16.
    const std::string path = "C:\\写真\\𠮷野家_01.jpg";
    const std::wstring expected = L"C:\\写真\\\U00020BB7野家_01.jpg";
    // Makes sure the literal itself holds the surrogate pair before anything is compared with it.
    // "C:\写真\" takes six UTF-16 units, 0 to 5, so the pair D842 DFB7 begins at index 6.
    ASSERT_EQ(expected.find(L"\xD842\xDFB7"), 6u);

    World world;
    FakeHost fake(world.setup);
    place_images_on_grid(&fake, {path}, three_slots(), "center");
    start_server(world);
    place_images_on_grid(com_app().get(), {path}, three_slots(), "center");
    EXPECT_EQ(server_placed_path(1), expected);
    EXPECT_EQ(server_trace(), fake.trace());  // the fake's line shows the UTF-8 path
}

// Asks for the length first and then for the text, as server_placed_path does. Text frames are
// numbered from 1, and a negative length becomes a marker that no caption in these tests uses.
std::wstring server_text_contents(int text_frame) {
    const int length = tavrelle_server_text_contents(text_frame, nullptr, 0);
    if (length < 0) return L"<no contents>";
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    tavrelle_server_text_contents(text_frame, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// Leaves every option but the caption mode at its default, so a difference in the trace comes from
// the caption alone.
PlacementOptions with_caption(CaptionMode mode) {
    PlacementOptions options;
    options.caption.mode = mode;
    return options;
}

// Four pictures on three slots, so captions are also written on an added page. The names mix a
// surrogate pair, other Japanese text and plain ASCII.
TEST_F(ComBackendTest, CaptionedPlacementGivesTheFakesTraceAndTheTextArrivesIntact) {
    const std::vector<std::string> paths = {"C:\\写真\\𠮷野家_01.jpg", "C:\\写真\\花火.png",
                                            "C:\\photos\\c.tif", "C:\\photos\\d.psd"};
    const struct {
        const char* name;
        CaptionMode mode;
        std::vector<std::wstring> contents;  // as the server received them
    } cases[] = {
        {"file name",
         CaptionMode::file_name,
         {L"\U00020BB7野家_01.jpg", L"花火.png", L"c.tif", L"d.psd"}},
        {"without suffix",
         CaptionMode::base_name_only,
         {L"\U00020BB7野家_01", L"花火", L"c", L"d"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        World world;
        FakeHost fake(world.setup);
        place_images_on_grid(&fake, paths, three_slots(), "fill", nullptr, with_caption(row.mode));
        // One caption for each picture. Without this check, two runs that both left captions out
        // would still have equal traces.
        ASSERT_EQ(fake.text_frames().size(), paths.size());

        start_server(world);
        place_images_on_grid(com_app().get(), paths, three_slots(), "fill", nullptr,
                             with_caption(row.mode));
        EXPECT_EQ(server_trace(), fake.trace());  // the fake's lines show the UTF-8 texts
        for (std::size_t i = 0; i < row.contents.size(); ++i) {
            // The list counts from 0 and the server from 1.
            EXPECT_EQ(server_text_contents(static_cast<int>(i) + 1), row.contents[i]);
        }
        expect_view_as_in(world);
    }

    // Without a caption, the very calls of a run without options.
    World world;
    FakeHost plain(world.setup);
    place_images_on_grid(&plain, paths, three_slots(), "fill");
    start_server(world);
    // Passes options with the caption mode set to none, while the fake was run with no options at
    // all; equal traces show that the two ways of calling amount to the same.
    place_images_on_grid(com_app().get(), paths, three_slots(), "fill", nullptr,
                         with_caption(CaptionMode::none));
    EXPECT_EQ(server_trace(), plain.trace());
    EXPECT_EQ(server_text_contents(1), L"<no contents>");
}

TEST_F(ComBackendTest, FailingCaptionCallReachesTheCallerAndTheViewIsPutBack) {
    World world;
    const std::vector<std::string> paths = {"C:\\写真\\a.jpg", "C:\\写真\\b.jpg"};
    const PlacementOptions options = with_caption(CaptionMode::file_name);
    // The second caption's TextFrames.Add, and its Contents put.
    for (const char* failing : {"Page[1].TextFrames.Add", "TextFrame[2].Contents=\"b.jpg\""}) {
        SCOPED_TRACE(failing);
        // The number of the call to fail, counted from 1; 0 means that the line was not found,
        // which the assertion after the probe run catches.
        int call = 0;
        {
            // A run without failures, with the same paths, slots and options as the failing ones.
            // Any difference would shift the call numbers and make another call fail.
            FakeHost probe(world.setup);
            place_images_on_grid(&probe, paths, three_slots(), "fill", nullptr, options);
            const auto& trace = probe.trace();
            // Searched from the end because both captions are on page 1 and add their frames with
            // the same line; the last match belongs to the second caption. For a match at index
            // 11, rend() - last is 12, the number of that call counted from 1.
            const auto last = std::find(trace.rbegin(), trace.rend(), std::string(failing));
            if (last != trace.rend()) call = static_cast<int>(trace.rend() - last);
        }
        ASSERT_GT(call, 0);
        FakeHost fake(world.setup);
        fake.fail_call(call, "テキストフレームを作れません：𠮷");
        EXPECT_THROW(place_images_on_grid(&fake, paths, three_slots(), "fill", nullptr, options),
                     host::HostError);

        start_server(world);
        // The server gets the description as UTF-16 and the fake as UTF-8. The text caught below
        // must equal the UTF-8 form, so the conversion on the way back is tested too. The final 0
        // asks for the description at once, not deferred.
        tavrelle_server_fail_call(call, L"テキストフレームを作れません：\U00020BB7", 0);
        try {
            place_images_on_grid(com_app().get(), paths, three_slots(), "fill", nullptr, options);
            ADD_FAILURE() << "the failing call did not stop the run";
        } catch (const host::HostError& error) {
            EXPECT_EQ(std::string(error.what()), "テキストフレームを作れません：𠮷");
        }
        EXPECT_EQ(server_trace(), fake.trace());
        expect_view_as_in(world);
    }
}

TEST_F(ComBackendTest, FailingCallsDescriptionReachesTheCallerAndTheViewIsPutBack) {
    World world;
    world.setting_types = {VT_I4, VT_I8, VT_I4};
    const std::wstring description = L"ファイルを配置できません：\U00020BB7.jpg";
    const std::string description_utf8 = "ファイルを配置できません：𠮷.jpg";

    // The call to fail: the third frame's Place, found in a run of the fake.
    int third_place = 0;
    {
        FakeHost probe(world.setup);
        place_images_on_grid(&probe, five_images(), three_slots(), "fill");
        int places = 0;
        for (std::size_t i = 0; i < probe.trace().size() && third_place == 0; ++i) {
            // The counter moves only on lines that contain ".Place(", since && skips the increment
            // otherwise. The third such line ends the loop, and its index plus one is the call
            // number.
            if (probe.trace()[i].find(".Place(") != std::string::npos && ++places == 3) {
                third_place = static_cast<int>(i) + 1;
            }
        }
    }
    ASSERT_GT(third_place, 0);

    // COM lets a server leave the description out of EXCEPINFO and supply a function that fills it
    // in on request. The caller must run that function before reading the text, and both ways must
    // end in the same message.
    for (const bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "deferred fill-in" : "description at once");
        FakeHost fake(world.setup);
        fake.fail_call(third_place, description_utf8);
        EXPECT_THROW(place_images_on_grid(&fake, five_images(), three_slots(), "fill"),
                     host::HostError);

        start_server(world);
        tavrelle_server_fail_call(third_place, description.c_str(), deferred ? 1 : 0);
        try {
            place_images_on_grid(com_app().get(), five_images(), three_slots(), "fill");
            ADD_FAILURE() << "the failing Place did not stop the run";
        } catch (const host::HostError& error) {
            EXPECT_EQ(std::string(error.what()), description_utf8);
        }
        EXPECT_EQ(server_trace(), fake.trace());
        // The Place that failed must leave its rectangle empty on the server.
        EXPECT_EQ(server_placed_path(3), L"<nothing placed>");
        expect_view_as_in(world);
    }
}

TEST_F(ComBackendTest, CallWithoutDescriptionGivesTheHresult) {
    World world;
    start_server(world);
    CLSID clsid{};
    ASSERT_TRUE(SUCCEEDED(CLSIDFromProgID(L"InDesign.Application", &clsid)));
    // Works on the raw IDispatch, below the Application interface, because that interface offers
    // no way to ask for a member that does not exist.
    host::ComPtr<IDispatch> app;
    ASSERT_TRUE(
        SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, app.put_void())));

    const Variant number = Variant::from_i4(1);
    const struct {
        const char* name;
        std::function<void()> call;
        std::string text;
    } cases[] = {
        {"unknown member", [&] { host::get_property(app.get(), L"NoSuchMember"); },
         "NoSuchMember: HRESULT 0x80020006"},
        {"argument of the wrong type",
         [&] {
             host::call_method(app.get(), L"DoScript", {&number, &number, &number});
         },
         "DoScript: HRESULT 0x80020005"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        try {
            row.call();
            ADD_FAILURE() << "no error";
        } catch (const host::HostError& error) {
            // Tests only that the message starts with this text, so whatever follows the HRESULT
            // is left open. The two codes are the standard DISP_E_UNKNOWNNAME and
            // DISP_E_TYPEMISMATCH.
            EXPECT_EQ(std::string(error.what()).rfind(row.text, 0), 0u) << error.what();
        }
    }
}

TEST_F(ComBackendTest, NoApplicationWithoutTheProgId) {
    ASSERT_TRUE(SUCCEEDED(DllUnregisterServer()));
    // A failure here is not fatal, so the test still goes on to register the server again. Tests
    // that run later in this process depend on that registration.
    EXPECT_EQ(host::make_com_application(), nullptr);
    ASSERT_TRUE(SUCCEEDED(DllRegisterServer()));
    EXPECT_NE(host::make_com_application(), nullptr);
}

TEST(ComValues, SettingsKeepTheirVariantType) {
    // One value for each type that has to survive. 1LL << 40 does not fit in 32 bits, so a detour
    // through VT_I4 would lose it.
    const Variant cases[] = {
        Variant(),
        Variant::from_bool(true),
        Variant::from_i4(2053729891),
        Variant::from_i8(1LL << 40),
        Variant::from_double(0.25),
        Variant::from_string(L"\U00020BB7 spread"),
    };
    for (const Variant& original : cases) {
        SCOPED_TRACE("VARTYPE " + std::to_string(original.type()));
        const Variant back = host::variant_from_value(host::value_from_variant(original.get()));
        EXPECT_EQ(back.type(), original.type());
        EXPECT_EQ(VarCmp(const_cast<VARIANT*>(&back.get()), const_cast<VARIANT*>(&original.get()),
                         LOCALE_USER_DEFAULT, 0),
                  static_cast<HRESULT>(VARCMP_EQ));
    }
    // An object is not a setting value, and even a null one is refused because the type decides.
    EXPECT_THROW(host::value_from_variant(Variant::from_dispatch(nullptr).get()), host::HostError);
}

// The two steps fail at different points: elements_of accepts an array whatever its elements hold,
// and number_of then rejects the single element that is not a number. The text "2" is refused, not
// converted.
TEST(ComValues, BoundsThatAreNoListOfNumbersFail) {
    host::SafeArray with_text(2);
    with_text.set(0, Variant::from_double(1).get());
    with_text.set(1, Variant::from_string(L"2").get());
    const Variant list = Variant::from_array(std::move(with_text));
    const std::vector<Variant> elements = host::elements_of(list, L"Bounds");
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(host::number_of(elements[0].get(), L"Bounds"), 1.0);
    EXPECT_THROW(host::number_of(elements[1].get(), L"Bounds"), host::HostError);
    // A plain number is not treated as a list of one element.
    EXPECT_THROW(host::elements_of(Variant::from_double(4), L"Bounds"), host::HostError);
}

// What the backend writes itself (not the host's descriptions) reaches the window in Japanese like
// the rest of what the user reads.
TEST(ComTexts, TheBackendsOwnTextsAreJapanese) {
    const struct {
        const char* name;
        std::function<void()> call;
        std::string text;
    } cases[] = {
        {"text that is not UTF-8", [] { host::utf8_to_wide("\xff\xfe"); },
         "テキストが UTF-8 として正しくありません。"},
        {"array slot out of range", [] { host::SafeArray(1).set(5, Variant::from_i4(1).get()); },
         "COM の配列に値を入れられませんでした。"},
        {"setting of an unknown type",
         [] { host::value_from_variant(Variant::from_dispatch(nullptr).get()); },
         "設定値の型（VARTYPE 9）には対応していません。"},
        {"number where an object belongs",
         [] { host::dispatch_of(Variant::from_i4(1), L"ActivePage"); },
         "ActivePage: オブジェクトではありません。"},
        {"text where a number belongs",
         [] { host::number_of(Variant::from_string(L"2").get(), L"Bounds"); },
         "Bounds: 数値ではありません。"},
        {"number where a list belongs",
         [] { host::elements_of(Variant::from_double(4), L"Bounds"); },
         "Bounds: リストではありません。"},
        {"list of texts",
         [] {
             // Builds by hand an array whose elements are BSTRs, not VARIANTs like those of
             // host::SafeArray. The type flags must match what SafeArrayCreateVector made: one
             // BSTR element, with indices starting at 0.
             Variant texts;
             VARIANT* slot = texts.put();
             slot->vt = VT_ARRAY | VT_BSTR;
             slot->parray = SafeArrayCreateVector(VT_BSTR, 0, 1);
             host::elements_of(texts, L"Bounds");
         },
         "Bounds: 対応していない型のリストです。"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        try {
            row.call();
            ADD_FAILURE() << "no error";
        } catch (const host::HostError& error) {
            // Compares the whole text, since the backend writes these messages itself and no part
            // of them comes from the host.
            EXPECT_EQ(std::string(error.what()), row.text);
        }
    }
}

TEST_F(ComBackendTest, RefusalsOfTheBackendAreJapanese) {
    // A valid Page that the COM backend did not create. It has no COM object behind it to hand to
    // the server, so both calls that take a page must refuse it.
    struct Foreign : host::Page {
        host::Bounds bounds() override { return {}; }
        std::shared_ptr<host::Rectangle> add_rectangle() override { return nullptr; }
    };
    const auto foreign = std::make_shared<Foreign>();

    World world;
    start_server(world);
    const auto app = com_app();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(host_error_text([&] { app->do_script("", ID_JAVASCRIPT, {foreign}); }),
              "DoScript: このホストのオブジェクトではありません。");
    EXPECT_EQ(host_error_text([&] { app->active_window()->set_active_page(foreign); }),
              "ActivePage: このホストのオブジェクトではありません。");

    World negative_count;
    // A count that no real host would give; the backend must report it as an error and not pass -1
    // on to its caller.
    negative_count.setup.document_count = -1;
    start_server(negative_count);
    const auto other = com_app();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(host_error_text([&] { other->document_count(); }),
              "Count: ドキュメント数として読めない値です。");
}

TEST(ApplicationIdentity, IsSetForTheProcess) {
    set_application_identity();
    using GetIdentity = HRESULT(WINAPI*)(PWSTR*);
    // Looked up at run time, so the test program also starts where shell32 lacks this function;
    // the result is then null and the test is skipped.
    const auto get = reinterpret_cast<GetIdentity>(reinterpret_cast<void*>(GetProcAddress(
        GetModuleHandleW(L"shell32.dll"), "GetCurrentProcessExplicitAppUserModelID")));
    if (get == nullptr) GTEST_SKIP() << "this shell cannot tell the identity";
    PWSTR identity = nullptr;
    // Wine's shell takes the identity but cannot give it back; there the call must merely be safe.
    if (FAILED(get(&identity))) GTEST_SKIP() << "this shell does not report the identity";
    // Both sides become std::wstring so that the characters are compared and not the pointers.
    EXPECT_EQ(std::wstring(identity), std::wstring(APPLICATION_IDENTITY));
    // The shell allocated the string for its caller, who has to free it with the COM task
    // allocator.
    CoTaskMemFree(identity);
}

}  // namespace
}  // namespace tavrelle
