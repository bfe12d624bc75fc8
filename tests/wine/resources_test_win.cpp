// The resources of the built program and of its installer, read back as Windows reads them: the
// icon at every size, the manifest's promises, and the version information from the build's one
// version.

#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "resource_files.h"  // TAVRELLE_EXE, TAVRELLE_SETUP and the expected texts, from CMake

namespace {

// Converts in two calls: the first, with no buffer, only measures, and the second fills. The
// length of -1 makes the size count the terminating null, so "abc" measures 4 and the final resize
// leaves 3 characters.
std::wstring wide(const char* utf8) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text.data(), size);
    text.resize(static_cast<std::size_t>(size - 1));
    return text;
}

// A file's resources, loaded as data only (nothing of it runs).
class Resources {
  public:
    // The widened path is a temporary that lives until LoadLibraryExW returns. A failed load
    // leaves module_ null, which loaded() reports.
    explicit Resources(const char* file)
        : module_(LoadLibraryExW(wide(file).c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    ~Resources() {
        if (module_) FreeLibrary(module_);
    }
    // The object owns the module handle; a copy would free it a second time.
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;

    bool loaded() const { return module_ != nullptr; }
    // Returns a copy, so the bytes outlive the module, and an empty string when the resource is
    // not found. The length comes from SizeofResource, so zero bytes inside the data are kept.
    // Check loaded() first: given a null module, FindResourceW searches the running test program
    // itself.
    std::string bytes(const wchar_t* name, const wchar_t* type) const {
        HRSRC found = FindResourceW(module_, name, type);
        if (!found) return {};
        const auto* data = static_cast<const char*>(LockResource(LoadResource(module_, found)));
        return std::string(data, SizeofResource(module_, found));
    }
    // The pixel sizes of an icon group (0 in a group entry stands for 256).
    std::set<int> icon_sizes(const wchar_t* name) const {
        const std::string group = bytes(name, MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
        std::set<int> sizes;
        if (group.size() < 6) return sizes;
        // The count is a little-endian 16-bit number at offset 4, after which 14-byte entries
        // start at offset 6. The casts keep bytes from 0x80 up from turning negative where char is
        // signed.
        const int count =
            static_cast<unsigned char>(group[4]) | static_cast<unsigned char>(group[5]) << 8;
        // Entry i ends at 6 + 14 * (i + 1), so nine entries need 132 bytes; a group cut short
        // gives only its whole entries.
        for (int i = 0; i < count && 6 + 14 * (i + 1) <= static_cast<int>(group.size()); ++i) {
            const int width = static_cast<unsigned char>(group[6 + 14 * i]);
            // Images of the same width, such as several colour depths, fall together in the set.
            // Heights are not read.
            sizes.insert(width == 0 ? 256 : width);
        }
        return sizes;
    }
    // The first icon group, whatever its name (the installer's has a number of NSIS's).
    std::set<int> first_icon_sizes() const {
        std::wstring first;
        // The callback captures nothing, as a plain function pointer requires, so the string to
        // fill travels through the LONG_PTR argument.
        EnumResourceNamesW(
            module_, MAKEINTRESOURCEW(14),
            [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found) -> BOOL {
                auto& text = *reinterpret_cast<std::wstring*>(found);
                // A name is either a number packed into the pointer or real text. A number such as
                // 103 becomes "#103", a form FindResourceW accepts as the same id.
                text = IS_INTRESOURCE(name)
                           ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name))
                           : std::wstring(name);
                // Stops after the first group. The enumeration then reports FALSE even on success,
                // so an empty string is what tells that none was found.
                return FALSE;
            },
            reinterpret_cast<LONG_PTR>(&first));
        return first.empty() ? std::set<int>{} : icon_sizes(first.c_str());
    }

  private:
    HMODULE module_;
};

// The file's version information: the fixed file version as "a.b.c.d", and the named texts of its
// first language.
struct Version {
    std::string fixed;
    // Named texts are filed under language and code page, so the translation is read first: 0x0411
    // with 0x04b0 gives \StringFileInfo\041104b0\ProductName. A missing translation or name gives
    // an empty text.
    std::wstring text(const wchar_t* name) const {
        struct Translation {
            WORD language, code_page;
        }* translation = nullptr;
        UINT size = 0;
        if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                            reinterpret_cast<void**>(&translation), &size) ||
            size < sizeof(Translation)) {
            return {};
        }
        wchar_t path[128];
        swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language,
                 translation->code_page, name);
        wchar_t* value = nullptr;
        if (!VerQueryValueW(data.data(), path, reinterpret_cast<void**>(&value), &size)) return {};
        // For a text, size counts characters with the terminating null, which is dropped here.
        return std::wstring(value, size > 0 ? size - 1 : 0);
    }
    WORD language() const {
        WORD* translation = nullptr;
        UINT size = 0;
        VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                       reinterpret_cast<void**>(&translation), &size);
        // size stays 0 when the query finds nothing, so the pointer is read only when a whole
        // language and code page pair is there.
        return size >= 2 * sizeof(WORD) ? translation[0] : 0;
    }
    // The whole version block. The pointers VerQueryValueW hands out lie inside it; empty means
    // the file's version information could not be read.
    std::vector<char> data;
};

