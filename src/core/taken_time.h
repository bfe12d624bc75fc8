#pragma once

// When a photo was taken, as the camera's clock (or the file's time) read it: the key of the date
// order and what a date caption shows. Header-only standard C++, so that the captions (which use
// no ICU) share it.

#include <compare>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace tavrelle {

struct TakenTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Field by field, from the year down: calendar order.
    friend auto operator<=>(const TakenTime&, const TakenTime&) = default;
};

// When the photo at a path (UTF-8, native separators) was taken; none when that cannot be told.
using TakenTimeOf = std::function<std::optional<TakenTime>(const std::string& path)>;

// "yyyy/MM/dd HH:mm", each field padded with zeros.
inline std::string format_taken_time(const TakenTime& time) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d", time.year, time.month, time.day,
                  time.hour, time.minute);
    return text;
}

}  // namespace tavrelle
