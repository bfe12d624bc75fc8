#pragma once

#include <QString>
#include <stdexcept>

#include "gui/text_variable.h"

namespace tavrelle {

// The text of a number field is not a number.
struct NotANumber : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads a number as a number field takes it: decimal notation (optional sign, digits with an
// optional fraction and exponent) with white space around it; the full-width digits, sign and point
// of a Japanese input method count as their ASCII forms. Throws NotANumber for anything else (the
// empty text, inf, nan, hex, a value out of the range of double).
double parse_number(const QString& text);

// A number field's variable: it holds the text as typed; reading it as a number may fail.
class NumberVariable : public TextVariable {
  public:
    using TextVariable::TextVariable;

    // parse_number of the current text; throws NotANumber when it is no number.
    double get_number() const { return parse_number(get()); }
};

}  // namespace tavrelle