Version version_of(const char* file) {
    Version version;
    const std::wstring path = wide(file);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0) return version;
    version.data.resize(size);
    // Returns a fresh Version because this one's data is already sized and would pass for a block
    // that was read.
    if (!GetFileVersionInfoW(path.c_str(), 0, size, version.data.data())) return {};
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixed_size = 0;
    if (VerQueryValueW(version.data.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixed_size)) {
        version.fixed = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                        std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                        std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                        std::to_string(LOWORD(fixed->dwFileVersionLS));
    }
    return version;
}

// Compared as whole sets, so an extra size fails a test just as a missing one does.
const std::set<int> ICON_SIZES = {16, 20, 24, 32, 40, 48, 64, 128, 256};

TEST(ProgramResources, IconAtEverySizeUnderTheNameQtGivesItsWindows) {
    const Resources exe(TAVRELLE_EXE);
    ASSERT_TRUE(exe.loaded()) << TAVRELLE_EXE;
    EXPECT_EQ(exe.icon_sizes(L"IDI_ICON1"), ICON_SIZES);
}

TEST(ProgramResources, ManifestDeclaresWindows10DpiLongPathsAndCommonControls) {
    const Resources exe(TAVRELLE_EXE);
    ASSERT_TRUE(exe.loaded());
    // Type 24 is RT_MANIFEST, and id 1 is the one Windows reads for a program's own manifest.
    const std::string manifest = exe.bytes(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    for (const char* promise :
         {"<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
          ">PerMonitorV2</dpiAwareness>", ">true/pm</dpiAware>", ">true</longPathAware>",
          "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
          "level=\"asInvoker\""}) {
        // A plain substring search, so spacing and attribute order in the manifest count. Each
        // missing text is reported without stopping the others.
        EXPECT_NE(manifest.find(promise), std::string::npos) << promise;
    }
}

TEST(ProgramResources, VersionInformationOfTheProgramAndTheInstallerIsTheBuildsVersion) {
    for (const char* file : {TAVRELLE_EXE, TAVRELLE_SETUP}) {
        SCOPED_TRACE(file);
        const Version version = version_of(file);
        // Stops the test here, since the checks below all query this block.
        ASSERT_FALSE(version.data.empty());
        EXPECT_EQ(version.fixed, TAVRELLE_VERSION_QUAD);
        EXPECT_EQ(version.language(), 0x0411);  // Japanese
        EXPECT_EQ(version.text(L"ProductName"), wide(TAVRELLE_PRODUCT));
        EXPECT_EQ(version.text(L"ProductVersion"), wide(TAVRELLE_VERSION));
        EXPECT_EQ(version.text(L"CompanyName"), wide(TAVRELLE_PUBLISHER));
        EXPECT_EQ(version.text(L"LegalCopyright"), wide(TAVRELLE_COPYRIGHT));
        EXPECT_EQ(version.text(L"Comments"), wide(TAVRELLE_LICENSE_NOTICE));
        EXPECT_EQ(version.text(L"FileVersion"), wide(TAVRELLE_VERSION_QUAD));
    }
    // The description is the one text that differs between the two files, so it is checked outside
    // the loop.
    EXPECT_EQ(version_of(TAVRELLE_EXE).text(L"FileDescription"), wide(TAVRELLE_DESCRIPTION));
    EXPECT_EQ(version_of(TAVRELLE_SETUP).text(L"FileDescription"),
              wide(TAVRELLE_PRODUCT) + L" セットアップ");
}

TEST(ProgramResources, InstallerShowsTheProgramsIcon) {
    const Resources setup(TAVRELLE_SETUP);
    ASSERT_TRUE(setup.loaded()) << TAVRELLE_SETUP;
    // An installer with no icon group gives an empty set, which fails here too.
    EXPECT_EQ(setup.first_icon_sizes(), ICON_SIZES);
}

}  // namespace
