#include "layout_calculator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#if __has_include(<icu.h>)
#include <icu.h>  // the Windows SDK's system ICU
#else
#include <unicode/uchar.h>
#endif

namespace tavrelle {
namespace {

constexpr char32_t INVALID_BYTE = 0xFFFD;  // neither white space nor a digit
constexpr std::string_view IDEOGRAPHIC_COMMA = "\u3001";

// One row of the row text: its slot count, then its height.
struct Row {
    std::size_t count;
    double height;
};

// A code point of two to four bytes from the front of text, as next_code_point reads it.
char32_t next_multibyte_code_point(std::string_view& text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1FU, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0FU, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07U, minimum = 0x10000;
    }
    if (length == 0 || text.size() < length) {
        text.remove_prefix(1);
        return INVALID_BYTE;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0U) != 0x80) {
            text.remove_prefix(1);
            return INVALID_BYTE;
        }
        value = (value << 6U) | (byte(i) & 0x3FU);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        text.remove_prefix(1);
        return INVALID_BYTE;
    }
    text.remove_prefix(length);
    return value;
}

// Decodes one code point from the front of text and advances it. A byte that does not start a
// well-formed sequence is consumed alone and reads as INVALID_BYTE, so nothing is read past the
// end. Since a lead byte or an ASCII byte is never swallowed by the sequence before it, decoding a
// piece cut at an ASCII byte or at a whole sequence gives the same code points as decoding the full
// text. ASCII, nearly every character typed, takes the short way.
char32_t next_code_point(std::string_view& text) {
    const auto lead = static_cast<unsigned char>(text.front());
    if (lead >= 0x80) return next_multibyte_code_point(text);
    text.remove_prefix(1);
    return lead;
}

bool is_ascii(char c) {
    return static_cast<unsigned char>(c) < 0x80;
}

bool is_ascii_white_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1C && c <= 0x1F);
}

// White space in the Unicode sense: the White_Space property, or the space separators and the
// bidirectional classes WS, B and S (which add U+001C to U+001F).
bool is_white_space(char32_t c) {
    if (c < 0x80) return is_ascii_white_space(static_cast<char>(c));
    const auto cp = static_cast<UChar32>(c);
    if (u_isUWhiteSpace(cp) != 0) return true;
    if (u_charType(cp) == U_SPACE_SEPARATOR) return true;
    const UCharDirection direction = u_charDirection(cp);
    return direction == U_WHITE_SPACE_NEUTRAL || direction == U_BLOCK_SEPARATOR ||
           direction == U_SEGMENT_SEPARATOR;
}

constexpr int NOT_A_DIGIT = -1;
constexpr int NO_DECIMAL_VALUE = -2;  // Numeric_Type Digit: a digit character such as ² or ①

// The value of a Numeric_Type=Decimal character, NO_DECIMAL_VALUE for Numeric_Type=Digit, or
// NOT_A_DIGIT. The only ASCII characters of either type are 0 to 9.
int digit_value(char32_t c) {
    if (c < 0x80) return c >= '0' && c <= '9' ? static_cast<int>(c - '0') : NOT_A_DIGIT;
    const auto cp = static_cast<UChar32>(c);
    switch (u_getIntPropertyValue(cp, UCHAR_NUMERIC_TYPE)) {
        case U_NT_DECIMAL:
            return u_charDigitValue(cp);
        case U_NT_DIGIT:
            return NO_DECIMAL_VALUE;
        default:
            return NOT_A_DIGIT;
    }
}

std::string_view trim(std::string_view piece) {
    std::size_t begin = piece.size();
    std::size_t end = 0;
    for (std::string_view rest = piece; !rest.empty();) {
        const std::size_t at = piece.size() - rest.size();
        if (!is_white_space(next_code_point(rest))) {
            begin = std::min(begin, at);
            end = piece.size() - rest.size();
        }
    }
    return begin < end ? piece.substr(begin, end - begin) : std::string_view();
}

// The same for a piece in ASCII, whose bytes are its code points.
std::string_view trim_ascii(std::string_view piece) {
    while (!piece.empty() && is_ascii_white_space(piece.front())) piece.remove_prefix(1);
    while (!piece.empty() && is_ascii_white_space(piece.back())) piece.remove_suffix(1);
    return piece;
}

