#include "automation/com/console_output.h"

#include <windows.h>

#include "automation/com/com_types_win.h"

namespace tavrelle {

bool write_to_console(std::string_view utf8) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) {
        if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
        out = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                          nullptr);
        if (out == INVALID_HANDLE_VALUE) return false;
    }
    // A console takes UTF-16 whatever its code page; a file or a pipe gets the UTF-8 as it is.
    DWORD mode = 0;
    if (GetConsoleMode(out, &mode)) {
        const std::wstring text = host::utf8_to_wide(utf8);
        DWORD written = 0;
        return WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &written,
                             nullptr) != 0;
    }
    DWORD written = 0;
    return WriteFile(out, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr) != 0;
}

}  // namespace tavrelle
