/*
 * Gives tests a real folder on disk whose lifetime is tied to an object. The constructor makes the
 * folder, make_folder fills it with files and subfolders, and the destructor deletes the whole
 * tree, so the returned pointer must be kept while the paths are in use.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace tavrelle::testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
  public:
    TempFolder() {
        std::random_device random;
        const auto base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = base / ("tavrelle_test_" + std::to_string(random()));
            // Returns false when the folder already exists, so a name in use leads to another
            // random number; other errors throw.
            if (std::filesystem::create_directory(path_)) return;
        }
        ADD_FAILURE() << "no temporary folder could be made in " << base;
    }
    ~TempFolder() {
        // The error_code overload reports failure without throwing, as an exception leaving a
        // destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Makes empty files (and folders, names ending in "/") inside a fresh temporary folder.
inline std::unique_ptr<TempFolder> make_folder(std::initializer_list<std::string_view> names) {
    auto dir = std::make_unique<TempFolder>();
    for (const std::string_view name : names) {
        const std::filesystem::path path = dir->path() / std::filesystem::path(name);
        if (name.ends_with('/')) {
            std::filesystem::create_directories(path);
        } else {
            // An ofstream makes no folders, so the parents of a name like "sub/a.jpg" must come
            // first.
            std::filesystem::create_directories(path.parent_path());
            EXPECT_TRUE(std::ofstream(path).good()) << path;
        }
    }
    return dir;
}

}  // namespace tavrelle::testing
