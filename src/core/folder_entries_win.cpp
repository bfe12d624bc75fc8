#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <memory>
#include <system_error>

#include "core/folder_entries.h"

namespace tavrelle {
namespace {

// The path in the form that takes no length limit where the system allows long paths: absolute,
// "\\?\" before a drive and "\\?\UNC\" before a share. Such a path is not normalised any more, so
// it is made absolute (and "." and ".." resolved) first.
std::wstring long_form(const std::filesystem::path& path) {
    const std::wstring& text = path.native();
    if (text.starts_with(L"\\\\?\\")) return text;
    const DWORD size = GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
    if (size == 0) return text;
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(text.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) return text;
    full.resize(length);
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// The system's error as the portable condition it stands for, where there is one, so that the
// window can tell the user why.
std::error_code portable_error(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return std::make_error_code(std::errc::no_such_file_or_directory);
        case ERROR_ACCESS_DENIED:
            return std::make_error_code(std::errc::permission_denied);
        case ERROR_DIRECTORY:
            return std::make_error_code(std::errc::not_a_directory);
        case ERROR_FILENAME_EXCED_RANGE:
            return std::make_error_code(std::errc::filename_too_long);
        default:
            return {static_cast<int>(error), std::system_category()};
    }
}

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The file or folder at the end of a path's links, opened for access (0: enough to ask what it
// is), or null.
Handle open_target(const std::wstring& long_path, DWORD access) {
    const HANDLE handle = CreateFileW(long_path.c_str(), access,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return Handle(handle);
}

bool is_regular(const Handle& file) {
    BY_HANDLE_FILE_INFORMATION information;
    return file && GetFileInformationByHandle(file.get(), &information) &&
           !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
           GetFileType(file.get()) == FILE_TYPE_DISK;
}

struct FindCloser {
    void operator()(HANDLE handle) const { FindClose(handle); }
};

}  // namespace

std::vector<FolderEntry> folder_entries(const std::filesystem::path& folder,
                                        const std::function<bool(NativeName)>& wanted) {
    std::wstring pattern = long_form(folder);
    if (!pattern.ends_with(L'\\')) pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    const HANDLE search =
        FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                         FIND_FIRST_EX_LARGE_FETCH);
    std::vector<FolderEntry> entries;
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return entries;  // a drive's root with nothing on it
        throw std::filesystem::filesystem_error("cannot list the folder", folder,
                                                portable_error(error));
    }
    const std::unique_ptr<void, FindCloser> closer(search);
    do {
        const std::wstring_view name(found.cFileName);
        if (name == L"." || name == L".." || !wanted(name)) continue;
        FolderEntry entry{folder / found.cFileName, false, false};
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            // A link or a junction: a file through it is listed, a folder is not walked into.
            entry.regular_file = is_regular(open_target(long_form(entry.path), 0));
        } else {
            entry.regular_file = !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
            entry.folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            entry.hidden =
                (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
        }
        entries.push_back(std::move(entry));
    } while (FindNextFileW(search, &found));
    const DWORD error = GetLastError();
    if (error != ERROR_NO_MORE_FILES) {
        throw std::filesystem::filesystem_error("cannot list the folder", folder,
                                                portable_error(error));
    }
    return entries;
}

bool opens_for_reading(const std::filesystem::path& file) {
    return is_regular(open_target(long_form(file), GENERIC_READ));
}

std::string file_start(const std::filesystem::path& file, std::size_t size) {
    const Handle handle = open_target(long_form(file), GENERIC_READ);
    std::string start(size, '\0');
    DWORD read = 0;
    if (!handle ||
        !ReadFile(handle.get(), start.data(), static_cast<DWORD>(size), &read, nullptr)) {
        return {};
    }
    start.resize(read);
    return start;
}

}  // namespace tavrelle
