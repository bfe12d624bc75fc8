#pragma once

// The COM test server as its own process (tavrelle_test_host.exe), as the host is: registered as
// the LocalServer32 of the host's ProgID, started by COM, reached through COM's marshalling. A
// second class, the control, lets a test set the server's world and moods and read its trace.
//
// The control's members (late-bound, like the host's):
//   Setup(documents I4, shown page I4, pages: array of R8, four per page in mm)   a new world
//   Mood(name BSTR, value I4)   "call_ms": every call takes that long; "place_ms": every Place
//                               does; "busy_ms": the server's message filter refuses every call
//                               to the host's objects for that long from now; "gone_after_calls":
//                               the process ends at that call (counted as the fake counts)
//   Trace -> BSTR                the fake's trace lines, each ended by '\n'
//   PlacedPath(k I4) -> BSTR     what Place of rectangle k received ("" for none)
//   LiveObjects -> I4            the host's objects someone still holds (the control not counted)
//   Quit                         the process ends (it also ends once nobody holds any of its
//                                objects, or after a minute without a call)
// A slow start is set before the process starts: the DWORD value START_DELAY_VALUE (ms) under
// HKEY_CURRENT_USER\SETTINGS_KEY makes the classes answer that much later, and START_BUSY_VALUE
// (ms) makes the server busy for that long once they answer (for a program that has no control).

#include <windows.h>

namespace tavrelle::test_host {

// {2b0f6a52-8f3d-4c39-9a51-7d3f3c6f0e11}
inline constexpr CLSID CLSID_HOST = {
    0x2b0f6a52, 0x8f3d, 0x4c39, {0x9a, 0x51, 0x7d, 0x3f, 0x3c, 0x6f, 0x0e, 0x11}};
// {2b0f6a52-8f3d-4c39-9a51-7d3f3c6f0e12}
inline constexpr CLSID CLSID_CONTROL = {
    0x2b0f6a52, 0x8f3d, 0x4c39, {0x9a, 0x51, 0x7d, 0x3f, 0x3c, 0x6f, 0x0e, 0x12}};
inline constexpr wchar_t SETTINGS_KEY[] = L"Software\\Tavrelle\\TestHost";
inline constexpr wchar_t START_DELAY_VALUE[] = L"StartDelayMs";
inline constexpr wchar_t START_BUSY_VALUE[] = L"StartBusyMs";

}  // namespace tavrelle::test_host
