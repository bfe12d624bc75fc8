#pragma once

// Text sizes as the host reads them, for the stand-ins of the host (the built-in document and the
// tests' fake): a measurement string names its unit and is read as written; a bare number is read
// in the document's text size unit.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavrelle::host {

// Points per unit of a text size unit code (UNIT_POINTS, UNIT_Q, UNIT_HA, UNIT_AMERICAN_POINTS,
// UNIT_MILLIMETERS); nullopt for any other code.
std::optional<double> points_per_text_size_unit(std::int64_t unit);

// The points of a measurement string: a decimal number, optional spaces, and one of the units
// "pt", "Q", "H" (ha) or "mm" ("8pt", "11 Q", "2.5mm"); nullopt for anything else.
std::optional<double> points_of_measurement(std::string_view text);

}  // namespace tavrelle::host
