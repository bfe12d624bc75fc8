#include "automation/text_size.h"

#include <array>
#include <charconv>
#include <cmath>

#include "automation/host.h"
#include "core/constants.h"

namespace tavrelle::host {

namespace {

constexpr double POINTS_PER_MM = 1.0 / MM_PER_POINT;
constexpr double POINTS_PER_Q = 0.25 * POINTS_PER_MM;  // a Q (and a ha) is a quarter millimetre

struct UnitName {
    std::string_view name;
    double points;
};
constexpr std::array<UnitName, 4> UNIT_NAMES = {{
    {"pt", 1.0},
    {"Q", POINTS_PER_Q},
    {"H", POINTS_PER_Q},
    {"mm", POINTS_PER_MM},
}};

}  // namespace

std::optional<double> points_per_text_size_unit(std::int64_t unit) {
    switch (unit) {
        case UNIT_POINTS:
            return 1.0;
        case UNIT_Q:
        case UNIT_HA:
            return POINTS_PER_Q;
        case UNIT_AMERICAN_POINTS:
            return POINTS_PER_INCH / 72.27;  // an American point is 1/72.27 inch
        case UNIT_MILLIMETERS:
            return POINTS_PER_MM;
        default:
            return std::nullopt;
    }
}

std::optional<double> points_of_measurement(std::string_view text) {
    double number = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), number, std::chars_format::fixed);
    if (error != std::errc() || !std::isfinite(number)) return std::nullopt;
    std::string_view unit = text.substr(static_cast<std::size_t>(end - text.data()));
    while (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
    for (const UnitName& known : UNIT_NAMES) {
        if (unit == known.name) return number * known.points;
    }
    return std::nullopt;
}

}  // namespace tavrelle::host
