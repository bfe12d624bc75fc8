// The COM test server as a process of its own (test_host_win.h): "/RegServer" and "/UnregServer"
// write and remove its registration; started by COM ("-Embedding") it serves the host's class and
// the control until nobody holds any of its objects.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cwchar>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "test_host_win.h"
#include "test_server_objects_win.h"

namespace tavrelle::test_host {

namespace {

using test_server::Arguments;
using test_server::BadArgument;
using test_server::ComPtr;
using test_server::Variant;
using test_server::World;

// The registry entries are written from these texts, while serve() registers its factories under
// CLSID_HOST and CLSID_CONTROL. Each pair must stay equal, or COM would start the process and wait
// for a class it never offers.
constexpr wchar_t PROG_ID[] = L"InDesign.Application";
constexpr wchar_t HOST_CLSID_TEXT[] = L"{2B0F6A52-8F3D-4C39-9A51-7D3F3C6F0E11}";
constexpr wchar_t CONTROL_CLSID_TEXT[] = L"{2B0F6A52-8F3D-4C39-9A51-7D3F3C6F0E12}";

// The thread that runs the message loop. Ending the server means posting WM_QUIT to it, so serve()
// sets this before any object can exist.
DWORD main_thread = 0;
// A server that no call has reached for this long ends, so that none outlives its test.
constexpr ULONGLONG IDLE_LIMIT_MS = 60'000;
std::atomic<ULONGLONG> last_call{0};

// The moods the control sets.
struct Moods {
    // Moods belong to the server, not to a world: they stay in force when Setup starts a new one.
    DWORD call_ms = 0;
    DWORD place_ms = 0;
    ULONGLONG busy_until = 0;  // GetTickCount64
    int gone_after_calls = 0;  // 0: never
    // Busy for busy_for_ms from the call that brings the count to busy_at_call on (0: never).
    int busy_at_call = 0;
    DWORD busy_for_ms = 0;
};

// The state shared by the factories, the control and the message filter. The last world in the
// list is the current one; earlier ones remain for the objects still bound to them.
struct Server {
    std::vector<std::unique_ptr<World>> worlds;  // never freed: objects keep their world
    Moods moods;
    // What every control object stands for, so that the busy filter lets the control's calls in.
    std::shared_ptr<host::Object> control_tag = std::make_shared<host::Object>();

