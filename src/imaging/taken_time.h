#pragma once

#include <optional>
#include <string>

#include "core/taken_time.h"

namespace tavrelle::imaging {

// When the photo at path (UTF-8, native separators) was taken: its Exif DateTimeOriginal (JPEG,
// TIFF), else the file's modification time in local time; none when the file is not there. Reads
// only the file's header. Safe on any thread.
std::optional<TakenTime> read_taken_time(const std::string& path);

}  // namespace tavrelle::imaging
