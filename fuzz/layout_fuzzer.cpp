// Feeds the layout engine texts and numbers and checks what must hold for every result.
//
// Input: up to four lines, "row text \n height mode \n ratio text \n numbers", where the numbers
// are page_w page_h top bottom left right gap as strtod reads them (so inf, nan and 1e999 too);
// missing lines and numbers take the window's initial settings.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/layout_calculator.h"

namespace {

using tavrelle::RectDefinition;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "layout invariant broken: %s\n", what);
    std::abort();
}

void check(bool holds, const char* what) {
    if (!holds) fail(what);
}

std::string_view next_line(std::string_view& rest) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return line;
}

// No row index can reach the number of pieces of the row text.
std::size_t piece_count(std::string_view rows) {
    std::size_t pieces = 1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == ',' || rows.substr(i, 3) == "\u3001") ++pieces;
    }
    return pieces;
}

bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Bit for bit, so that NaNs compare too.
bool same_slots(const std::vector<RectDefinition>& a, const std::vector<RectDefinition>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const RectDefinition& p, const RectDefinition& q) {
                          return same_bits(p.x, q.x) && same_bits(p.y, q.y) &&
                                 same_bits(p.w, q.w) && same_bits(p.h, q.h) && p.r == q.r &&
                                 p.c == q.c;
                      });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string_view rows = next_line(rest);
    const std::string_view mode = next_line(rest);
    const std::string_view ratios = next_line(rest);
    const std::string numbers(next_line(rest));

    // page_w, page_h, top, bottom, left, right, gap
    std::array<double, 7> values = {210.0, 297.0, 15.0, 15.0, 15.0, 15.0, 3.0};
    const char* cursor = numbers.c_str();
    for (double& value : values) {
        char* end = nullptr;
        const double read = std::strtod(cursor, &end);
        if (end == cursor) break;
        value = read;
        cursor = end;
    }
    const double page_w = values[0];
    const double page_h = values[1];
    const double top = values[2];
    const double bottom = values[3];
    const double left = values[4];
    const double right = values[5];
    const double gap = values[6];

    // Each text in a heap block of its exact size, so that reading past its end is caught.
    const std::vector<char> row_bytes(rows.begin(), rows.end());
    const std::vector<char> mode_bytes(mode.begin(), mode.end());
    const std::vector<char> ratio_bytes(ratios.begin(), ratios.end());
    const auto layout = [&] {
        return tavrelle::calculate_grid_layout(
            page_w, page_h, {top, bottom, left, right}, gap, {row_bytes.data(), row_bytes.size()},
            {mode_bytes.data(), mode_bytes.size()}, {ratio_bytes.data(), ratio_bytes.size()});
    };
    const std::vector<RectDefinition> slots = layout();

    check(slots.size() <= tavrelle::MAX_SLOTS_PER_PAGE, "more slots than the bound");
    if (page_w - (left + right) <= 0 || page_h - (top + bottom) <= 0) {
        check(slots.empty(), "slots without a safe area");
    }
    const std::size_t pieces = piece_count(rows);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const RectDefinition& slot = slots[i];
        check(slot.r >= 0 && static_cast<std::size_t>(slot.r) < pieces, "row index out of range");
        check(slot.c >= 0 && static_cast<std::size_t>(slot.c) < tavrelle::MAX_SLOTS_PER_PAGE,
              "column index out of range");
        if (i == 0 || slots[i - 1].r != slot.r) {
            check(slot.c == 0, "a row does not start at column 0");
            check(i == 0 || slots[i - 1].r < slot.r, "rows out of order");
        } else {
            check(slot.c == slots[i - 1].c + 1, "columns out of order");
        }
    }
    check(same_slots(slots, layout()), "two calls with the same input differ");
    return 0;
}
