// The DLL side of the COM test server: its class factory, its registration under the host's
// ProgID and the control functions of test_server_win.h.

#include <windows.h>
// windows.h first: olectl.h needs its types.
#include <olectl.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "test_server_objects_win.h"
#include "test_server_win.h"

namespace tavrelle::test_server {

namespace {

// {4a62e4bd-3ed6-413a-a038-36eb5ef5c08d}
constexpr CLSID CLSID_TEST_SERVER = {
    0x4a62e4bd, 0x3ed6, 0x413a, {0xa0, 0x38, 0x36, 0xeb, 0x5e, 0xf5, 0xc0, 0x8d}};
// The same GUID as CLSID_TEST_SERVER, in the form the registry uses. The two must change together:
// COM finds the DLL by this text, and DllGetClassObject then compares the class with the constant
// above.
constexpr wchar_t CLSID_TEXT[] = L"{4A62E4BD-3ED6-413A-A038-36EB5EF5C08D}";
constexpr wchar_t PROG_ID[] = L"InDesign.Application";

// Filled in by DllMain. With a null handle GetModuleFileNameW would give the path of the running
// program, and DllRegisterServer would register that instead of the DLL.
HMODULE module_handle = nullptr;

// Empty when the variable is unset or does not fit. On success the length leaves out the
// terminator, so 63 characters is the longest value accepted; for a longer one the call returns
// the size it needs, which is above 64.
std::string environment(const wchar_t* name) {
    wchar_t value[64] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 64);
    if (length == 0 || length >= 64) return {};
    return host::wide_to_utf8(std::wstring_view(value, length));
}

// The state shared by the class factory, the control functions and the failure reporter. The last
// world in the list is the current one.
struct Module {
    // Worlds are never freed: objects handed out keep pointing into the one they came from.
    std::vector<std::unique_ptr<World>> worlds;
    // Call numbers, as the fake counts them, whose description is to come through
    // pfnDeferredFillIn.
    std::set<int> deferred_calls;
    std::wstring pending_description;

