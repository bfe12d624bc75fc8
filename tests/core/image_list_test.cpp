// The image list as data: what a folder gives, its order, moves, removal and row texts.

#include "core/image_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace tavrelle {
namespace {

using testing::make_folder;
namespace fs = std::filesystem;

// Checks the image list's free functions, first on folders really made on disk, then on plain
// vectors of strings. The intake tests build a temporary folder, list it and mostly compare base
// names, which names_of cuts from the full paths so that the expected lists need not know where
// the folder lies. The move and removal tests change a list in place and check both the returned
// index and the list left behind.
std::vector<std::string> names_of(const std::vector<std::string>& paths) {
    std::vector<std::string> names;
    for (const auto& path : paths) names.emplace_back(base_name(path));
    return names;
}

TEST(ImageList, ListsDirectFilesBySuffixInCodePointOrder) {
    // A name with a trailing slash is made as a folder, so h.tif is left out although its suffix
    // fits. .jpg is left out too: a leading dot starts no suffix, whereas .hidden.psd has one at
    // its second dot.
    const auto dir = make_folder({"A.JPG", "b.Png", "c.txt", "d.jpeg", "e.TIFF", "f.gif", ".jpg",
                                  "h.tif/", "sub/x.jpg", "noext", "trailing.", ".hidden.psd"});
    const auto paths = list_images(dir->path());
    EXPECT_EQ(names_of(paths),
              (std::vector<std::string>{".hidden.psd", "A.JPG", "b.Png", "d.jpeg", "e.TIFF"}));
    for (const auto& path : paths) {
        // names_of would hide a wrong folder part, so the whole path is compared too, with the
        // platform's own separators.
        EXPECT_EQ(path, (dir->path() / std::string(base_name(path))).make_preferred().string());
    }
}

TEST(ImageList, FolderBeyond260CharactersIsListedAndItsFilesRead) {
    // Windows' old limit, which its C runtime keeps for listing folders.
    const testing::TempFolder dir;
    std::vector<fs::path> levels{dir.path()};
    // Each turn adds 51 characters, a separator and 50 letters. From a root of 20 the sizes run
    // 71, 122 and so on to 275 and 326, where the loop ends.
    while (levels.back().native().size() <= 300) {
        levels.push_back(levels.back() / std::string(50, 'd'));
        ASSERT_TRUE(fs::create_directory(levels.back())) << levels.back();
    }
    const fs::path picture = levels.back() / "a.jpg";
    std::ofstream(picture) << "x";
    const std::vector<std::string> listed = list_images(levels.back());
    EXPECT_EQ(listed, std::vector<std::string>{picture.string()});
    EXPECT_TRUE(unreadable_files(listed).empty());
    // Taken down level by level: removing a whole tree lists it the C runtime's way.
    fs::remove(picture);
    // Deepest first, as remove takes only an empty folder. The loop stops short of levels[0],
    // which belongs to dir.
    for (auto level = levels.rbegin(); level + 1 != levels.rend(); ++level) fs::remove(*level);
}

TEST(ImageList, UnlistableFolderThrows) {
    EXPECT_THROW(list_images("/nonexistent/folder/for/sure"), std::filesystem::filesystem_error);
}

TEST(ImageList, SuffixRule) {
    // The suffix runs from the last dot and keeps its case, unless that dot is the first or last
    // character: ..jpg has its last dot at index 1 and so gives .jpg.
    const struct {
        const char* name;
        const char* suffix;
    } cases[] = {{"a.jpg", ".jpg"},   {".jpg", ""},  {"a.", ""},
                 {"a.b.TIF", ".TIF"}, {"noext", ""}, {"..jpg", ".jpg"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(image_suffix(c.name), c.suffix);
    }
    EXPECT_TRUE(is_supported_image("x.Ai"));
    EXPECT_FALSE(is_supported_image("x.jpgx"));
}

TEST(ImageList, CodePointOrderHasNoCaseFoldingOrNaturalNumbers) {
    // Three names tell code points from UTF-16 units: あ is U+3042, ｚ is U+FF5A and 𠮷 is U+20BB7,
    // whose leading surrogate D842 would sort before ｚ.
    std::vector<std::string> paths = {"/f/a_1.jpg", "/f/2.jpg",  "/f/あ.jpg",
                                      "/f/a.jpg",   "/f/B.jpg",  "/f/10.jpg",
                                      "/f/a b.jpg", "/f/𠮷.jpg", "/f/ｚ.jpg"};
    sort_code_point(paths);
    EXPECT_EQ(names_of(paths),
              (std::vector<std::string>{"10.jpg", "2.jpg", "B.jpg", "a b.jpg", "a.jpg", "a_1.jpg",
                                        "あ.jpg", "ｚ.jpg", "𠮷.jpg"}));
}

TEST(ImageList, MovesStopAtTheEndsAndWithoutSelection) {
    std::vector<std::string> list = {"a", "b", "c"};
    EXPECT_EQ(move_entry_up(list, 0), std::nullopt);
    EXPECT_EQ(move_entry_down(list, 2), std::nullopt);
    EXPECT_EQ(move_entry_up(list, std::nullopt), std::nullopt);
    EXPECT_EQ(move_entry_down(list, 7), std::nullopt);
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(move_entry_down(list, 0), 1u);
    EXPECT_EQ(move_entry_down(list, 1), 2u);
    EXPECT_EQ(list, (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(move_entry_up(list, 1), 0u);
    EXPECT_EQ(list, (std::vector<std::string>{"c", "b", "a"}));
}

TEST(ImageList, MoveEntryTakesOneEntryToAnyPlace) {
    const std::vector<std::string> start = {"a", "b", "c", "d", "e"};
    const struct {
        const char* name;
        // The target is the entry's index in the finished list, not a gap in the old one: b from 1
        // to 3 gives a, c, d, b, e.
        std::size_t from, to;
        std::vector<std::string> after;  // empty: no move
    } cases[] = {
        {"first to last", 0, 4, {"b", "c", "d", "e", "a"}},
        {"last to first", 4, 0, {"e", "a", "b", "c", "d"}},
        {"down to the neighbour", 1, 2, {"a", "c", "b", "d", "e"}},
        {"up to the neighbour", 2, 1, {"a", "c", "b", "d", "e"}},
        {"inner, down", 1, 3, {"a", "c", "d", "b", "e"}},
        {"inner, up", 3, 1, {"a", "d", "b", "c", "e"}},
        {"onto itself", 2, 2, {}},
        {"from past the end", 5, 0, {}},
        {"to past the end", 0, 5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> list = start;
        const auto moved = move_entry(list, c.from, c.to);
        if (c.after.empty()) {
            EXPECT_EQ(moved, std::nullopt);
            EXPECT_EQ(list, start);
        } else {
            EXPECT_EQ(moved, c.to);
            EXPECT_EQ(list, c.after);
        }
    }
}

TEST(ImageList, RemovalSelectsTheEntryThatMovedUpOrTheNewLast) {
    std::vector<std::string> list = {"a", "b", "c"};
    EXPECT_EQ(remove_entry(list, std::nullopt), std::nullopt);
    // The outer optional tells whether an entry was removed, the inner selection which one to
    // select next; the latter is empty once the list is.
    EXPECT_EQ(remove_entry(list, 1)->selection, 1u);  // c took b's place
    EXPECT_EQ(remove_entry(list, 1)->selection, 0u);  // the last one went: the new last
    EXPECT_EQ(list, (std::vector<std::string>{"a"}));
    EXPECT_EQ(remove_entry(list, 0)->selection, std::nullopt);
    EXPECT_TRUE(list.empty());
}

TEST(ImageList, RowTextPadsByCodePointsAndTellsPageRowAndPosition) {
    // Seven slots a page, so index 6 is the last of page 1 and index 7 opens page 2. In the layout
    // after it the empty second row still counts, which puts index 3 in row 3.
    const auto five_two = calculate_grid_layout(210, 297, {15, 15, 15, 15}, 3, "5, 2", "auto", "");
    const auto three_zero_two =
        calculate_grid_layout(210, 297, {15, 15, 15, 15}, 3, "3, 0, 2", "auto", "");
    const struct {
        std::string name;
        std::size_t index;
        const std::vector<RectDefinition>& slot_list;
        // The name is padded to 20 code points and one space follows: a.jpg has 5, so 15 + 1 = 16.
        // A name of 20 or more is not cut and keeps the one space.
        std::size_t spaces;  // between the name and the position text's own first character
        std::string position;
        std::string shown = name;  // the name as the row shows it
    } cases[] = {
        {"a.jpg", 0, five_two, 16, " ➡ 1P: 1行 - 1番"},
        {"a.jpg", 6, five_two, 16, " ➡ 1P: 2行 - 2番"},
        {"a.jpg", 7, five_two, 16, " ➡ 2P: 1行 - 1番"},
        {"a.jpg", 3, three_zero_two, 16, " ➡ 1P: 3行 - 1番"},
        {"a.jpg", 5, three_zero_two, 16, " ➡ 2P: 1行 - 1番"},
        {"𠮷野家の写真.jpg", 0, five_two, 11, " ➡ 1P: 1行 - 1番"},
        {"写真写真写真写真.jpg", 0, five_two, 9, " ➡ 1P: 1行 - 1番"},
        {"exactly_twenty_c.jpg", 0, five_two, 1, " ➡ 1P: 1行 - 1番"},
        {"longer_than_twenty.jpeg", 0, five_two, 1, " ➡ 1P: 1行 - 1番"},
        {"a.jpg", 0, {}, 16, " [× 配置不可]"},
        // Control characters show as their pictures, one code point each, on one line.
        {"a\nb.jpg", 0, five_two, 14, " ➡ 1P: 1行 - 1番", "a␊b.jpg"},
        {"\t\r\x1b\x7f.jpg", 0, five_two, 13, " ➡ 1P: 1行 - 1番", "␉␍␛␡.jpg"},
        {std::string("nul\0.jpg", 8), 0, five_two, 13, " ➡ 1P: 1行 - 1番", "nul␀.jpg"},
        {"\x1f\x01ok.jpg", 0, {}, 13, " [× 配置不可]", "␟␁ok.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " #" + std::to_string(c.index));
        EXPECT_EQ(row_text("/f/" + c.name, c.index, c.slot_list),
                  c.shown + std::string(c.spaces, ' ') + c.position);
    }
}

}  // namespace
}  // namespace tavrelle
