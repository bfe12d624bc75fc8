#include "gui/font_faces.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>

namespace tavrelle {

namespace {

// Whether Qt's engine can take the face a LOGFONT names, asked once per face name. It reads the
// outline metrics of every face that has a character map (an sfnt font), whatever type the system
// says it is: a colour-bitmap face may come as a raster one, with a character map and no outlines.
// Raster faces without a character map are drawn without those metrics.
bool engine_can_take(const LOGFONTW& face) {
    // Qt may look fonts up from more than one thread.
    static std::mutex lock;
    static std::map<std::wstring, bool> known;
    const std::lock_guard<std::mutex> locked(lock);
    const std::wstring name(face.lfFaceName);
    const auto found = known.find(name);
    if (found != known.end()) return found->second;
    bool can = true;
    LOGFONTW request = face;
    request.lfHeight = -16;
    request.lfWidth = 0;
    if (HDC dc = CreateCompatibleDC(nullptr)) {
        if (HFONT font = CreateFontIndirectW(&request)) {
            const HGDIOBJ old = SelectObject(dc, font);
            constexpr DWORD cmap = 0x70616d63;  // 'cmap', as GetFontData reads a table's tag
            can = GetFontData(dc, cmap, 0, nullptr, 0) == GDI_ERROR ||
                  GetOutlineTextMetricsW(dc, 0, nullptr) != 0;
            SelectObject(dc, old);
            DeleteObject(font);
        }
        DeleteDC(dc);
    }
    known.emplace(name, can);
    return can;
}

struct Enumeration {
    FONTENUMPROCW callback;
    LPARAM parameter;
};

int CALLBACK filtered_face(const LOGFONTW* face, const TEXTMETRICW* metrics, DWORD type,
                           LPARAM parameter) {
    const auto* enumeration = reinterpret_cast<const Enumeration*>(parameter);
    if (!engine_can_take(*face)) return 1;
    return enumeration->callback(face, metrics, type, enumeration->parameter);
}

int WINAPI enum_font_families(HDC dc, LPLOGFONTW face, FONTENUMPROCW callback, LPARAM parameter,
                              DWORD flags) {
    Enumeration enumeration{callback, parameter};
    return EnumFontFamiliesExW(dc, face, &filtered_face, reinterpret_cast<LPARAM>(&enumeration),
                               flags);
}

// Points the module's import of gdi32's EnumFontFamiliesExW at the filter.
void filter_enumeration_of(HMODULE module) {
    auto* base = reinterpret_cast<unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return;
    for (auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         library->Name != 0; ++library) {
        if (_stricmp(reinterpret_cast<const char*>(base + library->Name), "gdi32.dll") != 0) {
            continue;
        }
        if (library->OriginalFirstThunk == 0) continue;  // bound by ordinal only: no names to read
        auto* name = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
        auto* address = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
        for (; name->u1.AddressOfData != 0; ++name, ++address) {
            if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
            const auto* import =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(import->Name), "EnumFontFamiliesExW") !=
                0) {
                continue;
            }
            DWORD protection = 0;
            if (!VirtualProtect(&address->u1.Function, sizeof address->u1.Function, PAGE_READWRITE,
                                &protection)) {
                return;
            }
            address->u1.Function = reinterpret_cast<ULONG_PTR>(&enum_font_families);
            VirtualProtect(&address->u1.Function, sizeof address->u1.Function, protection,
                           &protection);
        }
    }
}

}  // namespace

void keep_faces_without_outlines_out() {
    // Qt's font database is Qt Gui's; the module is loaded with the program, which links it.
    for (const wchar_t* name : {L"Qt6Gui.dll", L"Qt6Guid.dll"}) {
        if (HMODULE module = GetModuleHandleW(name)) filter_enumeration_of(module);
    }
}

}  // namespace tavrelle
