#include "layout_calculator.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#if __has_include(<icu.h>)
#include <icu.h>  // the Windows SDK's system ICU
#else
#include <unicode/uchar.h>
#endif

namespace tavrelle {
namespace {

constexpr char32_t INVALID_BYTE = 0xFFFD;  // neither white space nor a digit
constexpr char32_t IDEOGRAPHIC_COMMA = 0x3001;

// Decodes one code point from the front of text and advances it. A byte that does not start a
// well-formed sequence is consumed alone and reads as INVALID_BYTE, so nothing is read past the end.
char32_t next_code_point(std::string_view& text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        text.remove_prefix(1);
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    }
    if (length == 0 || text.size() < length) {
        text.remove_prefix(1);
        return INVALID_BYTE;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            text.remove_prefix(1);
            return INVALID_BYTE;
        }
        value = (value << 6) | (byte(i) & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        text.remove_prefix(1);
        return INVALID_BYTE;
    }
    text.remove_prefix(length);
    return value;
}

std::u32string decode(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const char32_t c = next_code_point(text);
        out.push_back(c == IDEOGRAPHIC_COMMA ? U',' : c);
    }
    return out;
}

// White space in the Unicode sense: the White_Space property, or the space separators and the
// bidirectional classes WS, B and S (which add U+001C to U+001F).
bool is_white_space(char32_t c) {
    const auto cp = static_cast<UChar32>(c);
    if (u_isUWhiteSpace(cp)) return true;
    if (u_charType(cp) == U_SPACE_SEPARATOR) return true;
    const UCharDirection direction = u_charDirection(cp);
    return direction == U_WHITE_SPACE_NEUTRAL || direction == U_BLOCK_SEPARATOR ||
           direction == U_SEGMENT_SEPARATOR;
}

// The decimal value of a Numeric_Type=Decimal character, or -1.
int decimal_value(char32_t c) {
    const auto cp = static_cast<UChar32>(c);
    if (u_getIntPropertyValue(cp, UCHAR_NUMERIC_TYPE) != U_NT_DECIMAL) return -1;
    return u_charDigitValue(cp);
}

bool is_digit_character(char32_t c) {
    const auto type = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE);
    return type == U_NT_DECIMAL || type == U_NT_DIGIT;
}

std::u32string_view trim(std::u32string_view piece) {
    while (!piece.empty() && is_white_space(piece.front())) piece.remove_prefix(1);
    while (!piece.empty() && is_white_space(piece.back())) piece.remove_suffix(1);
    return piece;
}

// Calls each(piece) for every trimmed piece between ASCII commas.
template <typename Each>
void for_each_piece(std::u32string_view text, Each each) {
    while (true) {
        const std::size_t comma = text.find(U',');
        each(trim(text.substr(0, comma)));
        if (comma == std::u32string_view::npos) return;
        text.remove_prefix(comma + 1);
    }
}

enum class RowParse { ok, not_convertible, too_large };

// Reads the row text into counts. A piece counts when it is all digit characters; a counted piece
// with a digit that has no decimal value cannot be converted. Counts are capped at the slot bound
// so that no count the user typed is ever allocated for.
RowParse parse_row_config(std::string_view row_config_str, std::vector<std::size_t>& row_cols) {
    const std::u32string text = decode(row_config_str);
    RowParse result = RowParse::ok;
    std::size_t total = 0;
    for_each_piece(text, [&](std::u32string_view piece) {
        if (piece.empty()) return;
        for (const char32_t c : piece) {
            if (!is_digit_character(c)) return;
        }
        std::size_t value = 0;
        for (const char32_t c : piece) {
            const int digit = decimal_value(c);
            if (digit < 0) {
                result = RowParse::not_convertible;
                return;
            }
            value = value * 10 + static_cast<std::size_t>(digit);
            if (value > MAX_SLOTS_PER_PAGE) value = MAX_SLOTS_PER_PAGE + 1;
        }
        total += value;
        if (value > MAX_SLOTS_PER_PAGE || total > MAX_SLOTS_PER_PAGE) {
            if (result == RowParse::ok) result = RowParse::too_large;
            total = MAX_SLOTS_PER_PAGE + 1;
        }
        row_cols.push_back(value);
    });
    return result;
}

bool equals_ignoring_ascii_case(std::u32string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
        if (c != static_cast<char32_t>(word[i])) return false;
    }
    return true;
}

// Reads a run of decimal digits with single underscores between them into ascii; false when the
// run is empty or an underscore is not between two digits.
bool read_digits(std::u32string_view& text, std::string& ascii, int& count) {
    count = 0;
    bool after_underscore = false;
    while (!text.empty()) {
        const char32_t c = text.front();
        if (c == U'_') {
            if (count == 0 || after_underscore) return false;
            after_underscore = true;
        } else {
            const int digit = decimal_value(c);
            if (digit < 0) break;
            ascii.push_back(static_cast<char>('0' + digit));
            ++count;
            after_underscore = false;
        }
        text.remove_prefix(1);
    }
    return !after_underscore;
}

