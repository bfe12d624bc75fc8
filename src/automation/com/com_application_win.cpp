#include "automation/com/com_application.h"

#include <windows.h>

#include "automation/com/com_host_win.h"
#include "automation/com/message_filter_win.h"

namespace tavrelle::host {

namespace {

// The host is driven from the host thread (enter_com_thread), or from a test's own thread, which
// has to be a single-threaded apartment. The apartment is entered once per thread and kept for the
// thread's life; one entered first (S_FALSE) or entered as multi-threaded (RPC_E_CHANGED_MODE)
// still serves for the calls.
bool in_apartment() {
    thread_local const HRESULT entered = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    return SUCCEEDED(entered) || entered == RPC_E_CHANGED_MODE;
}

}  // namespace

std::function<void()> enter_com_thread() {
    const HRESULT entered = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const bool filtered = SUCCEEDED(entered) && register_busy_host_filter();
    return [entered, filtered] {
        if (filtered) revoke_busy_host_filter();
        if (SUCCEEDED(entered)) CoUninitialize();
    };
}

std::shared_ptr<Application> make_com_application() {
    try {
        if (!in_apartment()) return nullptr;
        CLSID clsid{};
        if (FAILED(CLSIDFromProgID(L"InDesign.Application", &clsid))) return nullptr;
        ComPtr<IDispatch> application;
        if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch,
                                    application.put_void()))) {
            return nullptr;
        }
        return com_application_of(std::move(application));
    } catch (...) {
        return nullptr;
    }
}

}  // namespace tavrelle::host