// Calls each(piece) for every trimmed piece between separators (the ASCII comma, the ideographic
// comma and, when colon_separates, the ASCII colon) until each returns false.
template <typename Each>
void for_each_piece(std::string_view text, bool colon_separates, Each each) {
    std::size_t start = 0;
    bool ascii = true;  // whether the piece so far is ASCII, as nearly every piece typed is
    for (std::size_t i = 0; i <= text.size();) {
        std::size_t separator_length = 0;
        if (i == text.size() || text[i] == ',' || (colon_separates && text[i] == ':')) {
            separator_length = 1;
        } else if (text[i] == IDEOGRAPHIC_COMMA.front() &&
                   text.substr(i, IDEOGRAPHIC_COMMA.size()) == IDEOGRAPHIC_COMMA) {
            separator_length = IDEOGRAPHIC_COMMA.size();
        }
        if (separator_length == 0) {
            ascii = ascii && is_ascii(text[i]);
            ++i;
            continue;
        }
        const std::string_view piece = text.substr(start, i - start);
        if (!each(ascii ? trim_ascii(piece) : trim(piece))) return;
        i += separator_length;
        start = i;
        ascii = true;
    }
}

// Reads the row text into the front of room, which has a place for every piece the text can hold,
// and returns the rows read; nothing when a counted piece holds a digit without a decimal value or
// the counts exceed the slot bound. Values are capped just above the bound while they are read, so
// any length of digits is safe.
std::optional<std::span<Row>> parse_row_config(std::string_view row_config_str,
                                               std::span<Row> room) {
    std::size_t num_rows = 0;
    std::size_t total = 0;
    bool usable = true;
    for_each_piece(row_config_str, false, [&](std::string_view piece) {
        if (piece.empty()) return true;
        std::size_t value = 0;
        bool convertible = true;
        while (!piece.empty()) {
            const int digit = digit_value(next_code_point(piece));
            if (digit == NOT_A_DIGIT) return true;  // not a count: skipped
            if (digit == NO_DECIMAL_VALUE) {
                convertible = false;
            } else {
                value =
                    std::min(value * 10 + static_cast<std::size_t>(digit), MAX_SLOTS_PER_PAGE + 1);
            }
        }
        total += value;
        usable = convertible && total <= MAX_SLOTS_PER_PAGE;
        room[num_rows++].count = value;
        return usable;
    });
    if (!usable) return std::nullopt;
    return room.first(num_rows);
}

// The ratio piece with every decimal digit of any script as its ASCII digit and every other
// character outside ASCII as '?', which no ratio contains.
std::string to_ascii(std::string_view piece) {
    std::string ascii;
    ascii.reserve(piece.size());
    while (!piece.empty()) {
        const char32_t c = next_code_point(piece);
        const int digit = digit_value(c);
        if (digit >= 0) {
            ascii.push_back(static_cast<char>('0' + digit));
        } else {
            ascii.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        }
    }
    return ascii;
}

bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
    if (text.size() != lower_word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lower_word[i]) {
            return false;
        }
    }
    return true;
}

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// Moves a run of digits with single underscores between them from the front of text to the end of
// out. Returns the number of digits, or nothing when an underscore is not between two digits.
std::optional<std::size_t> take_digits(std::string_view& text, std::string& out) {
    std::size_t count = 0;
    while (!text.empty() && (is_ascii_digit(text.front()) || text.front() == '_')) {
        if (text.front() == '_') {
            if (count == 0 || text.size() < 2 || !is_ascii_digit(text[1])) return std::nullopt;
        } else {
            out.push_back(text.front());
            ++count;
        }
        text.remove_prefix(1);
    }
    return count;
}