// A floating-point ratio: optional sign, then a decimal numeral (digits of any script, single
// underscores between digits, optional fraction and exponent) or inf, infinity, nan in any case.
std::optional<double> parse_ratio(std::u32string_view piece) {
    bool negative = false;
    if (!piece.empty() && (piece.front() == U'+' || piece.front() == U'-')) {
        negative = piece.front() == U'-';
        piece.remove_prefix(1);
    }
    const double sign = negative ? -1.0 : 1.0;
    if (equals_ignoring_ascii_case(piece, "inf") || equals_ignoring_ascii_case(piece, "infinity")) {
        return sign * std::numeric_limits<double>::infinity();
    }
    if (equals_ignoring_ascii_case(piece, "nan")) return std::numeric_limits<double>::quiet_NaN();

    std::string ascii;
    int integer_digits = 0;
    int fraction_digits = 0;
    if (!read_digits(piece, ascii, integer_digits)) return std::nullopt;
    const std::size_t integer_end = ascii.size();
    if (!piece.empty() && piece.front() == U'.') {
        piece.remove_prefix(1);
        ascii.push_back('.');
        if (!read_digits(piece, ascii, fraction_digits)) return std::nullopt;
    }
    if (integer_digits == 0 && fraction_digits == 0) return std::nullopt;
    long long exponent = 0;
    if (!piece.empty() && (piece.front() == U'e' || piece.front() == U'E')) {
        piece.remove_prefix(1);
        ascii.push_back('e');
        if (!piece.empty() && (piece.front() == U'+' || piece.front() == U'-')) {
            ascii.push_back(piece.front() == U'-' ? '-' : '+');
            piece.remove_prefix(1);
        }
        const std::size_t exponent_start = ascii.size();
        int exponent_digits = 0;
        if (!read_digits(piece, ascii, exponent_digits) || exponent_digits == 0) return std::nullopt;
        for (std::size_t i = exponent_start; i < ascii.size() && exponent < 1'000'000'000; ++i) {
            exponent = exponent * 10 + (ascii[i] - '0');
        }
        if (ascii[exponent_start - 1] == '-') exponent = -exponent;
    }
    if (!piece.empty()) return std::nullopt;

    double value = 0.0;
    const char* first = ascii.data() + (ascii[0] == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(first, ascii.data() + ascii.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Out of range is either beyond the largest double or below the smallest; which one follows
        // from the decimal exponent of the leading significant digit.
        long long leading = exponent;
        const std::size_t first_nonzero = ascii.find_first_not_of("0.");
        if (first_nonzero < integer_end) {
            leading += static_cast<long long>(integer_end - first_nonzero);
        } else {
            leading -= static_cast<long long>(first_nonzero - integer_end - 1);
        }
        value = leading > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc() || end != ascii.data() + ascii.size()) {
        return std::nullopt;
    }
    return sign * value;
}

// The manual row heights, or nothing when a ratio cannot be read.
std::optional<std::vector<double>> manual_heights(std::string_view manual_ratio_str,
                                                  std::size_t num_rows, double available_h) {
    std::u32string text = decode(manual_ratio_str);
    for (char32_t& c : text) {
        if (c == U':') c = U',';
    }
    std::vector<double> ratios;
    bool readable = true;
    for_each_piece(text, [&](std::u32string_view piece) {
        if (piece.empty() || !readable) return;
        if (const auto ratio = parse_ratio(piece)) {
            if (ratios.size() < num_rows) ratios.push_back(*ratio);
        } else {
            readable = false;
        }
    });
    if (!readable) return std::nullopt;
    if (ratios.empty()) ratios.push_back(1.0);
    ratios.resize(num_rows, ratios.back());
    double total_r = 0.0;
    for (const double ratio : ratios) total_r += ratio;
    if (total_r == 0.0) total_r = 1.0;
    for (double& ratio : ratios) ratio = (ratio / total_r) * available_h;
    return ratios;
}

}  // namespace

std::vector<RectDefinition> calculate_grid_layout(double page_w, double page_h,
                                                  const std::array<double, 4>& margins,
                                                  double padding, std::string_view row_config_str,
                                                  std::string_view height_mode,
                                                  std::string_view manual_ratio_str) {
    const auto [top, bottom, left, right] = margins;
    const double gap = padding;
    std::vector<std::size_t> row_cols;
    if (parse_row_config(row_config_str, row_cols) != RowParse::ok) return {};

    const double safe_x = left;
    const double safe_y = top;
    const double safe_w = page_w - (left + right);
    const double safe_h = page_h - (top + bottom);
    if (safe_w <= 0 || safe_h <= 0 || row_cols.empty()) return {};
    const std::size_t num_rows = row_cols.size();
    const double available_h = safe_h - gap * static_cast<double>(num_rows - 1);
    if (available_h <= 0) return {};

    std::vector<double> row_heights;
    const double uniform_h = available_h / static_cast<double>(num_rows);
    if (height_mode == "uniform") {
        row_heights.assign(num_rows, uniform_h);
    } else if (height_mode == "auto") {
        row_heights.reserve(num_rows);
        double total_weight = 0.0;
        for (const std::size_t count : row_cols) {
            row_heights.push_back(count > 0 ? 1.0 / static_cast<double>(count) : 0.0);
            total_weight += row_heights.back();
        }
        if (total_weight == 0.0) total_weight = 1.0;
        for (double& height : row_heights) height = (height / total_weight) * available_h;
    } else if (auto heights = manual_heights(manual_ratio_str, num_rows, available_h)) {
        row_heights = std::move(*heights);
    } else {
        row_heights.assign(num_rows, uniform_h);
    }

    std::size_t total = 0;
    for (const std::size_t count : row_cols) total += count;
    std::vector<RectDefinition> slots;
    slots.reserve(total);
    double current_y = safe_y;
    for (std::size_t r = 0; r < num_rows; ++r) {
        const std::size_t count = row_cols[r];
        const double height = row_heights[r];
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

}  // namespace tavrelle
