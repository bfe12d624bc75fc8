#include "automation/com/com_application.h"

#include <windows.h>

#include "automation/com/com_host_win.h"

namespace tavrelle::host {

namespace {

// The host is driven from the window thread, which has to be a single-threaded apartment. The
// apartment is entered once per thread and kept for the thread's life; one that the toolkit entered
// first (S_FALSE) or entered as multi-threaded (RPC_E_CHANGED_MODE) still serves for the calls.
bool in_apartment() {
    thread_local const HRESULT entered = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    return SUCCEEDED(entered) || entered == RPC_E_CHANGED_MODE;
}

}  // namespace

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
