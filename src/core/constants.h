#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tavrelle {

// Host enumeration values. The host takes ID_MILLIMETERS ("zinc") as inches, not millimetres
// ("zmms" = 2053991795); every reading taken under it is in inches.
inline constexpr std::int64_t ID_MILLIMETERS = 2053729891;
inline constexpr std::int64_t ID_PAGE_ORIGIN = 1380143215;  // "RCPo": the page as ruler origin
inline constexpr std::int64_t ID_JAVASCRIPT = 1246973031;   // "JSLg"

// Lengths: the host and the PDF writer speak inches and points, the layout millimetres.
inline constexpr double MM_PER_INCH = 25.4;
inline constexpr double POINTS_PER_INCH = 72.0;
inline constexpr double MM_PER_POINT = MM_PER_INCH / POINTS_PER_INCH;
// The longest page side the host makes: 216 inches.
inline constexpr double MAX_PAGE_SIDE_MM = 5486.4;

// Accepted file suffixes, lower case with the leading dot; only membership is asked of it.
inline constexpr std::array<std::string_view, 8> SUPPORTED_EXTENSIONS = {
    ".ai", ".jpg", ".jpeg", ".pdf", ".png", ".psd", ".tif", ".tiff"};

}  // namespace tavrelle