    // Starts a default world on first use, so a client that never calls Setup still finds a host,
    // and Trace or PlacedPath can be asked at any time.
    World& current() {
        if (worlds.empty()) start(host::FakeHostSetup{});
        return *worlds.back();
    }
    void start(host::FakeHostSetup setup) {
        worlds.push_back(std::make_unique<World>(
            std::move(setup), std::array<Variant, 3>{Variant::from_i4(host::UNIT_MILLIMETERS),
                                                      Variant::from_i4(host::UNIT_MILLIMETERS),
                                                      Variant::from_i4(host::ORIGIN_SPREAD)}));
        // The hook below keeps this reference. It stays valid when the vector grows, since only
        // the unique_ptrs move, not the worlds.
        World& world = *worlds.back();
        // The moods act before every call of the host's object model, as the fake counts them.
        world.host.set_call_hook([this, &world](const std::string& line) {
            // Compared with the world's total count, not counted from when the mood was set,
            // unlike busy_after_calls. ExitProcess ends the process in the middle of the call, so
            // the client gets an RPC failure instead of an answer.
            if (moods.gone_after_calls != 0 && world.host.call_count() >= moods.gone_after_calls) {
                ExitProcess(3);  // gone, as a host that crashes or is closed
            }
            if (moods.busy_at_call != 0 && world.host.call_count() >= moods.busy_at_call) {
                // Cleared so that the busy period starts once; otherwise each later call would
                // start it afresh. The current call still completes, because the filter has
                // already let it in.
                moods.busy_at_call = 0;  // the calls after this one are refused
                moods.busy_until = GetTickCount64() + moods.busy_for_ms;
            }
            // The delays add up: with call_ms 10 and place_ms 200, a Place takes 210 ms. The sleep
            // blocks the thread that serves the calls, so other calls wait as well.
            DWORD ms = moods.call_ms;
            if (line.find(".Place(") != std::string::npos) ms += moods.place_ms;
            if (ms != 0) Sleep(ms);
        });
    }
};

Server& server() {
    static Server instance;
    return instance;
}

// Fills in the description at once instead of leaving a deferred callback. Invoke has already
// cleared the structure and set scode; the BSTR becomes the caller's to free.
void report_failure(const std::string& description, EXCEPINFO* info) {
    const std::wstring text = host::utf8_to_wide(description);
    info->bstrDescription = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// Posted to the main thread rather than with PostQuitMessage, which would reach only the thread
// that made the last release. The factories are not counted objects, so a server from which
// nothing was ever created ends by the idle limit instead.
void quit_when_all_released() {
    PostThreadMessageW(main_thread, WM_QUIT, 0, 0);
}

// Takes VT_I4 only and converts nothing: a VT_I2 or a VT_R8 makes the call answer
// DISP_E_TYPEMISMATCH.
LONG integer(const VARIANT& value) {
    if (value.vt != VT_I4) throw BadArgument{};
    return value.lVal;
}

Variant text_of(const std::string& utf8) {
    return Variant::from_string(host::utf8_to_wide(utf8));
}

// Each control is a new object, but all carry the same control_tag, by which BusyServerFilter
// recognises them.
ComPtr<IDispatch> make_control() {
    return test_server::make_object(
        {
        {L"Setup",
         {},
         {},
         [](const Arguments& arguments) {
             if (arguments.size() != 3) throw BadArgument{};
             host::FakeHostSetup setup;
             setup.document_count = integer(*arguments[0]);
             setup.shown_page = integer(*arguments[1]);
             const VARIANT& pages = *arguments[2];
             if ((pages.vt & VT_ARRAY) == 0 || pages.parray == nullptr) throw BadArgument{};
             // Starting at 0 and -1 makes the array count as empty if the bounds cannot be read.
             LONG lower = 0, upper = -1;
             SafeArrayGetLBound(pages.parray, 1, &lower);
             SafeArrayGetUBound(pages.parray, 1, &upper);
             std::vector<double> numbers;
             for (LONG index = lower; index <= upper; ++index) {
                 Variant element;
                 if (FAILED(SafeArrayGetElement(pages.parray, &index, element.put())) ||
                     element.type() != VT_R8) {
                     throw BadArgument{};
                 }
                 numbers.push_back(element.get().dblVal);
             }
             setup.pages_mm.clear();
             // Only complete groups of four become pages: 10 numbers give two pages, from indexes
             // 0 and 4, and the last two numbers are ignored.
             for (std::size_t i = 0; i + 3 < numbers.size(); i += 4) {
                 setup.pages_mm.push_back(
                     {numbers[i], numbers[i + 1], numbers[i + 2], numbers[i + 3]});
             }
             // Reached only when every argument has been accepted, so a failed Setup leaves the
             // current world in place. Applications created before keep the old world; a client
             // has to create a new one to see this one.
             server().start(std::move(setup));
             return Variant();
         }},
        {L"Mood",
         {},
         {},
         [](const Arguments& arguments) {
             if (arguments.size() != 2 || arguments[0]->vt != VT_BSTR) throw BadArgument{};
             const std::wstring name(host::view_of(arguments[0]->bstrVal));
             const LONG value = integer(*arguments[1]);
             Moods& moods = server().moods;
             if (name == L"call_ms") {
                 moods.call_ms = static_cast<DWORD>(value);
             } else if (name == L"place_ms") {
                 moods.place_ms = static_cast<DWORD>(value);
             } else if (name == L"busy_ms") {
                 // A value of 0 ends a busy period at once, since the filter lets calls in as soon
                 // as the clock reaches busy_until.
                 moods.busy_until = GetTickCount64() + static_cast<ULONGLONG>(value);
             } else if (name == L"gone_after_calls") {
                 moods.gone_after_calls = value;
             } else if (name == L"busy_for_ms") {
                 // Only stores the length; busy_after_calls arms the period. Either may be set
                 // first, as long as both are set before the count is reached.
                 moods.busy_for_ms = static_cast<DWORD>(value);
             } else if (name == L"busy_after_calls") {
                 // Counted from now: the value-th call from here on is the last one answered.
                 moods.busy_at_call = server().current().host.call_count() + value;
             } else {
                 throw BadArgument{};
             }
             return Variant();
         }},
        {L"Trace",
         [] {
             std::string text;
             for (const std::string& line : server().current().host.trace()) text += line + '\n';
             return text_of(text);
         },
         {},
         {}},
        {L"PlacedPath",
         {},
         {},
         [](const Arguments& arguments) {
             if (arguments.size() != 1) throw BadArgument{};
             const auto& paths = server().current().placed_paths;
             const auto found = paths.find(integer(*arguments[0]));
             return Variant::from_string(found == paths.end() ? L"" : found->second);
         }},
        {L"Quit",
         {},
         {},
         [](const Arguments&) {
             PostThreadMessageW(main_thread, WM_QUIT, 0, 0);
             return Variant();
         }},
        {L"LiveObjects",
         [] { return Variant::from_i4(test_server::live_objects() - 1); },
         {},
         {}},
        },
        server().control_tag);
}

// The server's own message filter: while busy it refuses every call to the host's objects, as a
// host with a modal dialog open does. Wine's runtime honours an outright rejection only (it lets
// a "retry later" through), so that is the answer given here; a real host may give either.
class BusyServerFilter final : public IMessageFilter {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IMessageFilter) {
            *out = static_cast<IMessageFilter*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The filter is a static object in serve(), so references are not counted and Release never
    // destroys it; the fixed results merely look like a live object's.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD,
                                               LPINTERFACEINFO call) override {
        // Refused calls and calls to the control also count as activity, so a client that keeps
        // retrying a busy server keeps it from ending as idle.
        last_call = GetTickCount64();
        const Server& state = server();
        if (GetTickCount64() >= state.moods.busy_until || call == nullptr) {
            return SERVERCALL_ISHANDLED;
        }
        // Calls on other interfaces, such as a class factory's, pass even while busy, so a client
        // can still create objects. The control must pass too, or a test could not change the mood
        // or read the trace during a busy period.
        if (call->iid != IID_IDispatch ||
            test_server::identity_of(static_cast<IDispatch*>(call->pUnk)) == state.control_tag) {
            return SERVERCALL_ISHANDLED;
        }
        return SERVERCALL_REJECTED;
    }
    // -1 cancels an outgoing call that was rejected, instead of trying it again.
    DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD, DWORD) override {
        return static_cast<DWORD>(-1);
    }
    DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override {
        return PENDINGMSG_WAITDEFPROCESS;
    }
};

// One factory per class; both live for the process.
class Factory final : public IClassFactory {
  public:
    explicit Factory(bool control) : control_(control) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        try {
            // The temporary ComPtr drops its reference at the end of the statement, so the one
            // QueryInterface adds is the caller's alone.
            if (control_) return make_control()->QueryInterface(iid, out);
            // The world is chosen here, at creation, and not at each later call.
            const ComPtr<IDispatch> application = test_server::make_application(server().current());
            return application->QueryInterface(iid, out);
        } catch (...) {
            // No C++ exception may cross the COM boundary, so whatever is thrown while building
            // the object becomes an HRESULT.
            return E_OUTOFMEMORY;
        }
    }
    // Locks are not counted: the life of the process follows its live objects and the idle limit.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

