#pragma once

#include <string_view>

namespace tavrelle {

// Under this identity the Windows taskbar groups the program's windows.
inline constexpr std::wstring_view APPLICATION_IDENTITY = L"borvane.indesign.tavrelle.2.1";

// Gives the process APPLICATION_IDENTITY through the shell's
// SetCurrentProcessExplicitAppUserModelID, looked up at run time; when the function is missing or
// fails, nothing happens. Windows only; call it before the first window is made.
void set_application_identity() noexcept;

}  // namespace tavrelle
