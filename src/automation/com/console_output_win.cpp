#include "automation/com/console_output.h"

#include <windows.h>

#include "automation/com/com_types_win.h"

namespace tavrelle {

namespace {

// A console takes UTF-16 whatever its code page; a file or a pipe gets the UTF-8 as it is.
bool write_to(HANDLE out, std::string_view utf8) {
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(out, &mode)) {
        const std::wstring text = host::utf8_to_wide(utf8);
        return WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &written,
                             nullptr) != 0;
    }
    return WriteFile(out, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr) != 0;
}

}  // namespace

bool write_to_console(std::string_view utf8) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE && write_to(out, utf8)) return true;
    // No standard output that takes the text: a windowed program has none of its own, and one
    // started by `start /wait` may be handed its starter's console handle, which is not its own.
    // The console of the program that started this one, then.
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
    // Read access too, without which the handle does not count as a console's.
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return false;
    const bool written = write_to(console, utf8);
    CloseHandle(console);
    return written;
}

}  // namespace tavrelle