  private:
    bool control_;
};

// Creates the key if it is missing and overwrites the value if it exists, so registering twice
// does no harm. A null name sets the key's default value, which is where COM looks for a CLSID or
// a server command.
bool set_value(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // The size is in bytes and includes the terminating null, as REG_SZ requires: "ab" is written
    // as (2 + 1) * 2 = 6 bytes.
    const LONG result =
        RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    return result == ERROR_SUCCESS;
}

// Wine keeps no per-user classes, so the server goes under HKEY_CLASSES_ROOT.
int register_server() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A result equal to MAX_PATH means the path was cut off, and a cut path must not be
    // registered.
    if (length == 0 || length == MAX_PATH) return 1;
    // LocalServer32 holds a command line, so the quotes keep a path with spaces in one piece.
    const std::wstring command = L"\"" + std::wstring(path, length) + L"\"";
    const std::wstring host_key = std::wstring(L"CLSID\\") + HOST_CLSID_TEXT;
    const std::wstring control_key = std::wstring(L"CLSID\\") + CONTROL_CLSID_TEXT;
    // The chain stops at the first write that fails. Keys written before it stay until
    // unregister_server removes them.
    const bool done = set_value(PROG_ID, nullptr, L"Tavrelle COM test host") &&
                      set_value(std::wstring(PROG_ID) + L"\\CLSID", nullptr, HOST_CLSID_TEXT) &&
                      set_value(host_key, nullptr, L"Tavrelle COM test host") &&
                      set_value(host_key + L"\\ProgID", nullptr, PROG_ID) &&
                      set_value(host_key + L"\\LocalServer32", nullptr, command) &&
                      set_value(control_key, nullptr, L"Tavrelle COM test host control") &&
                      set_value(control_key + L"\\LocalServer32", nullptr, command);
    return done ? 0 : 1;
}

