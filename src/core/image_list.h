#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/layout_calculator.h"

// The image list as data: what a folder contributes, its order, and the moves on it. Paths are
// UTF-8 texts in the system's native form; the window only calls these and shows the result.
namespace tavrelle {

// The suffix of an entry name: from its last dot on, unless that dot is the first or the last
// character of the name; empty when there is none.
std::string_view image_suffix(std::string_view name);

// Whether the lower-cased suffix of name is one of SUPPORTED_EXTENSIONS.
bool is_supported_image(std::string_view name);

// The full paths of the folder's direct entries that carry a supported suffix and are regular
// files or links to one, in native form and code-point order. Folders, FIFOs, dangling links, link
// loops and AppleDouble companions ("._" and a name, starting with the bytes 00 05 16 07) are left
// out; other hidden files count like any. Throws std::filesystem::filesystem_error when the folder
// cannot be listed.
std::vector<std::string> list_images(const std::filesystem::path& folder);

// Whether a folder of this name is left out of a walk below the chosen folder: a hidden one (the
// name begins with ".", as ".thumbnails", ".@__thumb", ".AppleDouble" and ".thumbs" do) or a
// known thumbnail cache or recycle bin ("@eaDir", "#recycle", "#snapshot", "$RECYCLE.BIN",
// "System Volume Information"; ASCII letters in any case).
bool is_skipped_folder(std::string_view name);

// How deep list_images_in_tree goes: the folder's own entries are at depth 0, those of a folder in
// it at 1, and so on.
inline constexpr int MAX_FOLDER_DEPTH = 8;

// The images of folder and of the folders below it, down to MAX_FOLDER_DEPTH, each folder's
// entries kept as list_images keeps them, in the order of sort_code_point (folder by folder).
// Links to folders are not followed (so no loop is walked), and the folders below that
// is_skipped_folder names or the system marks hidden are not walked; folder itself always is.
// A folder below that cannot be listed is left out. Counts every entry looked at in seen; returns
// nothing once stop is requested. Throws std::filesystem::filesystem_error when folder itself
// cannot be listed.
std::optional<std::vector<std::string>> list_images_in_tree(const std::filesystem::path& folder,
                                                            std::stop_token stop,
                                                            std::atomic<std::size_t>& seen);

// Sorts in code-point order, folder by folder: by the folder part of each path (all before the
// last separator, as split_folder gives it), then by the name, each byte-wise on UTF-8 (no case
// folding, no locale). For the entries of one folder that is the code-point order of the whole
// paths.
void sort_code_point(std::vector<std::string>& paths);

// A path's folder part (without its last separator) and its name.
std::pair<std::string_view, std::string_view> split_folder(std::string_view path);

// Sorts by a key, and what the key leaves equal in the order of sort_code_point: key_less(i, j)
// tells whether the key of paths[i] is less than that of paths[j] (indices into paths as given).
template <class KeyLess>
void sort_by_key_then_code_point(std::vector<std::string>& paths, KeyLess key_less) {
    // Each path split once, not at every comparison: the folder parts and names as views.
    struct Entry {
        std::string_view folder, name;
        std::size_t index;
    };
    std::vector<Entry> entries;
    entries.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const auto [folder, name] = split_folder(paths[i]);
        entries.push_back({folder, name, i});
    }
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (key_less(a.index, b.index)) return true;
        if (key_less(b.index, a.index)) return false;
        const int folders = a.folder.compare(b.folder);
        return folders != 0 ? folders < 0 : a.name < b.name;
    });
    std::vector<std::string> sorted;
    sorted.reserve(paths.size());
    for (const Entry& entry : entries) sorted.push_back(std::move(paths[entry.index]));
    paths = std::move(sorted);
}

// The part of path below folder (both UTF-8, native separators; a trailing separator of folder
// counts for nothing), as the rows and the preview show it: "sub/a.jpg" for an image in a folder
// below, the base name for one in folder itself or elsewhere.
std::string_view name_below(std::string_view path, std::string_view folder);

// The last component of a path (either separator on Windows).
std::string_view base_name(std::string_view path);

// Swaps the entry at index with the one before (move_entry_up) or after it (move_entry_down).
// Returns the index the entry moved to, or nothing when there was no move (no index, first or last
// entry, index out of range).
std::optional<std::size_t> move_entry_up(std::vector<std::string>& paths,
                                         std::optional<std::size_t> index);
std::optional<std::size_t> move_entry_down(std::vector<std::string>& paths,
                                           std::optional<std::size_t> index);

// Takes the entry at from out and puts it back so that it stands at index to; the entries between
// close up. Returns to, or nothing when there was no move (from equal to to, either out of range).
std::optional<std::size_t> move_entry(std::vector<std::string>& paths, std::size_t from,
                                      std::size_t to);

// What a removal leaves behind.
struct Removal {
    std::optional<std::size_t>
        selection;  // the row to select afterwards, none when the list is empty
};

// Deletes the entry at index. Returns nothing when nothing was removed (no index, out of range).
std::optional<Removal> remove_entry(std::vector<std::string>& paths,
                                    std::optional<std::size_t> index);

// The entries that are no longer readable regular files (deleted, made unreadable or replaced
// by something else since they were listed), in list order. Each file is opened to find out; a
// link counts as what it points to.
std::vector<std::string> unreadable_files(const std::vector<std::string>& paths);

// Takes every entry of gone off paths; the others keep their order.
void remove_files(std::vector<std::string>& paths, const std::vector<std::string>& gone);

// Number of Unicode code points of a UTF-8 text.
std::size_t code_point_count(std::string_view utf8);

// A name as the window shows it: every control character (U+0000 to U+001F, U+007F) replaced by
// its picture from the U+2400 block, so that the name stays on one line. As many code points as
// the name.
std::string shown_name(std::string_view name);

// The list row of the image at index: its base name (as shown_name shows it) padded with spaces to
// 20 code points, one space, then where it lands under the slots (" [× 配置不可]" when there is
// none). The caller passes an empty slot list for a layout that is_usable_layout refuses.
std::string row_text(std::string_view path, std::size_t index,
                     const std::vector<RectDefinition>& slot_list);

// The same with the name given (name_below): the row of an image in a folder below.
std::string row_text_named(std::string_view name, std::size_t index,
                           const std::vector<RectDefinition>& slot_list);

}  // namespace tavrelle
