#pragma once

// Whether a listed file can go into a run, as the check before the run asks it of every file.

#include <string>
#include <unordered_map>

#include "imaging/image_probe.h"

namespace tavrelle {

// Files the preview could not decode, each with the version it tried.
using UndecodableFiles = std::unordered_map<std::string, imaging::FileStamp>;

// Whether the file at path is a picture to place: it is still a regular file that opens for
// reading, a reader of ours understands what it holds (imaging::probe_image), and it is not the
// version of it that the preview found undecodable. A file that is no picture (text named .jpg,
// an empty or damaged file) is not one. Any thread.
bool is_placeable_picture(const std::string& path, const UndecodableFiles& undecodable);

}  // namespace tavrelle
