// Runs one command of the program's uninstall entry as a deployment tool does: the value read
// from the registry handed to CreateProcess as it is, and waited for. Prints the exit code and
// ends with it (100 when there is no such value or it cannot be started).
//   run_uninstall_entry.exe HKCU|HKLM VALUE
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <vector>

int wmain(int argc, wchar_t** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);  // every line in the log, however it ends
    if (argc != 3) {
        std::fprintf(stderr, "usage: run_uninstall_entry HKCU|HKLM VALUE\n");
        return 100;
    }
    const HKEY root = std::wcscmp(argv[1], L"HKLM") == 0 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavrelle";
    DWORD size = 0;
    if (RegGetValueW(root, key, argv[2], RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, nullptr,
                     &size) != ERROR_SUCCESS) {
        std::fprintf(stderr, "no value %ls of the uninstall entry under %ls\n", argv[2], argv[1]);
        return 100;
    }
    std::vector<wchar_t> command(size / sizeof(wchar_t) + 1);
    if (RegGetValueW(root, key, argv[2], RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr,
                     command.data(), &size) != ERROR_SUCCESS) {
        return 100;
    }
    std::printf("%ls\n", command.data());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::fprintf(stderr, "cannot start it (error %lu)\n", GetLastError());
        return 100;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 100;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::printf("exit code %lu\n", code);
    return static_cast<int>(code);
}
