#include <windows.h>

#include "automation/com/application_identity.h"

namespace tavrelle {

void set_application_identity() noexcept {
    // Looked up rather than linked: older shells lack the function, and its absence must not keep
    // the program from starting. shell32 stays loaded, as the identity lives in the process.
    HMODULE shell = GetModuleHandleW(L"shell32.dll");
    if (shell == nullptr)
        shell = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (shell == nullptr) return;
    using SetIdentity = HRESULT(WINAPI*)(PCWSTR);
    const auto set = reinterpret_cast<SetIdentity>(
        reinterpret_cast<void*>(GetProcAddress(shell, "SetCurrentProcessExplicitAppUserModelID")));
    if (set == nullptr) return;
    set(APPLICATION_IDENTITY.data());  // a literal, so NUL-terminated
}

}  // namespace tavrelle
