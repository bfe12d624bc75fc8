// The orders beside code point, the tree intake's order and what the rows show of a tree.

#include "core/list_orders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/image_list.h"
#include "temp_folder.h"

namespace tavrelle {
namespace {

using testing::make_folder;
namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Checks the sorting orders and the intake of whole folder trees. The sorting tests work on
// made-up paths: in_folder puts relative names under /photos, a sort rearranges them in place, and
// below turns them back for comparison with the expected names. The tree tests make real folders,
// walk them with list_images_in_tree and look at the returned paths, the stop request and the
// count of entries seen. Since below relies on name_below, a change there can upset many tests at
// once; its own table shows it most directly.
Names in_folder(const Names& names) {
    Names paths;
    for (const auto& name : names) paths.push_back("/photos/" + name);
    return paths;
}

Names below(const Names& paths, const std::string& folder) {
    Names names;
    for (const auto& path : paths) names.emplace_back(name_below(path, folder));
    return names;
}

struct OrderCase {
    const char* what;
    Names given;
    Names natural;  // sort_natural's order of given
};

// Each row is given in code-point order, which each natural order below differs from.
const OrderCase ORDER_CASES[] = {
    {"numbers as numbers",
     {"IMG_10.jpg", "IMG_2.jpg", "IMG_9.jpg"},
     {"IMG_2.jpg", "IMG_9.jpg", "IMG_10.jpg"}},
    {"leading zeros count as the number",
     {"a010.jpg", "a09.jpg", "a1.jpg"},
     {"a1.jpg", "a09.jpg", "a010.jpg"}},
    {"full-width digits are numbers too",
     {"IMG_10.jpg", "IMG_９.jpg"},
     {"IMG_９.jpg", "IMG_10.jpg"}},
    {"case is folded, lower first among equals",
     {"B.jpg", "a.jpg", "b.jpg"},
     {"a.jpg", "b.jpg", "B.jpg"}},
    {"kana before kanji, in Japanese order",
     {"さくら.jpg", "アイ.jpg", "写真2.jpg", "写真10.jpg"},
     {"アイ.jpg", "さくら.jpg", "写真2.jpg", "写真10.jpg"}},
    {"Latin and digits before Japanese",
     {"写真.jpg", "10.jpg", "Z.jpg"},
     {"10.jpg", "Z.jpg", "写真.jpg"}},
    {"a folder's entries keep together",
     {"sub/IMG_10.jpg", "sub 2/x.jpg", "sub/IMG_2.jpg", "top.jpg"},
     {"top.jpg", "sub/IMG_2.jpg", "sub/IMG_10.jpg", "sub 2/x.jpg"}},
    {"a folder before one it is the start of",
     {"sub-b/c.jpg", "sub/a.jpg"},
     {"sub/a.jpg", "sub-b/c.jpg"}},
};

TEST(ListOrders, NaturalOrderTable) {
    for (const OrderCase& row : ORDER_CASES) {
        SCOPED_TRACE(row.what);
        Names paths = in_folder(row.given);
        sort_natural(paths);
        EXPECT_EQ(below(paths, "/photos"), row.natural);
    }
}

TEST(ListOrders, CollatorTiesFallBackToCodePoint) {
    // Names the collator may take as equal still get one order, whatever the order given.
    const Names given = {"x\u0301.jpg", "\u00fd.jpg", "y\u0301.jpg"};
    // U+00FD and y followed by U+0301 are one letter in two Unicode spellings, which a collator
    // may tie. Reversing the names swaps that pair, so a sort that merely kept ties as given would
    // end in two different orders.
    Names one = in_folder(given), other = in_folder({given[2], given[1], given[0]});
    sort_natural(one);
    sort_natural(other);
    EXPECT_EQ(one, other);
}

TEST(ListOrders, CodePointOrderGoesFolderByFolder) {
    // Comparing whole strings would put sub-b/c.jpg before sub/a.jpg, as "-" is below "/", and
    // both before t.jpg. Here a folder's own files come first, then its subfolders, with sub ahead
    // of sub-b.
    Names paths = in_folder({"sub/a.jpg", "t.jpg", "sub-b/c.jpg", "B.jpg", "a.jpg"});
    sort_code_point(paths);
    EXPECT_EQ(below(paths, "/photos"),
              (Names{"B.jpg", "a.jpg", "t.jpg", "sub/a.jpg", "sub-b/c.jpg"}));
}

TEST(ListOrders, TakenTimeOrderWithMissingTimesLast) {
    const std::map<std::string, std::optional<TakenTime>> times = {
        {"/photos/b/late.jpg", TakenTime{2024, 5, 1, 12, 0, 1}},
        {"/photos/a/early.jpg", TakenTime{2023, 12, 31, 23, 59, 59}},
        {"/photos/same2.jpg", TakenTime{2024, 5, 1, 12, 0, 0}},
        {"/photos/same1.jpg", TakenTime{2024, 5, 1, 12, 0, 0}},
        {"/photos/none_b.jpg", std::nullopt},
        {"/photos/none_a.jpg", std::nullopt},
    };
    Names paths;
    // The map hands its keys out sorted, so the two paths without a time start in the middle,
    // ahead of same1 and same2, and the sort has to carry them to the end.
    for (const auto& [path, time] : times) paths.push_back(path);
    int asked = 0;
    sort_by_taken_time(paths, [&](const std::string& path) {
        ++asked;
        return times.at(path);
    });
    // One question per path: a lookup inside the comparison would ask again for an entry each time
    // it is compared.
    EXPECT_EQ(asked, 6);
    EXPECT_EQ(below(paths, "/photos"), (Names{"a/early.jpg", "same1.jpg", "same2.jpg", "b/late.jpg",
                                              "none_a.jpg", "none_b.jpg"}));
}

TEST(ListOrders, NameBelowTheListedFolder) {
    // The folder counts with or without a closing separator, but only as a whole path component:
    // /photos2 begins with the text /photos and is still another folder.
    const struct {
        const char* path;
        const char* folder;
        const char* shown;
    } cases[] = {
        {"/photos/a.jpg", "/photos", "a.jpg"},
        {"/photos/sub/a.jpg", "/photos", "sub/a.jpg"},
        {"/photos/sub/a.jpg", "/photos/", "sub/a.jpg"},
        {"/a.jpg", "/", "a.jpg"},
        {"/photos2/a.jpg", "/photos", "a.jpg"},  // another folder: the base name
        {"/other/x/a.jpg", "", "a.jpg"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(name_below(row.path, row.folder), row.shown);
    }
}

// A tree: every level's images, folder by folder, down to the depth limit; AppleDouble
// companions and other files left out as in one folder.
TEST(ListOrders, TreeIntakeListsFolderByFolder) {
    // Eight folders below the top is the deepest level listed: at8.jpg lies there and is expected,
    // while at9.jpg, one folder further down in d9, is not.
    const std::string deep = "d1/d2/d3/d4/d5/d6/d7/d8/";
    const auto dir = make_folder({"z.jpg", "a.png", "sub/b.jpg", "sub/note.txt", "sub/deeper/c.tif",
                                  "sub 2/s.jpg", "empty/",
                                  "d1/d2/d3/d4/d5/d6/d7/d8/"
                                  "at8.jpg",
                                  "d1/d2/d3/d4/d5/d6/d7/d8/d9/at9.jpg", "x.jpg/"});
    std::ofstream(dir->path() / "sub" / "._b.jpg", std::ios::binary).write("\x00\x05\x16\x07", 4);
    std::atomic<std::size_t> seen = 0;
    const auto paths = list_images_in_tree(dir->path(), {}, seen);
    ASSERT_TRUE(paths);
    const std::string root = dir->path().string();
    const std::string sep(1, fs::path::preferred_separator);
    // The folders' relative paths in code-point order: "sub" < "sub 2" < "sub/deeper".
    Names expected = {"a.png",     "z.jpg",       deep + "at8.jpg",
                      "sub/b.jpg", "sub 2/s.jpg", "sub/deeper/c.tif"};
    // The walked paths carry the platform's separator, so the expected names are changed to it
    // before comparing.
    for (auto& name : expected) std::replace(name.begin(), name.end(), '/', sep[0]);
    EXPECT_EQ(below(*paths, root), expected);
    // The count covers entries met, not only images kept: the 7 in the top folder and the 4 in sub
    // already make 11.
    EXPECT_GE(seen.load(), 11u);
}

// The folders of caches, bins and hidden ones are not walked, at any depth; a name that only
// resembles one is; and a chosen folder of such a name is read all the same.
TEST(ListOrders, TreeIntakeSkipsCachesAndHiddenFolders) {
    const struct {
        const char* folder;
        bool walked;
    } cases[] = {
        {"@eaDir", false},       {"#recycle", false},     {"#snapshot", false},
        {"$RECYCLE.BIN", false}, {"$Recycle.Bin", false}, {"System Volume Information", false},
        {".@__thumb", false},    {".thumbnails", false},  {".AppleDouble", false},
        {".thumbs", false},      {".hidden", false},      {"sub/@eaDir", false},
        {"eaDir", true},         {"recycle", true},       {"thumbs", true},
        {"a.b", true},           {"x.thumbs", true},      {"@eaDir2", true},
    };
    const auto dir = make_folder({"top.jpg"});
    for (const auto& row : cases) {
        fs::create_directories(dir->path() / row.folder);
        std::ofstream(dir->path() / row.folder / "p.jpg").put('x');
    }
    std::atomic<std::size_t> seen = 0;
    const auto paths = list_images_in_tree(dir->path(), {}, seen);
    ASSERT_TRUE(paths);
    const Names listed = below(*paths, dir->path().string());
    const std::string sep(1, fs::path::preferred_separator);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.folder);
        std::string name = std::string(row.folder) + "/p.jpg";
        std::replace(name.begin(), name.end(), '/', sep[0]);
        EXPECT_EQ(std::find(listed.begin(), listed.end(), name) != listed.end(), row.walked);
        // The rule looks at a single folder name, so sub/@eaDir is cut to @eaDir before asking.
        EXPECT_EQ(is_skipped_folder(fs::path(row.folder).filename().string()), !row.walked);
    }
    EXPECT_NE(std::find(listed.begin(), listed.end(), "top.jpg"), listed.end());

    // The skip rule applies to folders met on the way down, not to the one the walk starts from.
    const auto chosen = list_images_in_tree(dir->path() / "@eaDir", {}, seen);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->size(), 1u);
}

TEST(ListOrders, TreeIntakeStopsAndFails) {
    const auto dir = make_folder({"a.jpg", "sub/b.jpg"});
    std::atomic<std::size_t> seen = 0;
    std::stop_source stop;
    stop.request_stop();
    // The stop is requested before the walk begins, and the answer is an empty optional, which a
    // caller can tell from a finished walk that found no images. A folder that cannot be listed
    // throws instead.
    EXPECT_FALSE(list_images_in_tree(dir->path(), stop.get_token(), seen));
    EXPECT_THROW(list_images_in_tree("/nonexistent/folder/for/sure", {}, seen),
                 fs::filesystem_error);
}

}  // namespace
}  // namespace tavrelle
