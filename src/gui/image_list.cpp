/*
 * Collects a folder's images as sorted UTF-8 paths, edits that list by index and writes the text
 * shown for each entry. The suffix test decides what the listing keeps. The move and remove
 * functions change the caller's vector in place and return the index to carry on with, or nullopt
 * when the index is missing or out of range and nothing changed. A row's page and slot are worked
 * out from its index alone, so reordering the list is what reassigns pictures.
 */
#include "gui/image_list.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/constants.h"

namespace tavrelle {
namespace {

// Counted in code points, not bytes.
constexpr std::size_t NAME_COLUMN_WIDTH = 20;

std::string to_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

bool is_separator(char c) {
    return c == '/' || c == static_cast<char>(std::filesystem::path::preferred_separator);
}

}  // namespace

std::string_view image_suffix(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // A leading dot alone is no suffix, nor is a trailing one: ".png" and "photo." both give
    // empty, while "a.b.png" gives ".png".
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
    return name.substr(dot);
}

bool is_supported_image(std::string_view name) {
    const std::string_view suffix = image_suffix(name);
    if (suffix.empty()) return false;
    // The accepted suffixes are ASCII, and no other character lower-cases to one of their letters.
    std::string lower(suffix);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return std::find(SUPPORTED_EXTENSIONS.begin(), SUPPORTED_EXTENSIONS.end(), lower) !=
           SUPPORTED_EXTENSIONS.end();
}

std::vector<std::string> list_images(const std::filesystem::path& folder) {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = to_utf8(entry.path().filename());
        if (!is_supported_image(name)) continue;
        std::filesystem::path full = folder / entry.path().filename();
        // Turns any '/' that came with folder into the platform's own separator.
        full.make_preferred();
        paths.push_back(to_utf8(full));
    }
    // directory_iterator promises no order, so the sort makes the result repeatable.
    sort_code_point(paths);
    return paths;
}

void sort_code_point(std::vector<std::string>& paths) {
    // std::string compares through char_traits<char>, which orders bytes as unsigned: for UTF-8
    // that is code-point order.
    std::sort(paths.begin(), paths.end());
}

std::string_view base_name(std::string_view path) {
    for (std::size_t i = path.size(); i > 0; --i) {
        if (is_separator(path[i - 1])) return path.substr(i);
    }
    return path;
}

std::optional<std::size_t> move_entry_up(std::vector<std::string>& paths,
                                         std::optional<std::size_t> index) {
    if (!index || *index == 0 || *index >= paths.size()) return std::nullopt;
    std::swap(paths[*index], paths[*index - 1]);
    return *index - 1;
}

std::optional<std::size_t> move_entry_down(std::vector<std::string>& paths,
                                           std::optional<std::size_t> index) {
    // Adding 1 to the index, rather than subtracting 1 from the size, keeps an empty list from
    // wrapping around.
    if (!index || *index + 1 >= paths.size()) return std::nullopt;
    std::swap(paths[*index], paths[*index + 1]);
    return *index + 1;
}

std::optional<Removal> remove_entry(std::vector<std::string>& paths,
                                    std::optional<std::size_t> index) {
    if (!index || *index >= paths.size()) return std::nullopt;
    paths.erase(paths.begin() + static_cast<std::ptrdiff_t>(*index));
    // An empty Removal still reports a removal, unlike nullopt, but has no row left to point at.
    if (paths.empty()) return Removal{};
    // The next entry slides into the freed index. Removing index 2 of three leaves two entries, so
    // min(2, 1) gives 1, the new last one.
    return Removal{std::min(*index, paths.size() - 1)};
}

std::size_t code_point_count(std::string_view utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        // UTF-8 continuation bytes have the form 10xxxxxx; counting the others counts each
        // character's first byte.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string row_text(std::string_view path, std::size_t index,
                     const std::vector<RectDefinition>& slot_list) {
    const std::string_view name = base_name(path);
    std::string text(name);
    const std::size_t length = code_point_count(name);
    if (length < NAME_COLUMN_WIDTH) text.append(NAME_COLUMN_WIDTH - length, ' ');
    text += ' ';
    if (slot_list.empty()) {
        text += " [× 配置不可]";
        return text;
    }
    // Slots repeat on every page: with 7 slots, index 9 takes slot 9 % 7 = 2 on page 9 / 7 + 1 =
    // 2.
    const RectDefinition& slot = slot_list[index % slot_list.size()];
    text += " ➡ " + std::to_string(index / slot_list.size() + 1) +
            "P: " + std::to_string(slot.r + 1) + "行 - " + std::to_string(slot.c + 1) + "番";
    return text;
}

}  // namespace tavrelle
