/*
 * Checks the grid calculation from its text inputs to the finished slots: row counts, height
 * ratios, page measures, the bound on slots and malformed bytes. Small builders turn compact
 * expected rows into slot lists, which are compared with the result slot by slot. Most cases vary
 * one thing about the same A4 page, where the counts "5, 2" and the ratios "1, 2" give known
 * numbers. Two tests stand apart: one pins exact floating-point results, and the last checks
 * relations that need no precomputed coordinates.
 */
#include "core/layout_calculator.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "near.h"

namespace tavrelle {
namespace {

using testing::is_near;
using testing::ROUNDING;

// Serves as an expected height in RatioText, so is_near has to accept NaN against NaN, which ==
// never does.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The initial settings of the window: an A4 page, margins of 15, a gap of 3.
LayoutSettings a4(std::string rows, std::string mode = "auto", std::string ratios = "1, 2") {
    // The margins are in the order top, bottom, left, right. They leave a safe area of 180 by 267,
    // the base of the expected numbers below.
    return {210.0,           297.0,           {15.0, 15.0, 15.0, 15.0}, 3.0,
            std::move(rows), std::move(mode), std::move(ratios)};
}

// One expected row of slots: its index, top edge, height, the slots' left edges and their width.
struct Row {
    // Given explicitly rather than counted, because a row of 0 yields no slots yet uses up an
    // index.
    int r;
    double y, h;
    std::vector<double> x;
    double w;
};

std::vector<RectDefinition> slots_of(const std::vector<Row>& rows) {
    std::vector<RectDefinition> slots;
    for (const Row& row : rows) {
        for (std::size_t c = 0; c < row.x.size(); ++c) {
            // The column is the position in x, so the left edges must be listed from left to
            // right.
            slots.push_back({row.x[c], row.y, row.w, row.h, row.r, static_cast<int>(c)});
        }
    }
    return slots;
}

// Four gaps of 3 leave 168 of the 180, so each slot is 168 / 5 = 33.6 wide and the next starts
// 36.6 further right. In the same way two slots are 177 / 2 = 88.5 wide and three are 174 / 3 =
// 58.
const std::vector<double> FIVE_ACROSS = {15.0, 51.6, 88.2, 124.8, 161.4};  // width 33.6
const std::vector<double> TWO_ACROSS = {15.0, 106.5};                      // width 88.5
const std::vector<double> THREE_ACROSS = {15.0, 76.0, 137.0};              // width 58

// The worked example "5, 2" on the initial settings, with the row heights of a height mode.
std::vector<RectDefinition> worked_example(double h0, double h1) {
    return slots_of(
        {{0, 15.0, h0, FIVE_ACROSS, 33.6}, {1, 15.0 + (h0 + 3.0), h1, TWO_ACROSS, 88.5}});
}
// One gap leaves 264 of the 267 for two rows. Mode auto weighs a row by 1 / count, here 0.2 and
// 0.5, so the rows get 2/7 and 5/7 of it: 528 / 7 and 1320 / 7. These constants are initialized
// from top to bottom, so the edges and widths they use must stay above them.
const std::vector<RectDefinition> WORKED_EXAMPLE = worked_example(528.0 / 7, 1320.0 / 7);
// A single row has no gap to give up and fills the safe height whatever the mode, so manual cases
// can use it too.
const std::vector<RectDefinition> ONLY_ROW_OF_FIVE =
    slots_of({{0, 15.0, 267.0, FIVE_ACROSS, 33.6}});
const std::vector<RectDefinition> NONE;

// Row and column must match exactly, the coordinates within the default tolerance of is_near. The
// fatal size check leaves only this function, before the loop could index past the shorter list;
// the caller carries on with its next case.
void expect_slots(const std::vector<RectDefinition>& actual,
                  const std::vector<RectDefinition>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE("slot " + std::to_string(i));
        EXPECT_EQ(actual[i].r, expected[i].r);
        EXPECT_EQ(actual[i].c, expected[i].c);
        EXPECT_TRUE(is_near(actual[i].x, expected[i].x));
        EXPECT_TRUE(is_near(actual[i].y, expected[i].y));
        EXPECT_TRUE(is_near(actual[i].w, expected[i].w));
        EXPECT_TRUE(is_near(actual[i].h, expected[i].h));
    }
}

struct LayoutCase {
    std::string name;
    LayoutSettings settings;
    std::vector<RectDefinition> expected;
};

// Goes through the overload that takes a LayoutSettings; other tests call the one with separate
// arguments, so both stay covered.
void expect_layouts(const std::vector<LayoutCase>& cases) {
    for (const LayoutCase& layout_case : cases) {
        SCOPED_TRACE(layout_case.name);
        expect_slots(calculate_grid_layout(layout_case.settings), layout_case.expected);
    }
}

TEST(LayoutCalculator, WorkedExampleInEveryHeightMode) {
    struct Mode {
        const char* mode;
        double h0, h1;
    };
    // All three share out 264: uniform gives 264 / 2 = 132 each, manual with "1, 2" gives 264 / 3
    // = 88 and twice that. The auto values are rounded to four decimals, which the default
    // tolerance has to cover.
    for (const Mode& mode : {Mode{"auto", 75.4286, 188.5714}, Mode{"uniform", 132.0, 132.0},
                             Mode{"manual", 88.0, 176.0}}) {
        SCOPED_TRACE(mode.mode);
        const auto slots = calculate_grid_layout(210.0, 297.0, {15.0, 15.0, 15.0, 15.0}, 3.0,
                                                 "5, 2", mode.mode, "1, 2");
        expect_slots(slots, worked_example(mode.h0, mode.h1));
    }
}

// Margins are added before they are subtracted, a share is divided before it is multiplied and a
// row's height and the gap are added first: the values below come from an independent
// implementation that follows the same order, and must agree to the last bit.
TEST(LayoutCalculator, ArithmeticFollowsTheStatedOrder) {
    struct Mode {
        const char* mode;
        double h0, y1, h1;
    };
    // The exact numbers can be followed in the uniform case: 297 - (19.1 + 5.6) = 272.3, less the
    // gap of 4.2 is 268.1, halved 134.05, and the second row starts at 19.1 + (134.05 + 4.2) =
    // 157.35. An equivalent formula in another order may differ in the last bit and fail here.
    for (const Mode& mode :
         {Mode{"auto", 73.11818181818184, 96.41818181818184, 194.9818181818182},
          Mode{"uniform", 134.05, 157.35, 134.05},
          Mode{"manual", 86.73823529411766, 110.03823529411767, 181.36176470588234}}) {
        SCOPED_TRACE(mode.mode);
        const auto slots = calculate_grid_layout(210.0, 297.0, {19.1, 5.6, 14.8, 13.8}, 4.2, "8, 3",
                                                 mode.mode, "1.1, 2.3");
        ASSERT_EQ(slots.size(), 11u);
        // Slots 7 and 10 end the rows of 8 and 3. Their left edges are the furthest multiples of
        // width plus gap, where a different order of rounding shows most easily.
        EXPECT_EQ(slots[7].x, 177.20000000000002);
        EXPECT_EQ(slots[7].w, 19.0);
        EXPECT_EQ(slots[7].y, 19.1);
        EXPECT_EQ(slots[7].h, mode.h0);
        EXPECT_EQ(slots[10].x, 138.53333333333333);
        EXPECT_EQ(slots[10].w, 57.666666666666664);
        EXPECT_EQ(slots[10].y, mode.y1);
        EXPECT_EQ(slots[10].h, mode.h1);
    }
}

// A comma or an ideographic comma separates pieces. Pieces that are no count, such as "x", "-1" or
// "2.5", are skipped without using up a row index, whereas 0 is a count and does use one. A lone
// "²" or "①" is different: it voids the whole text, while "²a" is merely skipped.
TEST(LayoutCalculator, RowText) {
    const auto three_in_one_row = slots_of({{0, 15.0, 267.0, THREE_ACROSS, 58.0}});
    // For "3, 0, 2" two gaps leave 261. The empty row weighs nothing in mode auto, so the others
    // share it as 1/3 to 1/2, that is 104.4 and 156.6, and the last starts at 15 + 104.4 + 3 + 0 +
    // 3 = 125.4. In mode uniform an empty row does take its share, so "0, 3" starts at 150. The
    // literal with "\x1C" is in two parts because a hex escape would otherwise swallow the 5 after
    // it.
    expect_layouts({
        {"5, 2", a4("5, 2"), WORKED_EXAMPLE},
        {"ideographic comma", a4("5、2"), WORKED_EXAMPLE},
        {"full-width digits", a4("５, ２"), WORKED_EXAMPLE},
        {"digits of other scripts", a4("٥, ۲"), WORKED_EXAMPLE},
        {"a digit outside the BMP", a4("\U0001D7D3, 2"), WORKED_EXAMPLE},
        {"scripts mixed in a count", a4("0٥, 0２"), WORKED_EXAMPLE},
        {"leading zeros", a4("0005, 02"), WORKED_EXAMPLE},
        {"empty piece", a4("5,,2"), WORKED_EXAMPLE},
        {"trailing comma", a4("5, 2,"), WORKED_EXAMPLE},
        {"letter piece", a4("5, x, 2"), WORKED_EXAMPLE},
        {"Unicode white space", a4("\u30005\u00A0,\t2\u2003\u0085"), WORKED_EXAMPLE},
        {"separators U+001C to U+001F",
         a4("\x1C"
            "5,2\x1F"),
         WORKED_EXAMPLE},
        {"zero-width space is no white space", a4("5, 2\u200B"), ONLY_ROW_OF_FIVE},
        {"space without comma", a4("5 2"), NONE},
        {"full-width comma", a4("5，2"), NONE},
        {"semicolon", a4("5;2"), NONE},
        {"sign", a4("-1, 3"), three_in_one_row},
        {"decimal point", a4("2.5, 3"), three_in_one_row},
        {"inner space", a4("1 0, 3"), three_in_one_row},
        {"roman numeral", a4("Ⅲ, 3"), three_in_one_row},
        {"vulgar fraction", a4("½, 3"), three_in_one_row},
        {"superscript two", a4("5, ²"), NONE},
        {"circled digit before a count", a4("①, 3"), NONE},
        {"superscript in an uncounted piece", a4("²a, 3"), three_in_one_row},
        {"row of 0 first", a4("0, 3"), slots_of({{1, 18.0, 264.0, THREE_ACROSS, 58.0}})},
        {"row of 0 first, uniform", a4("0, 3", "uniform"),
         slots_of({{1, 150.0, 132.0, THREE_ACROSS, 58.0}})},
        {"row of 0 between", a4("3, 0, 2"),
         slots_of({{0, 15.0, 104.4, THREE_ACROSS, 58.0}, {2, 125.4, 156.6, TWO_ACROSS, 88.5}})},
        {"only a row of 0", a4("0"), NONE},
        {"empty text", a4(""), NONE},
        {"kanji numerals", a4("五、二"), NONE},
    });
}

// A ratio is divided by the sum of the ratios in use and multiplied by 264. Surplus ratios don't
// count, so "1, 2, 3" acts like "1, 2"; too few, or one that can't be read, make the rows equal at
// 132.
TEST(LayoutCalculator, RatioText) {
    struct Ratio {
        const char* text;
        double h0, h1;
    };
    // Negative ratios are taken as they are: "-1, 2" sums to 1 and gives -264 and 528. An infinite
    // ratio makes the sum infinite, so its own share is inf / inf = NaN and the finite one's is 0.
    // What decides overflow is the value, not the exponent: "0.00001e310" is 1e305 and finite,
    // "0.001e312" is 1e309 and not. "3e-324" rounds up to the smallest subnormal and "2e-324" down
    // to 0.
    const Ratio cases[] = {
        {"1, 2", 88, 176},
        {"2", 132, 132},
        {"", 132, 132},
        {",", 132, 132},
        {"1, 2, 3", 88, 176},
        {"1:2", 88, 176},
        {"1、2", 88, 176},
        {"１, ２", 88, 176},
        {"a, 2", 132, 132},
        {"0, 0", 0, 0},
        {"1, -1", 264, -264},
        {"-1, 2", -264, 528},
        // the grammar: what it accepts
        {" 1 ,\u30002\u00A0", 88, 176},
        {"1_0, 2_0", 88, 176},
        {"1., 2.", 88, 176},
        {".5, 1", 88, 176},
        {"1e0, 2E0", 88, 176},
        {"+1, +2", 88, 176},
        {"10e-1, 0.2e+1", 88, 176},
        {"٠.٥, ١", 88, 176},
        {"1e0_1, 2e1", 88, 176},
        {"0001, 0_002", 88, 176},
        {"1:2、3", 88, 176},
        // what it refuses: equal heights
        {"1__0, 2", 132, 132},
        {"_1, 2", 132, 132},
        {"1_, 2", 132, 132},
        {"1_.5, 2", 132, 132},
        {"1._5, 2", 132, 132},
        {"., 2", 132, 132},
        {"e1, 2", 132, 132},
        {"1e, 2", 132, 132},
        {"1e_1, 2", 132, 132},
        {"1e1_, 2", 132, 132},
        {"1e1.5, 2", 132, 132},
        {"1 2, 3", 132, 132},
        {"1/2, 1", 132, 132},
        {"0x10, 1", 132, 132},
        {"--1, 2", 132, 132},
        {"+-1, 2", 132, 132},
        {"+, 1", 132, 132},
        {"1.2.3, 1", 132, 132},
        {"1．5, 1", 132, 132},
        {"ｉｎｆ, 1", 132, 132},
        {"1d5, 1", 132, 132},
        {"², 1", 132, 132},
        {"infinit, 1", 132, 132},
        {"in_f, 1", 132, 132},
        {"nan1, 1", 132, 132},
        {"1, 2, x", 132, 132},  // every piece is read, also beyond the rows
        // values that are not finite, or beyond the range of double
        {"inf, 1", NaN, 0},
        {"-Infinity, 1", NaN, 0},
        {"NaN, 1", NaN, NaN},
        {"1e400, 1", NaN, 0},
        {"0.001e312, 1", NaN, 0},
        {"1e99999999999999999999, 1", NaN, 0},
        {"1e-400, 1", 0, 264},
        {"10000e-330, 1", 0, 264},
        {"1e-99999999999999999999, 1", 0, 264},
        {"0e99999, 1", 0, 264},
        {"0.00001e310, 1", 264, 0},
        {"1e-320, 0", 264, 0},  // a subnormal ratio is kept
        {"3e-324, 0", 264, 0},
        {"2e-324, 0", 0, 0},  // rounds to 0; the sum 0 becomes 1
    };
    for (const Ratio& ratio : cases) {
        SCOPED_TRACE(ratio.text);
        const auto slots = calculate_grid_layout(a4("5, 2", "manual", ratio.text));
        ASSERT_EQ(slots.size(), 7u);
        // Slots 0 and 5 are the first of each row. The second top is derived from the expected
        // height, so a NaN or negative height must carry through to it, while the left edge of
        // slot 6 must not change with the ratios.
        EXPECT_TRUE(is_near(slots[0].h, ratio.h0));
        EXPECT_TRUE(is_near(slots[5].h, ratio.h1));
        EXPECT_TRUE(is_near(slots[5].y, 15.0 + (ratio.h0 + 3.0)));
        EXPECT_TRUE(is_near(slots[6].x, 106.5));
    }
}

TEST(LayoutCalculator, OtherSettings) {
    auto margins = [](double top, double bottom, double left, double right) {
        LayoutSettings settings = a4("5, 2");
        settings.margins = {top, bottom, left, right};
        return settings;
    };
    auto gap = [](std::string rows, double padding) {
        LayoutSettings settings = a4(std::move(rows));
        settings.padding = padding;
        return settings;
    };
    // Ten slots with nine gaps of 30 have 180 - 270 = -90 to share, so each is -9 wide and they
    // start -9 + 30 = 21 apart. A negative width is passed on, not refused.
    std::vector<double> x_every_21(10);
    for (std::size_t c = 0; c < x_every_21.size(); ++c) x_every_21[c] = 15.0 + 21.0 * c;
    // Only the exact words "auto" and "uniform" select those modes; other text means manual. There
    // is no layout once nothing is left: margins of 105 + 105 use up the width of 210, 150 + 147
    // the height of 297, and three gaps of 89 the safe height of 267. A gap of -3 widens two slots
    // to 183 / 2 = 91.5, so they overlap.
    expect_layouts({
        {"Auto is not auto", a4("5, 2", "Auto"), worked_example(88, 176)},
        {"empty mode is manual", a4("5, 2", ""), worked_example(88, 176)},
        {"UNIFORM is manual", a4("5, 2", "UNIFORM", "1, 2"), worked_example(88, 176)},
        {"no safe width", margins(15, 15, 105, 105), NONE},
        {"no safe height", margins(150, 147, 15, 15), NONE},
        {"no height left after the gaps", gap("1, 1, 1, 1", 89), NONE},
        {"gaps wider than the row", gap("10", 30), slots_of({{0, 15.0, 267.0, x_every_21, -9.0}})},
        {"negative gap", gap("2", -3), slots_of({{0, 15.0, 267.0, {15.0, 103.5}, 91.5}})},
    });
}

// A count above the bound, or counts adding up to more, give no layout; so does a count of any
// length of digits, and nothing is allocated for it.
TEST(LayoutCalculator, SlotBound) {
    struct Bound {
        std::string rows;
        std::size_t slots;
    };
    // The bound applies to the sum as well as to each count, hence "10000, 1" fails while extra
    // zeros add nothing. Leading zeros must not count as length, and huge counts must be refused
    // without wrapping round into a small number. The slots of 10000 in one row have a negative
    // width on this page, which does not matter here.
    const Bound cases[] = {
        {"10000", 10000},
        {"10001", 0},
        {"5000, 5000", 10000},
        {"5000, 5001", 0},
        {"10000, 1", 0},
        {"10000, 0, 0", 10000},
        {"00000000000000000000000000010000", 10000},
        {"99999999999999999999999", 0},
        {"1" + std::string(5000, '0'), 0},
        {"99999999999999999999999, ²", 0},
    };
    for (const Bound& bound : cases) {
        // Cut short, since one text has 5001 digits.
        SCOPED_TRACE(bound.rows.substr(0, 40));
        EXPECT_EQ(calculate_grid_layout(a4(bound.rows)).size(), bound.slots);
    }
    // Ties the literal numbers in the table to the constant; whoever changes the bound has to
    // change both.
    EXPECT_EQ(MAX_SLOTS_PER_PAGE, 10000u);
}

// Bytes that are not UTF-8 read as characters that are neither white space nor digits, and are
// never read past the end: every text lies in a heap block of its exact size.
TEST(LayoutCalculator, InvalidUtf8) {
    struct Bytes {
        const char* name;
        std::string bytes;
    };
    // Several of these would turn into a digit or a separator in a lenient decoder: 0xC0 0xB5
    // carries the bits of "5" and 0xC0 0xAC those of a comma. The truncated ones lack the last
    // byte of a valid digit.
    const Bytes cases[] = {
        {"lone continuation", "\x80"},
        {"tail of a full-width five", "\xBC\x95"},
        {"truncated full-width five", "\xEF\xBC"},
        {"truncated four-byte digit", "\xF0\x9D\x9F"},
        {"overlong five", "\xC0\xB5"},
        {"overlong three-byte five", "\xE0\x80\xB5"},
        {"overlong comma", "\xC0\xAC"},
        {"overlong ideographic comma", "\xF0\x83\x80\x81"},
        {"overlong no-break space", "\xC1\x80"},
        {"surrogate", "\xED\xA0\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
        {"bytes that never start a sequence", "\xF8\xFE\xFF"},
    };
    const auto layout = [](const std::string& rows, const std::string& ratios) {
        // A std::string keeps a null after its text, which would hide a read one byte too far; a
        // vector of chars has none.
        const std::vector<char> row_bytes(rows.begin(), rows.end());
        const std::vector<char> ratio_bytes(ratios.begin(), ratios.end());
        return calculate_grid_layout(210.0, 297.0, {15.0, 15.0, 15.0, 15.0}, 3.0,
                                     {row_bytes.data(), row_bytes.size()}, "manual",
                                     {ratio_bytes.data(), ratio_bytes.size()});
    };
    for (const Bytes& bytes : cases) {
        SCOPED_TRACE(bytes.name);
        const std::string& b = bytes.bytes;
        // The bytes are tried in five places. As a piece of their own they are skipped; attached
        // to the 2 they spoil that count and leave the row of five; between 5 and 2 they must not
        // separate, so no count remains. In the ratios, at the end or the start, they make the
        // text unreadable and the rows equal.
        expect_slots(layout("5, " + b + ", 2", "1, 2"), worked_example(88, 176));
        expect_slots(layout("5, 2" + b, "1"), ONLY_ROW_OF_FIVE);
        expect_slots(layout("5" + b + "2", "1"), NONE);
        expect_slots(layout("5, 2", "1, 2" + b), worked_example(132, 132));
        expect_slots(layout("5, 2", b + "1, 2"), worked_example(132, 132));
    }
}

// Symmetries that hold for every setting with finite ratios that do not sum to 0: the last slot
// of every row ends at the right margin, the rows and gaps fill the safe height (the last row
// here always has slots), and the slots come row by row, left to right, one per count.
TEST(LayoutCalculator, Properties) {
    // The margins are in the order top, bottom, left, right, as the structured binding in the loop
    // unpacks them.
    struct Setting {
        double page_w, page_h;
        std::array<double, 4> margins;
        double gap;
        std::vector<int> counts;
        const char* mode;
        const char* ratios;
    };
    // A new entry needs a last count above 0 and a nonzero, finite sum of the ratios used, or the
    // check of the bottom edge fails. Heights may be negative: "1, -3" sums to -2, the shares -0.5
    // and 1.5 still add up to 1, and the last row ends at the margin. The counts 1000 and 9000
    // reach the bound on slots exactly.
    const Setting settings[] = {
        {210, 297, {15, 15, 15, 15}, 3, {5, 2}, "auto", ""},
        {297, 420, {10, 20, 5, 7}, 0, {3, 4, 5, 6}, "manual", "1:2:3"},
        {100, 50, {0, 0, 0, 0}, 1.5, {7, 0, 7}, "uniform", ""},
        {215.9, 279.4, {12.7, 12.7, 19.05, 19.05}, 2.5, {12, 1, 3}, "manual", "0.5, 1.5"},
        {1270, 5486.4, {25, 25, 25, 25}, 4, {100, 100, 100}, "auto", ""},
        {210, 297, {15, 15, 15, 15}, -2, {4, 4}, "auto", ""},
        {148, 210, {8, 9, 10, 11}, 3, {9}, "manual", "-1, 3"},
        {210, 297, {15, 15, 15, 15}, 3, {0, 3, 0, 2}, "manual", "2, 0, 1"},
        {420, 297, {5, 5, 5, 5}, 1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, "uniform", ""},
        {210, 297, {15, 15, 15, 15}, 0.1, {1000, 9000}, "auto", ""},
        {182, 257, {13.3, 7.1, 9.9, 21.7}, 4.4, {6, 6, 6}, "manual", "3"},
        {210, 297, {15, 15, 15, 15}, 3, {2, 3}, "manual", "1, -3"},
    };
    for (const Setting& s : settings) {
        std::string rows;
        for (const int count : s.counts) rows += (rows.empty() ? "" : ", ") + std::to_string(count);
        SCOPED_TRACE(rows + " / " + s.mode + " / " + s.ratios);
        const auto slots =
            calculate_grid_layout(s.page_w, s.page_h, s.margins, s.gap, rows, s.mode, s.ratios);
        const auto [top, bottom, left, right] = s.margins;
        // Fatal, because the loops below index slots by the counts alone.
        ASSERT_EQ(slots.size(),
                  static_cast<std::size_t>(std::accumulate(s.counts.begin(), s.counts.end(), 0)));
        std::size_t i = 0;
        for (int r = 0; r < static_cast<int>(s.counts.size()); ++r) {
            // i runs on through all rows while c restarts, so slots[i - c] is the first slot of
            // the current row. Top, height and width must equal that slot's to the last bit, so
            // that a row has no steps.
            for (int c = 0; c < s.counts[r]; ++c, ++i) {
                ASSERT_EQ(slots[i].r, r);
                ASSERT_EQ(slots[i].c, c);
                EXPECT_EQ(slots[i].y, slots[i - c].y);
                EXPECT_EQ(slots[i].h, slots[i - c].h);
                EXPECT_EQ(slots[i].w, slots[i - c].w);
            }
            // Here i is one past the row. An empty row has no first or last slot, and if it comes
            // first, i is still 0 and i - 1 would wrap round.
            if (s.counts[r] > 0) {
                // Exact, because the first slot is set at the margin itself; the right edge is the
                // outcome of divisions and sums and gets a tolerance.
                EXPECT_EQ(slots[i - s.counts[r]].x, left);
                EXPECT_TRUE(is_near(slots[i - 1].x + slots[i - 1].w, s.page_w - right, ROUNDING));
            }
        }
        EXPECT_TRUE(is_near(slots.back().y + slots.back().h, s.page_h - bottom, ROUNDING));
        // If the first row is empty, the front slot belongs to a later row and lies below the top
        // margin.
        if (s.counts.front() > 0) {
            EXPECT_EQ(slots.front().y, top);
        }
    }
}

}  // namespace
}  // namespace tavrelle
