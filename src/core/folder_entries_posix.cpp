#include <fstream>
#include <system_error>

#include "core/folder_entries.h"
#include "core/path_name.h"

namespace tavrelle {

std::vector<FolderEntry> folder_entries(const std::filesystem::path& folder,
                                        const std::function<bool(NativeName)>& wanted) {
    std::vector<FolderEntry> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!wanted(last_component(NativeName(entry.path().native())))) continue;
        // A dangling link or a link loop has no kind that can be told: no regular file.
        std::error_code error;
        const bool regular = entry.is_regular_file(error) && !error;
        const bool link = entry.is_symlink(error) || error;
        const bool folder = !link && entry.is_directory(error) && !error;
        entries.push_back({entry.path(), regular, folder});
    }
    return entries;
}

bool opens_for_reading(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::is_regular_file(file, error) &&
           std::ifstream(file, std::ios::binary).is_open();
}

std::string file_start(const std::filesystem::path& file, std::size_t size) {
    std::string start(size, '\0');
    std::ifstream stream(file, std::ios::binary);
    stream.read(start.data(), static_cast<std::streamsize>(size));
    start.resize(static_cast<std::size_t>(stream.gcount()));
    return start;
}

}  // namespace tavrelle
