#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What the image list asks of the file system, one implementation per platform. On Windows the C
// runtime under std::filesystem stops at 260 characters, so there the system's own calls are made,
// with the prefix that lifts that limit where the system allows long paths.
namespace tavrelle {

using NativeName = std::basic_string_view<std::filesystem::path::value_type>;

struct FolderEntry {
    std::filesystem::path path;  // the folder's path as given, then the entry's name
    bool regular_file = false;   // a regular file, or a link that ends in one
    bool folder = false;         // a folder itself, not a link (or junction) to one
    bool hidden = false;         // marked hidden or system where the system keeps such marks
};

// The direct entries of folder whose native name wanted accepts (only those are looked at any
// further), in no particular order. Throws std::filesystem::filesystem_error when the folder cannot
// be listed.
std::vector<FolderEntry> folder_entries(const std::filesystem::path& folder,
                                        const std::function<bool(NativeName)>& wanted);

// Whether file is a regular file (a link counting as what it ends in) that opens for reading.
// Only a regular file is opened: opening a FIFO would wait for a writer.
bool opens_for_reading(const std::filesystem::path& file);

// The first bytes of file, up to size; fewer when it is shorter, none when it cannot be read.
std::string file_start(const std::filesystem::path& file, std::size_t size);

}  // namespace tavrelle
