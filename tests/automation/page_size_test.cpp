/*
 * Checks how get_active_document_page_size reads a page's width and height in millimetres from a
 * fake host. One test compares sizes over a table of setups, one compares the exact trace of host
 * calls, and one fails each call of a clean run in turn. A full trace has a fixed shape: six reads
 * that save the view, three puts that switch it, the page reads, and three puts that restore it.
 * Each run has its own FakeHost, so no view or trace carries over between cases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "automation/indesign_connector.h"
#include "host_checks.h"

namespace tavrelle::host {
namespace {

// Bounds run top, left, bottom, right: the height is the third number less the first, the width
// the fourth less the second.
const Bounds LETTER_MM = {0, 0, 279.4, 215.9};  // 8.5 x 11 in
const Bounds A4_MM = {0, 0, 297, 210};

FakeHostSetup two_pages(Bounds first, Bounds second) {
    FakeHostSetup setup;
    setup.pages_mm = {first, second};
    return setup;
}

struct PageSizeCase {
    const char* name;
    FakeHostSetup setup;
    // Set both or neither: the test looks at width alone to decide whether a reading is expected.
    std::optional<double> width, height;  // nullopt: no reading
};

// One setup is changed step by step, and a changed field keeps its value for the following cases
// until setup is assigned anew, so the order of the lines matters.
std::vector<PageSizeCase> page_size_cases() {
    std::vector<PageSizeCase> cases;
    // Takes the setup by value, so later changes don't reach a case already added.
    auto add = [&](const char* name, FakeHostSetup setup, std::optional<double> width,
                   std::optional<double> height) {
        cases.push_back({name, std::move(setup), width, height});
    };
    FakeHostSetup setup;
    setup.pages_mm = {LETTER_MM};
    add("letter page, reported 8.5 x 11", setup, 215.9, 279.4);
    setup.pages_mm = {A4_MM};
    add("A4 page", setup, 210, 297);
    // 50 and 40 x 60 inches: a width read as millimetres below 50 would be misread here.
    setup.pages_mm = {{0, 0, 1270, 1270}};
    add("page exactly 50 in wide", setup, 1270, 1270);
    setup.pages_mm = {{0, 0, 1524, 1016}};
    add("page 40 x 60 in", setup, 1016, 1524);
    setup.pages_mm = {{0, 0, 5486.4, 5486.4}};
    add("largest page the host allows", setup, 5486.4, 5486.4);
    // Width 230 - 20 = 210 and height 307 - 10 = 297; taking the far edges alone would give 230 x
    // 307.
    setup.pages_mm = {{10, 20, 307, 230}};
    add("page away from the origin", setup, 210, 297);
    setup.pages_mm = {A4_MM};
    setup.horizontal_units = UNIT_POINTS;
    setup.vertical_units = UNIT_CENTIMETERS;
    setup.ruler_origin = Value{std::string("spread")};
    add("document starting in points and centimetres", setup, 210, 297);

    // Drops the units and ruler origin set above. The two pages differ in size, so the result
    // tells which one was read.
    setup = two_pages(LETTER_MM, A4_MM);
    setup.shown_page = 2;
    add("window shows page 2", setup, 210, 297);
    // shown_page is still 2 here and in the next two cases, so a letter-size result can only come
    // from the fallback to page 1.
    setup.window = false;
    add("no window: page 1", setup, 215.9, 279.4);
    setup.window = true;
    setup.active_page_answer = ActivePageAnswer::none;
    add("window without an active page: page 1", setup, 215.9, 279.4);
    setup.active_page_answer = ActivePageAnswer::fails;
    add("active page cannot be read: page 1", setup, 215.9, 279.4);

    setup = FakeHostSetup{};
    setup.pages_mm = {{0, 0, std::numeric_limits<double>::quiet_NaN(), 210}};
    add("bounds that are not four numbers", setup, std::nullopt, std::nullopt);
    setup = FakeHostSetup{};
    setup.document_count = 0;
    add("no open document", setup, std::nullopt, std::nullopt);
    return cases;
}

TEST(PageSize, ReadsTheShownPageInMillimetresAndLeavesTheViewAsFound) {
    for (const PageSizeCase& c : page_size_cases()) {
        SCOPED_TRACE(c.name);
        FakeHost host(c.setup);
        const ViewState before = host.view();
        const int shown_before = host.shown_page();

        const std::optional<PageSize> size = get_active_document_page_size(&host);

        // Ends the test on a mismatch, so the optionals below are dereferenced only when both hold
        // a value.
        ASSERT_EQ(size.has_value(), c.width.has_value());
        if (size) {
            EXPECT_TRUE(is_near(size->width, *c.width, ROUNDING));
            EXPECT_TRUE(is_near(size->height, *c.height, ROUNDING));
            // Expected for A4 and for documents in other units too, not just for pages sized in
            // inches.
            EXPECT_TRUE(size->is_inch_mode);
        }
        expect_view_eq(host.view(), before);
        EXPECT_EQ(host.shown_page(), shown_before);
        // A put is traced with "=" after the name, a read without it, so this rules out switching
        // the shown page but allows reading it.
        for (const std::string& line : host.trace()) {
            EXPECT_EQ(line.find("ActivePage="), std::string::npos) << line;
        }
    }
}

TEST(PageSize, CallsTheHostInOrder) {
    const std::vector<std::string> save = save_lines();
    const ViewState initial = FakeHost().view();
    // Wraps the page reads of one scenario in the save, switch and put-back lines that are the
    // same for each open document.
    auto expected = [&](std::vector<std::string> page_lines) {
        std::vector<std::string> lines = save;
        for (const auto& line : put_lines(switched_view())) lines.push_back(line);
        for (auto& line : page_lines) lines.push_back(std::move(line));
        for (const auto& line : put_lines(initial)) lines.push_back(line);
        return lines;
    };

    FakeHostSetup shown = two_pages(LETTER_MM, A4_MM);
    shown.shown_page = 2;
    FakeHost shown_host(shown);
    get_active_document_page_size(&shown_host);
    EXPECT_EQ(shown_host.trace(),
              expected({"ActiveWindow", "Window.ActivePage", "Page[2].Bounds"}));

    // Copied with shown_page 2, yet Page[1] is expected: without a window that setting has no say.
    FakeHostSetup no_window = shown;
    no_window.window = false;
    FakeHost no_window_host(no_window);
    get_active_document_page_size(&no_window_host);
    EXPECT_EQ(no_window_host.trace(),
              expected({"ActiveWindow", "Pages.Item(1)", "Page[1].Bounds"}));

    FakeHostSetup no_document;
    no_document.document_count = 0;
    FakeHost no_document_host(no_document);
    EXPECT_FALSE(get_active_document_page_size(&no_document_host));
    // The count of 0 ends the query before a view setting is read, so there is nothing to put
    // back.
    EXPECT_EQ(no_document_host.trace(), std::vector<std::string>{"Documents.Count"});

    EXPECT_FALSE(get_active_document_page_size(nullptr));
}

// Fails each call of a query in turn. Only Documents.Count escapes; the window's page falls back
// to page 1; everything else gives no reading, with the view put back first.
TEST(PageSize, FaultSweep) {
    FakeHostSetup setup = two_pages(LETTER_MM, A4_MM);
    setup.shown_page = 2;
    FakeHost clean(setup);
    ASSERT_TRUE(get_active_document_page_size(&clean));
    const std::vector<std::string> clean_trace = clean.trace();
    const ViewState initial = clean.view();
    const std::vector<std::string> put_backs = put_lines(initial);
    // With 15 calls in the clean run this is position 12, counted from 0; positions 6 to 8 are the
    // switches and 9 to 11 the page reads.
    const std::size_t first_put_back = clean_trace.size() - 3;
    const std::size_t first_switch = 6;
    ASSERT_EQ(lines_from(clean_trace, first_put_back), put_backs);

    for (std::size_t k = 1; k <= clean_trace.size(); ++k) {
        const std::string& failing = clean_trace[k - 1];
        SCOPED_TRACE("call " + std::to_string(k) + " fails: " + failing);
        FakeHost host(setup);
        const std::string text = "host failure at call " + std::to_string(k);
        host.fail_call(static_cast<int>(k), text);

        // Stays empty when the call throws, so the checks on size below hold for an escaped error
        // too.
        std::optional<PageSize> size;
        const std::optional<std::string> error =
            host_error_of([&] { size = get_active_document_page_size(&host); });
        // Only the failure of Documents.Count is not absorbed.
        EXPECT_EQ(error, k == 1 ? std::optional<std::string>(text) : std::nullopt);
        const std::vector<std::string>& trace = host.trace();
        // Must come before the comparison, which steps k lines into the trace.
        ASSERT_GE(trace.size(), k);
        EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + k),
                  std::vector<std::string>(clean_trace.begin(), clean_trace.begin() + k));
        const std::vector<std::string> after = lines_from(trace, k);

        if (k - 1 < first_switch) {
            EXPECT_FALSE(size);
            EXPECT_TRUE(after.empty());
            expect_view_eq(host.view(), initial);
        } else if (k - 1 >= first_put_back) {
            EXPECT_FALSE(size);
            EXPECT_TRUE(after.empty()) << "a call followed the failing put-back";
            // Put-backs that succeeded before the failing one. If the second fails, restored is 1:
            // the horizontal units are back, while the vertical units and the ruler origin stay
            // switched.
            const std::size_t restored = k - 1 - first_put_back;
            ViewState expected = switched_view();
            if (restored > 0) expected.horizontal_units = initial.horizontal_units;
            if (restored > 1) expected.vertical_units = initial.vertical_units;
            expect_view_eq(host.view(), expected);
        } else if (failing == "ActiveWindow" || failing == "Window.ActivePage") {
            ASSERT_TRUE(size);
            // The letter width shows that page 1 was read; page 2, the shown one, would give 210.
            EXPECT_TRUE(is_near(size->width, 215.9, ROUNDING));
            std::vector<std::string> expected = {"Pages.Item(1)", "Page[1].Bounds"};
            expected.insert(expected.end(), put_backs.begin(), put_backs.end());
            EXPECT_EQ(after, expected);
            expect_view_eq(host.view(), initial);
        } else {
            EXPECT_FALSE(size);
            // Holds for a failing switch as well: all three settings are put back even if only the
            // first put was tried.
            EXPECT_EQ(after, put_backs);
            expect_view_eq(host.view(), initial);
        }
    }
}

}  // namespace
}  // namespace tavrelle::host