// Results are ignored, so removing a registration that is absent or only partly written also
// succeeds.
int unregister_server() {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, PROG_ID);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + HOST_CLSID_TEXT).c_str());
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + CONTROL_CLSID_TEXT).c_str());
    return 0;
}

// A missing value, or one that is not a DWORD, reads as 0, which serve() takes as "not set".
DWORD setting(const wchar_t* name) {
    DWORD value = 0, size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, SETTINGS_KEY, name, RRF_RT_REG_DWORD, nullptr, &value,
                     &size) != ERROR_SUCCESS) {
        return 0;
    }
    return value;
}

// The order matters: the hooks, the start delay, the busy period and the filter all come before
// the classes are registered, because from then on COM can deliver calls. The classes are revoked
// before COM is shut down.
int serve() {
    main_thread = GetCurrentThreadId();
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    test_server::set_failure_reporter(report_failure);
    test_server::set_all_released(quit_when_all_released);
    // A host that takes its time to come up: its classes answer only after the delay.
    if (const DWORD delay = setting(START_DELAY_VALUE)) Sleep(delay);
    if (const DWORD busy = setting(START_BUSY_VALUE)) {
        server().moods.busy_until = GetTickCount64() + busy;
    }
    static BusyServerFilter filter;
    CoRegisterMessageFilter(&filter, nullptr);
    static Factory host_factory(false), control_factory(true);
    DWORD host_cookie = 0, control_cookie = 0;
    CoRegisterClassObject(CLSID_HOST, &host_factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                          &host_cookie);
    CoRegisterClassObject(CLSID_CONTROL, &control_factory, CLSCTX_LOCAL_SERVER,
                          REGCLS_MULTIPLEUSE, &control_cookie);
    last_call = GetTickCount64();
    // Without a timer GetMessageW would block for good once calls stop coming. A tick each second
    // lets the loop check the idle limit, so an unused server ends about a second after the limit
    // at the latest.
    SetTimer(nullptr, 0, 1000, nullptr);
    MSG message;
    // In a single-threaded apartment incoming calls arrive through this loop, so nothing is served
    // unless it runs. It ends on WM_QUIT (0) as well as on an error (-1).
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && GetTickCount64() - last_call > IDLE_LIMIT_MS) break;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    CoRevokeClassObject(host_cookie);
    CoRevokeClassObject(control_cookie);
    CoUninitialize();
    return 0;
}

}  // namespace

}  // namespace tavrelle::test_host

// The first switch recognised, in any letter case, decides. Everything else, including COM's
// "-Embedding" and no arguments at all, leads to serve().
int wmain(int argc, wchar_t** argv) {
    using namespace tavrelle::test_host;
    for (int i = 1; i < argc; ++i) {
        if (_wcsicmp(argv[i], L"/RegServer") == 0 || _wcsicmp(argv[i], L"-RegServer") == 0) {
            return register_server();
        }
        if (_wcsicmp(argv[i], L"/UnregServer") == 0 || _wcsicmp(argv[i], L"-UnregServer") == 0) {
            return unregister_server();
        }
    }
    return serve();
}