    // The newest world. Without an earlier setup the first use makes one with default settings, so
    // callers need no check for an empty list.
    World& current() {
        if (worlds.empty()) {
            // A program that cannot call tavrelle_server_setup (the tool itself, started by hand
            // against the server) gets a server that drops or detaches the objects of DoScript's
            // arguments with TAVRELLE_TEST_SERVER_ARGUMENTS=dropped or detached.
            host::FakeHostSetup setup;
            const std::string arguments = environment(L"TAVRELLE_TEST_SERVER_ARGUMENTS");
            if (arguments == "dropped") setup.script_arguments = host::ScriptArguments::dropped;
            if (arguments == "detached") setup.script_arguments = host::ScriptArguments::detached;
            worlds.push_back(std::make_unique<World>(
                std::move(setup),
                std::array<Variant, 3>{Variant::from_i4(host::UNIT_MILLIMETERS),
                                       Variant::from_i4(host::UNIT_MILLIMETERS),
                                       Variant::from_i4(host::ORIGIN_SPREAD)}));
        }
        return *worlds.back();
    }
};

Module& module() {
    static Module instance;
    return instance;
}

// Runs when the client calls back through pfnDeferredFillIn, after the failed call has returned.
// The callback receives nothing but the EXCEPINFO, so the text has to wait in the module state;
// the client frees the BSTR.
HRESULT __stdcall fill_in_later(EXCEPINFO* info) {
    info->bstrDescription = SysAllocString(module().pending_description.c_str());
    return S_OK;
}

// After tavrelle_server_fail_call(3, text, 1), a failure reported while the current world's call
// count is 3 finds 3 in the set: the text waits in pending_description and bstrDescription is left
// alone. For a number that is not in the set the description goes out at once.
void report_failure(const std::string& description, EXCEPINFO* info) {
    Module& state = module();
    const std::wstring text = host::utf8_to_wide(description);
    if (state.deferred_calls.count(state.current().host.call_count()) != 0) {
        state.pending_description = text;
        info->pfnDeferredFillIn = fill_in_later;
    } else {
        info->bstrDescription = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
}

class Factory final : public IClassFactory {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The factory is a static object of the DLL; counting its references would change nothing.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Each call makes a new application object, bound to the world that is current at that moment;
    // a later setup does not move it to the new world.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        // C++ exceptions must not cross the COM boundary, so a failure to build the world or the
        // object becomes an HRESULT. The reference that QueryInterface adds is the one the client
        // owns.
        try {
            const ComPtr<IDispatch> application = make_application(module().current());
            return application->QueryInterface(iid, out);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory factory;

// A null name writes the key's default value. RegCreateKeyExW opens an existing key or creates it
// together with missing parents, so registering again overwrites the old values.
bool set_value(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // REG_SZ data is counted in bytes with its terminator: "Apartment" has 9 characters, which
    // gives (9 + 1) * 2 = 20 bytes.
    const LONG result =
        RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    return result == ERROR_SUCCESS;
}

// Returns the full length in bytes, without the terminator, even when the buffer is too small, so
// a caller can ask with a null buffer first and then provide length + 1. Ten bytes of text with
// size 4 copy 3 bytes and a terminator and return 10.
int copy_out(const std::string& text, char* buffer, int size) {
    if (buffer != nullptr && size > 0) {
        const std::size_t count = std::min(text.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(buffer, text.data(), count);
        buffer[count] = '\0';
    }
    return static_cast<int>(text.size());
}

// The text kept for `number`, copied out like the trace; -1 when there is none.
int copy_out_kept(const std::map<int, std::wstring>& kept, int number, wchar_t* buffer, int size) {
    const auto found = kept.find(number);
    // An empty kept text returns 0, so a caller can tell it from a text that did not arrive.
    if (found == kept.end()) return -1;
    const std::wstring& text = found->second;
    if (buffer != nullptr && size > 0) {
        const std::size_t count = std::min(text.size(), static_cast<std::size_t>(size - 1));
        std::wmemcpy(buffer, text.data(), count);
        buffer[count] = L'\0';
    }
    return static_cast<int>(text.size());
}

}  // namespace

}  // namespace tavrelle::test_server

using namespace tavrelle::test_server;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        module_handle = instance;
        DisableThreadLibraryCalls(instance);
        // Installed at load time, before a client can get an object whose members may fail.
        set_failure_reporter(report_failure);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (clsid != CLSID_TEST_SERVER) return CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(iid, out);
}

// The state lives in this DLL for the whole test run.
STDAPI DllCanUnloadNow() {
    return S_FALSE;
}

// Wine keeps no per-user classes, so the server goes under HKEY_CLASSES_ROOT.
STDAPI DllRegisterServer() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module_handle, path, MAX_PATH);
    // A result equal to MAX_PATH means that the path was cut off, and COM could not load the DLL
    // from it.
    if (length == 0 || length == MAX_PATH) return SELFREG_E_CLASS;
    const std::wstring clsid_key = std::wstring(L"CLSID\\") + CLSID_TEXT;
    // A client goes from the ProgID to the CLSID and from there through InprocServer32 to this
    // DLL. "Apartment" lets a client in a single-threaded apartment call the objects directly,
    // without a proxy. The chain stops at the first failed write, and keys written before it stay.
    const bool done =
        set_value(PROG_ID, nullptr, L"Tavrelle COM test server") &&
        set_value(std::wstring(PROG_ID) + L"\\CLSID", nullptr, CLSID_TEXT) &&
        set_value(clsid_key, nullptr, L"Tavrelle COM test server") &&
        set_value(clsid_key + L"\\ProgID", nullptr, PROG_ID) &&
        set_value(clsid_key + L"\\InprocServer32", nullptr, std::wstring(path, length)) &&
        set_value(clsid_key + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
    return done ? S_OK : SELFREG_E_CLASS;
}

// The results of the deletions are ignored, so this succeeds also when nothing was registered.
STDAPI DllUnregisterServer() {
    const std::wstring clsid_key = std::wstring(L"CLSID\\") + CLSID_TEXT;
    RegDeleteTreeW(HKEY_CLASSES_ROOT, PROG_ID);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, clsid_key.c_str());
    return S_OK;
}

