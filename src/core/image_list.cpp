#include "core/image_list.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "core/constants.h"
#include "core/folder_entries.h"
#include "core/path_name.h"
#include "core/placement_plan.h"

namespace tavrelle {
namespace {

constexpr std::size_t NAME_COLUMN_WIDTH = 20;

std::string to_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// The UTF-8 text of an entry's path: a narrow native path is that text already. A template, so
// that the branch for the other kind of native string is not compiled (a wide one on Windows).
template <class Char>
std::string utf8_path(const std::basic_string<Char>& native, const std::filesystem::path& path) {
    if constexpr (std::is_same_v<Char, char>) {
        return native;
    } else {
        return to_utf8(path);
    }
}

constexpr std::size_t LONGEST_SUFFIX =
    std::max_element(SUPPORTED_EXTENSIONS.begin(), SUPPORTED_EXTENSIONS.end(),
                     [](auto a, auto b) { return a.size() < b.size(); }) -> size();

// Whether the suffix of name (from its last dot, which is neither first nor last), lower-cased,
// is accepted. The accepted suffixes are ASCII, and no other character lower-cases to one of
// their letters, so a suffix with any other character is not.
template <class Char>
bool has_supported_suffix(std::basic_string_view<Char> name) {
    const auto suffix = name_suffix(name);
    if (suffix.empty() || suffix.size() > LONGEST_SUFFIX) return false;
    std::array<char, LONGEST_SUFFIX> lower{};
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const auto c = static_cast<std::make_unsigned_t<Char>>(suffix[i]);
        if (c >= 0x80) return false;
        lower[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    const std::string_view text(lower.data(), suffix.size());
    return std::find(SUPPORTED_EXTENSIONS.begin(), SUPPORTED_EXTENSIONS.end(), text) !=
           SUPPORTED_EXTENSIONS.end();
}

// The folders a NAS, a viewer or the system keeps beside the photos: thumbnail caches and recycle
// bins, whose every picture is a copy of one listed already. Windows writes some of these names in
// other cases ("$Recycle.Bin"), so they are compared without case.
constexpr std::array<std::string_view, 5> SKIPPED_FOLDER_NAMES = {
    "@eaDir", "#recycle", "#snapshot", "$RECYCLE.BIN", "System Volume Information"};

template <class Char>
bool equals_ascii_without_case(std::basic_string_view<Char> name, std::string_view ascii) {
    if (name.size() != ascii.size()) return false;
    const auto lower = [](unsigned c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (lower(static_cast<std::make_unsigned_t<Char>>(name[i])) !=
            lower(static_cast<unsigned char>(ascii[i])))
            return false;
    }
    return true;
}

template <class Char>
bool is_skipped_folder_name(std::basic_string_view<Char> name) {
    if (!name.empty() && name.front() == Char('.')) return true;
    return std::any_of(
        SKIPPED_FOLDER_NAMES.begin(), SKIPPED_FOLDER_NAMES.end(),
        [name](std::string_view skipped) { return equals_ascii_without_case(name, skipped); });
}

// Whether the entry is the AppleDouble companion that macOS leaves beside a file on a shared
// drive: a name beginning with "._" and a file beginning with the format's magic number. Only such
// names are opened; one that cannot be read is taken as no companion.
template <class Char>
bool is_apple_double(std::basic_string_view<Char> name, const std::filesystem::path& path) {
    if (name.size() < 2 || name[0] != Char('.') || name[1] != Char('_')) return false;
    constexpr std::string_view APPLE_DOUBLE_MAGIC("\x00\x05\x16\x07", 4);
    return file_start(path, APPLE_DOUBLE_MAGIC.size()) == APPLE_DOUBLE_MAGIC;
}

// Adds the entry's path to paths when list_images keeps it (its name was judged already).
void take_image(const FolderEntry& entry, std::vector<std::string>& paths) {
    const auto& native = entry.path.native();
    const auto name = last_component(NativeName(native));
    if (!entry.regular_file || is_apple_double(name, entry.path)) return;
    paths.push_back(utf8_path(native, entry.path));
}

}  // namespace

std::pair<std::string_view, std::string_view> split_folder(std::string_view path) {
    const std::string_view name = last_component(path);
    std::string_view folder = path.substr(0, path.size() - name.size());
    if (!folder.empty()) folder.remove_suffix(1);
    return {folder, name};
}

std::string_view image_suffix(std::string_view name) {
    return name_suffix(name);
}

bool is_supported_image(std::string_view name) {
    return has_supported_suffix(name);
}

bool is_skipped_folder(std::string_view name) {
    return is_skipped_folder_name(name);
}

std::vector<std::string> list_images(const std::filesystem::path& folder) {
    // The entries' paths are made from the folder's, so a folder in native form gives native
    // paths; and the names are judged on the native text, as most entries are not kept.
    std::filesystem::path native_folder = folder;
    native_folder.make_preferred();
    std::vector<std::string> paths;
    const auto supported = [](NativeName name) { return has_supported_suffix(name); };
    for (const FolderEntry& entry : folder_entries(native_folder, supported)) {
        take_image(entry, paths);
    }
    sort_code_point(paths);
    return paths;
}

std::optional<std::vector<std::string>> list_images_in_tree(const std::filesystem::path& folder,
                                                            std::stop_token stop,
                                                            std::atomic<std::size_t>& seen) {
    std::filesystem::path native_folder = folder;
    native_folder.make_preferred();
    std::vector<std::string> paths;
    struct Pending {
        std::filesystem::path folder;
        int depth;
    };
    std::vector<Pending> pending{{native_folder, 0}};
    // Folders are looked at whatever their names; files only with a supported suffix.
    const auto any = [](NativeName) { return true; };
    while (!pending.empty()) {
        if (stop.stop_requested()) return std::nullopt;
        const Pending next = std::move(pending.back());
        pending.pop_back();
        std::vector<FolderEntry> entries;
        try {
            entries = folder_entries(next.folder, any);
        } catch (const std::filesystem::filesystem_error&) {
            if (next.depth == 0) throw;
            continue;
        }
        seen.fetch_add(entries.size(), std::memory_order_relaxed);
        for (const FolderEntry& entry : entries) {
            if (entry.folder) {
                if (next.depth < MAX_FOLDER_DEPTH && !entry.hidden &&
                    !is_skipped_folder_name(last_component(NativeName(entry.path.native()))))
                    pending.push_back({entry.path, next.depth + 1});
            } else if (has_supported_suffix(last_component(NativeName(entry.path.native())))) {
                take_image(entry, paths);
            }
        }
    }
    if (stop.stop_requested()) return std::nullopt;
    sort_code_point(paths);
    return paths;
}

void sort_code_point(std::vector<std::string>& paths) {
    sort_by_key_then_code_point(paths, [](std::size_t, std::size_t) { return false; });
}

std::string_view name_below(std::string_view path, std::string_view folder) {
    while (folder.size() > 1 && is_path_separator(folder.back())) folder.remove_suffix(1);
    if (!folder.empty() && path.size() > folder.size() && path.starts_with(folder)) {
        // A root ("/", "C:\\") keeps its separator; any other folder is followed by one.
        std::string_view rest = path.substr(folder.size());
        if (!is_path_separator(folder.back())) {
            if (!is_path_separator(rest.front())) return base_name(path);
            rest.remove_prefix(1);
        }
        if (!rest.empty()) return rest;
    }
    return base_name(path);
}

std::string_view base_name(std::string_view path) {
    return last_component(path);
}

std::optional<std::size_t> move_entry_up(std::vector<std::string>& paths,
                                         std::optional<std::size_t> index) {
    if (!index || *index == 0 || *index >= paths.size()) return std::nullopt;
    std::swap(paths[*index], paths[*index - 1]);
    return *index - 1;
}

std::optional<std::size_t> move_entry_down(std::vector<std::string>& paths,
                                           std::optional<std::size_t> index) {
    if (!index || *index + 1 >= paths.size()) return std::nullopt;
    std::swap(paths[*index], paths[*index + 1]);
    return *index + 1;
}

std::optional<std::size_t> move_entry(std::vector<std::string>& paths, std::size_t from,
                                      std::size_t to) {
    if (from == to || from >= paths.size() || to >= paths.size()) return std::nullopt;
    const auto at = [&](std::size_t i) { return paths.begin() + static_cast<std::ptrdiff_t>(i); };
    if (from < to) {
        std::rotate(at(from), at(from + 1), at(to + 1));
    } else {
        std::rotate(at(to), at(from), at(from + 1));
    }
    return to;
}

std::optional<Removal> remove_entry(std::vector<std::string>& paths,
                                    std::optional<std::size_t> index) {
    if (!index || *index >= paths.size()) return std::nullopt;
    paths.erase(paths.begin() + static_cast<std::ptrdiff_t>(*index));
    if (paths.empty()) return Removal{};
    return Removal{std::min(*index, paths.size() - 1)};
}

std::vector<std::string> unreadable_files(const std::vector<std::string>& paths) {
    std::vector<std::string> gone;
    for (const std::string& path : paths) {
        const std::filesystem::path file(std::u8string(path.begin(), path.end()));
        if (!opens_for_reading(file)) gone.push_back(path);
    }
    return gone;
}

void remove_files(std::vector<std::string>& paths, const std::vector<std::string>& gone) {
    const std::unordered_set<std::string_view> drop(gone.begin(), gone.end());
    std::erase_if(paths, [&](const std::string& path) { return drop.contains(path); });
}

std::size_t code_point_count(std::string_view utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string shown_name(std::string_view name) {
    // In UTF-8 these code points are single bytes that never occur inside another character.
    std::string text;
    text.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20) {
            text += "\xE2\x90";  // U+2400 + byte
            text += static_cast<char>(0x80 + byte);
        } else if (byte == 0x7F) {
            text += "\xE2\x90\xA1";  // U+2421, the picture of DELETE
        } else {
            text += c;
        }
    }
    return text;
}

std::string row_text(std::string_view path, std::size_t index,
                     const std::vector<RectDefinition>& slot_list) {
    return row_text_named(base_name(path), index, slot_list);
}

std::string row_text_named(std::string_view name, std::size_t index,
                           const std::vector<RectDefinition>& slot_list) {
    std::string text = shown_name(name);
    const std::size_t length = code_point_count(text);
    if (length < NAME_COLUMN_WIDTH) text.append(NAME_COLUMN_WIDTH - length, ' ');
    text += ' ';
    if (slot_list.empty()) {
        text += " [× 配置不可]";
        return text;
    }
    const SlotPlace place = slot_of(index, slot_list.size());
    const RectDefinition& slot = slot_list[place.slot];
    text += " ➡ " + std::to_string(place.page) + "P: " + std::to_string(slot.r + 1) + "行 - " +
            std::to_string(slot.c + 1) + "番";
    return text;
}

}  // namespace tavrelle