// A ratio: an optional sign, then a decimal numeral (digits, single underscores between digits,
// an optional fraction and exponent) or inf, infinity, nan in any letter case. Values beyond the
// range of double become infinity or 0, as a correctly rounded parse gives them.
std::optional<double> parse_ratio(std::string_view piece) {
    // A whole number up to 2^53, as nearly every ratio typed is, converts exactly.
    std::uint64_t whole = 0;
    const char* const piece_end = piece.data() + piece.size();
    const auto [whole_end, whole_error] = std::from_chars(piece.data(), piece_end, whole);
    if (whole_error == std::errc() && whole_end == piece_end && whole <= (1ULL << 53U)) {
        return static_cast<double>(whole);
    }

    const std::string ascii = to_ascii(piece);
    std::string_view text = ascii;
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    const double sign = negative ? -1.0 : 1.0;
    if (equals_ignoring_case(text, "inf") || equals_ignoring_case(text, "infinity")) {
        return sign * std::numeric_limits<double>::infinity();
    }
    if (equals_ignoring_case(text, "nan")) {
        return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
    }

    std::string numeral;  // the digits without underscores, as from_chars reads them
    const auto integer_digits = take_digits(text, numeral);
    if (!integer_digits) return std::nullopt;
    const std::size_t integer_end = numeral.size();
    std::optional<std::size_t> fraction_digits = 0;
    if (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
        numeral.push_back('.');
        fraction_digits = take_digits(text, numeral);
        if (!fraction_digits) return std::nullopt;
    }
    if (*integer_digits == 0 && *fraction_digits == 0) return std::nullopt;
    long long exponent = 0;  // only its sign and rough size matter; capped to stay in range
    if (!text.empty() && (text.front() == 'e' || text.front() == 'E')) {
        text.remove_prefix(1);
        const bool negative_exponent = !text.empty() && text.front() == '-';
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
        numeral.append(negative_exponent ? "e-" : "e");
        const std::size_t exponent_start = numeral.size();
        const auto exponent_digits = take_digits(text, numeral);
        if (!exponent_digits || *exponent_digits == 0) return std::nullopt;
        for (std::size_t i = exponent_start; i < numeral.size() && exponent < 1'000'000'000; ++i) {
            exponent = exponent * 10 + (numeral[i] - '0');
        }
        if (negative_exponent) exponent = -exponent;
    }
    if (!text.empty()) return std::nullopt;

    double value = 0.0;
    const char* const last = numeral.data() + numeral.size();
    const auto [end, error] = std::from_chars(numeral.data(), last, value);
    if (error == std::errc::result_out_of_range) {
        // Beyond the largest double or below the smallest: which one follows from the decimal
        // exponent of the leading significant digit (there is one, or the value would be 0).
        const std::size_t first_nonzero = numeral.find_first_not_of("0.");
        long long leading = exponent;
        if (first_nonzero < integer_end) {
            leading += static_cast<long long>(integer_end - first_nonzero);
        } else {
            leading -= static_cast<long long>(first_nonzero - integer_end - 1);
        }
        value = leading > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc() || end != last) {
        return std::nullopt;
    }
    return sign * value;
}

// Sets the manual row heights, or returns false when a ratio cannot be read. Every piece is read,
// also those beyond the rows, but only one ratio per row is kept.
bool manual_heights(std::string_view manual_ratio_str, std::span<Row> rows, double available_h) {
    std::size_t kept = 0;
    bool readable = true;
    for_each_piece(manual_ratio_str, true, [&](std::string_view piece) {
        if (piece.empty()) return true;
        const auto ratio = parse_ratio(piece);
        readable = ratio.has_value();
        if (readable && kept < rows.size()) rows[kept++].height = *ratio;
        return readable;
    });
    if (!readable) return false;
    const double last = kept > 0 ? rows[kept - 1].height : 1.0;
    for (Row& row : rows.subspan(kept)) row.height = last;
    double total_r = 0.0;
    for (const Row& row : rows) total_r += row.height;
    if (total_r == 0.0) total_r = 1.0;
    for (Row& row : rows) row.height = (row.height / total_r) * available_h;
    return true;
}

void auto_heights(std::span<Row> rows, double available_h) {
    double total_weight = 0.0;
    for (Row& row : rows) {
        row.height = row.count > 0 ? 1.0 / static_cast<double>(row.count) : 0.0;
        total_weight += row.height;
    }
    if (total_weight == 0.0) total_weight = 1.0;
    for (Row& row : rows) row.height = (row.height / total_weight) * available_h;
}

}  // namespace