// Each view setting is kept in two forms: converted by setting_value for the fake, and as a
// VARIANT copy for clients, so that a unit given as VT_R8 is handed back as VT_R8.
extern "C" void tavrelle_server_setup(const TestServerSetup* setup) {
    tavrelle::host::FakeHostSetup fake;
    fake.document_count = setup->document_count;
    fake.window = setup->window != 0;
    fake.active_page_answer =
        static_cast<tavrelle::host::ActivePageAnswer>(setup->active_page_answer);
    fake.shown_page = setup->shown_page;
    fake.pages_mm.clear();
    // pages_mm has four rows, so a larger page_count is cut to 4.
    for (int i = 0; i < setup->page_count && i < 4; ++i) {
        fake.pages_mm.push_back({setup->pages_mm[i][0], setup->pages_mm[i][1],
                                 setup->pages_mm[i][2], setup->pages_mm[i][3]});
    }
    fake.horizontal_units = setting_value(setup->horizontal_units);
    fake.vertical_units = setting_value(setup->vertical_units);
    fake.ruler_origin = setting_value(setup->ruler_origin);
    if (setup->text_size_units != 0) fake.text_size_units = std::int64_t{setup->text_size_units};
    fake.script_arguments = static_cast<tavrelle::host::ScriptArguments>(setup->script_arguments);
    std::array<Variant, 3> view;
    const VARIANT* given[] = {&setup->horizontal_units, &setup->vertical_units,
                              &setup->ruler_origin};
    // VariantCopy duplicates strings, so the world does not depend on the caller's VARIANTs after
    // this call.
    for (std::size_t i = 0; i < view.size(); ++i) {
        VariantCopy(view[i].put(), const_cast<VARIANT*>(given[i]));
    }
    Module& state = module();
    state.worlds.push_back(std::make_unique<World>(std::move(fake), std::move(view)));
    // The new world has a call count of its own; a number left from the old one would defer the
    // wrong failure.
    state.deferred_calls.clear();
}

// Acts on the current world, so it belongs after tavrelle_server_setup, which starts another world
// and forgets the deferred numbers.
extern "C" void tavrelle_server_fail_call(int n, const wchar_t* description, int deferred) {
    Module& state = module();
    state.current().host.fail_call(n, tavrelle::host::wide_to_utf8(description));
    if (deferred != 0) state.deferred_calls.insert(n);
}

extern "C" int tavrelle_server_trace(char* buffer, int size) {
    std::string text;
    for (const std::string& line : module().current().host.trace()) text += line + '\n';
    return copy_out(text, buffer, size);
}

extern "C" int tavrelle_server_placed_path(int rectangle, wchar_t* buffer, int size) {
    return copy_out_kept(module().current().placed_paths, rectangle, buffer, size);
}

extern "C" int tavrelle_server_text_contents(int text_frame, wchar_t* buffer, int size) {
    return copy_out_kept(module().current().text_contents, text_frame, buffer, size);
}

namespace {

// Four numbers for each record's bounds_mm (NaN for bounds never put), for at most size records.
template <typename Record>
int copy_out_bounds(const std::vector<Record>& records, double* bounds, int size) {
    const double none = std::numeric_limits<double>::quiet_NaN();
    // Writing stops after size records, but the full number is returned: three records with size 2
    // write 8 doubles and return 3. With size 0 nothing is written, so bounds may then be null.
    for (std::size_t i = 0; i < records.size() && static_cast<int>(i) < size; ++i) {
        const tavrelle::host::Bounds mm =
            records[i].bounds_mm.value_or(tavrelle::host::Bounds{none, none, none, none});
        for (std::size_t k = 0; k < 4; ++k) bounds[4 * i + k] = mm[k];
    }
    return static_cast<int>(records.size());
}

}  // namespace

// Deleted rectangles are left out, so positions here can differ from rectangle numbers: with the
// first of three deleted, bounds[0] to bounds[3] belong to the one that
// tavrelle_server_placed_path knows as 2.
extern "C" int tavrelle_server_frames_mm(double* bounds, int size) {
    std::vector<tavrelle::host::RectangleRecord> kept;
    for (const auto& record : module().current().host.rectangles()) {
        if (!record.removed) kept.push_back(record);
    }
    return copy_out_bounds(kept, bounds, size);
}

extern "C" int tavrelle_server_text_frames_mm(double* bounds, int size) {
    return copy_out_bounds(module().current().host.text_frames(), bounds, size);
}

extern "C" double tavrelle_server_text_point_size(int text_frame) {
    const auto& frames = module().current().host.text_frames();
    if (text_frame < 1 || text_frame > static_cast<int>(frames.size()))
        return std::numeric_limits<double>::quiet_NaN();
    // Frame numbers start at 1 and the records at 0, so text frame 1 is read from frames[0].
    return frames[static_cast<std::size_t>(text_frame) - 1].point_size.value_or(
        std::numeric_limits<double>::quiet_NaN());
}

extern "C" void tavrelle_server_view(VARIANT* settings) {
    const auto& view = module().current().view;
    for (std::size_t i = 0; i < view.size(); ++i) {
        // VariantCopy clears its destination first, which would misread uninitialised memory as a
        // value to free. The caller provides room for three VARIANTs and clears them afterwards.
        VariantInit(&settings[i]);
        VariantCopy(&settings[i], const_cast<VARIANT*>(&view[i].get()));
    }
}

extern "C" int tavrelle_server_live_objects() {
    return live_objects();
}
