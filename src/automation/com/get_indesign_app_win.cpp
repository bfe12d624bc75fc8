#include <windows.h>

#include "automation/com/com_host_win.h"
#include "automation/indesign_connector.h"

namespace tavrelle {

namespace {

// The host is driven from the window thread, which has to be a single-threaded apartment. The
// apartment is entered once per thread and kept for the thread's life; one that the toolkit entered
// first (S_FALSE) or entered as multi-threaded (RPC_E_CHANGED_MODE) still serves for the calls.
bool in_apartment() {
    thread_local const HRESULT entered = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    return SUCCEEDED(entered) || entered == RPC_E_CHANGED_MODE;
}

}  // namespace

std::shared_ptr<host::Application> get_indesign_app() {
    try {
        if (!in_apartment()) return nullptr;
        CLSID clsid{};
        if (FAILED(CLSIDFromProgID(L"InDesign.Application", &clsid))) return nullptr;
        host::ComPtr<IDispatch> application;
        if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch,
                                    application.put_void()))) {
            return nullptr;
        }
        return host::make_com_application(std::move(application));
    } catch (...) {
        return nullptr;
    }
}

}  // namespace tavrelle