std::vector<RectDefinition> calculate_grid_layout(double page_w, double page_h,
                                                  const std::array<double, 4>& margins,
                                                  double padding, std::string_view row_config_str,
                                                  std::string_view height_mode,
                                                  std::string_view manual_ratio_str) {
    const auto [top, bottom, left, right] = margins;
    const double gap = padding;
    // Room for the rows, on the stack for row texts of usual length, so that usual settings
    // allocate nothing on the heap but the result (the engine runs on every keystroke). Counted
    // pieces take a byte each and a separator between them, so a text holds at most half its
    // length in rows, plus one.
    std::array<Row, 32> local_rows;
    std::vector<Row> heap_rows;
    std::span<Row> room = local_rows;
    if (const std::size_t most_rows = row_config_str.size() / 2 + 1; most_rows > room.size()) {
        heap_rows.resize(most_rows);
        room = heap_rows;
    }
    const auto parsed_rows = parse_row_config(row_config_str, room);
    if (!parsed_rows) return {};
    const std::span<Row> rows = *parsed_rows;

    const double safe_x = left;
    const double safe_y = top;
    const double safe_w = page_w - (left + right);
    const double safe_h = page_h - (top + bottom);
    if (safe_w <= 0 || safe_h <= 0 || rows.empty()) return {};
    const std::size_t num_rows = rows.size();
    const double available_h = safe_h - gap * static_cast<double>(num_rows - 1);
    if (available_h <= 0) return {};

    bool heights_set = false;
    if (height_mode == "auto") {
        auto_heights(rows, available_h);
        heights_set = true;
    } else if (height_mode != "uniform") {
        heights_set = manual_heights(manual_ratio_str, rows, available_h);
    }
    if (!heights_set) {  // "uniform", or manual ratios that cannot be read
        const double height = available_h / static_cast<double>(num_rows);
        for (Row& row : rows) row.height = height;
    }

    std::size_t total = 0;
    for (const Row& row : rows) total += row.count;
    std::vector<RectDefinition> slots;
    slots.reserve(total);
    double current_y = safe_y;
    for (std::size_t r = 0; r < num_rows; ++r) {
        const auto [count, height] = rows[r];
        if (count > 0) {
            const double total_gap_w = static_cast<double>(count - 1) * gap;
            const double col_width = (safe_w - total_gap_w) / static_cast<double>(count);
            for (std::size_t c = 0; c < count; ++c) {
                slots.push_back({safe_x + static_cast<double>(c) * (col_width + gap), current_y,
                                 col_width, height, static_cast<int>(r), static_cast<int>(c)});
            }
        }
        current_y += (height + gap);
    }
    return slots;
}

std::vector<RectDefinition> calculate_grid_layout(const LayoutSettings& settings) {
    return calculate_grid_layout(settings.page_w, settings.page_h, settings.margins,
                                 settings.padding, settings.row_config_str, settings.height_mode,
                                 settings.manual_ratio_str);
}

LayoutFault layout_fault(const LayoutSettings& settings) {
    const std::vector<RectDefinition> slots = calculate_grid_layout(settings);
    const auto positive = [](double value) { return std::isfinite(value) && value > 0; };
    if (!slots.empty() && std::all_of(slots.begin(), slots.end(), [&](const RectDefinition& s) {
            return std::isfinite(s.x) && std::isfinite(s.y) && positive(s.w) && positive(s.h);
        }))
        return LayoutFault::none;

    const std::string_view text = settings.row_config_str;
    std::vector<Row> room(text.size() / 2 + 1);
    const auto rows = parse_row_config(text, room);
    if (!rows) {
        for (std::string_view rest = text; !rest.empty();)
            if (digit_value(next_code_point(rest)) == NO_DECIMAL_VALUE)
                return LayoutFault::rows_not_a_digit;
        return LayoutFault::rows_too_many;
    }
    if (rows->empty()) {
        constexpr std::string_view FULL_WIDTH_COMMA = "\uFF0C";
        return text.find(FULL_WIDTH_COMMA) != std::string_view::npos
                   ? LayoutFault::rows_full_width_comma
                   : LayoutFault::rows_no_count;
    }
    if (std::all_of(rows->begin(), rows->end(), [](const Row& row) { return row.count == 0; }))
        return LayoutFault::rows_zero_count;
    const auto [top, bottom, left, right] = settings.margins;
    if (!positive(settings.page_w - (left + right))) return LayoutFault::margins_too_wide;
    const double safe_h = settings.page_h - (top + bottom);
    if (!positive(safe_h)) return LayoutFault::margins_too_tall;
    if (!positive(safe_h - settings.padding * static_cast<double>(rows->size() - 1)))
        return LayoutFault::gap_too_tall;
    if (std::any_of(slots.begin(), slots.end(),
                    [&](const RectDefinition& s) { return !positive(s.w); }))
        return LayoutFault::gap_too_wide;
    return LayoutFault::ratios_not_positive;
}

}  // namespace tavrelle
