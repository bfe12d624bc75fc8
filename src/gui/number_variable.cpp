/*
 * Turns typed text into a double in three passes: each character is mapped to ASCII, the whole is
 * checked against a fixed grammar, and std::from_chars converts it. The grammar comes first
 * because from_chars alone would accept inf and nan and would stop quietly at trailing text. A
 * failure in any pass throws, so the caller gets either a value or an exception.
 */
#include "gui/number_variable.h"

#include <cctype>
#include <charconv>
#include <string>
#include <system_error>

namespace tavrelle {
namespace {

// Full-width forms (U+FF0B plus, U+FF0D minus, U+FF0E point, U+FF10..U+FF19 digits) as ASCII.
char to_ascii(QChar ch) {
    const char16_t code = ch.unicode();
    if (code < 0x80) return static_cast<char>(code);
    if (code >= 0xFF10 && code <= 0xFF19) return static_cast<char>('0' + (code - 0xFF10));
    if (code == 0xFF0B) return '+';
    if (code == 0xFF0D) return '-';
    if (code == 0xFF0E) return '.';
    // Zero marks a character without a counterpart; a real U+0000 in the text gives the same
    // result and is refused too.
    return '\0';
}

// sign? (digits ('.' digits?)? | '.' digits) (('e'|'E') sign? digits)?
bool is_decimal_notation(const std::string& s) {
    std::size_t i = 0;
    // Advances the shared index i over a run of digits and tells whether there was at least one.
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        return i > start;
    };
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const bool integer_part = digits();
    bool fraction_part = false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        fraction_part = digits();
    }
    // Digits on one side of the point are enough: "5." and ".5" pass, "." and "+" do not.
    if (!integer_part && !fraction_part) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (!digits()) return false;
    }
    // Leftover text fails the check: "12a" stops at i = 2 of 3.
    return i == s.size();
}

}  // namespace

double parse_number(const QString& text) {
    const QString trimmed = text.trimmed();
    std::string ascii;
    ascii.reserve(static_cast<std::size_t>(trimmed.size()));
    for (const QChar ch : trimmed) {
        const char c = to_ascii(ch);
        if (c == '\0') throw NotANumber("not a number");
        ascii.push_back(c);
    }
    // Passing this check also means that ascii is not empty, which front() below relies on.
    if (!is_decimal_notation(ascii)) throw NotANumber("not a number");
    // from_chars takes no leading plus.
    const char* first = ascii.data() + (ascii.front() == '+' ? 1 : 0);
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, ascii.data() + ascii.size(), value);
    if (error != std::errc{} || end != ascii.data() + ascii.size()) {
        throw NotANumber("number out of range");
    }
    return value;
}

}  // namespace tavrelle
