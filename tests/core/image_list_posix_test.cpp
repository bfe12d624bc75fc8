// The folder intake with entries that only a POSIX system makes here: FIFOs and symbolic links.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/image_list.h"
#include "temp_folder.h"

namespace tavrelle {
namespace {

using testing::make_folder;
namespace fs = std::filesystem;

std::vector<std::string> names_of(const std::vector<std::string>& paths) {
    std::vector<std::string> names;
    for (const auto& path : paths) names.emplace_back(base_name(path));
    return names;
}

// Only regular files, and links to them, are images; AppleDouble companions are not, though an
// image whose name happens to begin with "._" is.
TEST(ImageList, KeepsOnlyRegularFilesAndLinksToThemWithoutAppleDoubleCompanions) {
    const auto dir = make_folder({"foo.jpg/", "plain.jpg", "target.bin"});
    const fs::path& folder = dir->path();
    ASSERT_EQ(mkfifo((folder / "x.jpg").c_str(), 0600), 0);
    fs::create_symlink(folder / "missing.png", folder / "dangling.png");
    fs::create_symlink(folder / "loop_b.jpg", folder / "loop_a.jpg");
    fs::create_symlink(folder / "loop_a.jpg", folder / "loop_b.jpg");
    fs::create_symlink(folder / "target.bin", folder / "link.tif");
    fs::create_symlink(folder / "foo.jpg", folder / "to_folder.jpg");
    const auto write = [&](const char* name, std::string_view bytes) {
        std::ofstream(folder / name, std::ios::binary).write(bytes.data(), bytes.size());
    };
    write("._plain.jpg", std::string_view("\x00\x05\x16\x07\x00\x02\x00\x00Mac OS X", 16));
    write("._x.jpg", "\xFF\xD8\xFF\xE0 a JPEG");                 // a real image
    write("._short.jpg", std::string_view("\x00\x05\x16", 3));   // too short for the magic number
    write("._.png", std::string_view("\x00\x05\x16\x08", 4));    // another magic number
    write("x._y.jpg", std::string_view("\x00\x05\x16\x07", 4));  // "._" not at the start

    EXPECT_EQ(names_of(list_images(folder)),
              (std::vector<std::string>{"._.png", "._short.jpg", "._x.jpg", "link.tif", "plain.jpg",
                                        "x._y.jpg"}));
}

// A tree with links to folders, one of them a loop back to the top: no link to a folder is
// walked into, so the loop is never followed and the folder outside is not listed; a link to a
// file is listed like the file.
TEST(ImageList, TreeIntakeFollowsNoLinkToAFolder) {
    const auto dir = make_folder({"a.jpg", "sub/b.jpg", "outside/o.jpg"});
    const fs::path& folder = dir->path();
    const fs::path top = folder / "top";
    fs::create_directories(top / "sub");
    fs::rename(folder / "a.jpg", top / "a.jpg");
    fs::rename(folder / "sub" / "b.jpg", top / "sub" / "b.jpg");
    fs::create_directory_symlink(top, top / "sub" / "loop");
    fs::create_directory_symlink(folder / "outside", top / "outside.jpg");
    fs::create_symlink(top / "a.jpg", top / "sub" / "link.jpg");
    std::atomic<std::size_t> seen = 0;
    const auto paths = list_images_in_tree(top, {}, seen);
    ASSERT_TRUE(paths);
    EXPECT_EQ(names_of(*paths), (std::vector<std::string>{"a.jpg", "b.jpg", "link.jpg"}));
    EXPECT_EQ(seen.load(), 6u);  // a.jpg, sub, outside.jpg, and in sub: b.jpg, loop, link.jpg
}

}  // namespace
}  // namespace tavrelle
