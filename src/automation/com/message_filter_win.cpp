/*
 * Holds the one rule for how long a call refused by a busy host is repeated, and applies it in two
 * places. COM reaches retry_refused_call through the registered filter's RetryRejectedCall;
 * callers that get the refusal back as an HRESULT use refused_as_busy, retry_refused_call and
 * wait_before_retry in a loop. The filter holds no state but its reference count.
 */
#include "automation/com/message_filter_win.h"

#include <atomic>

#include "automation/host_thread.h"

namespace tavrelle::host {

namespace {

// The runtime of a real Windows asks this filter what to do with a refused call and retries it
// itself; Wine's hands the refusal straight back to the caller, where dispatch_win.cpp retries by
// the same rule.
class BusyHostFilter final : public IMessageFilter {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IMessageFilter) {
            *out = static_cast<IMessageFilter*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) override {
        return SERVERCALL_ISHANDLED;
    }
    DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD elapsed_ms, DWORD) override {
        // COM reports elapsed time while the rule wants a starting point, so 5000 ms elapsed
        // becomes a start five seconds ago. Under BUSY_RETRY_LIMIT that returns 100, on which COM
        // waits 100 ms and calls again; -1 cancels the call.
        const auto started =
            std::chrono::steady_clock::now() - std::chrono::milliseconds(elapsed_ms);
        return retry_refused_call(started) ? BUSY_RETRY_DELAY_MS : static_cast<DWORD>(-1);
    }
    DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override {
        return PENDINGMSG_WAITDEFPROCESS;
    }

  private:
    std::atomic<ULONG> references_{1};
};

}  // namespace

bool refused_as_busy(HRESULT result) {
    return result == RPC_E_CALL_REJECTED || result == RPC_E_SERVERCALL_RETRYLATER;
}

bool retry_refused_call(std::chrono::steady_clock::time_point started) {
    Gate* gate = current_gate();
    if (gate != nullptr) {
        // The gate hears of the refusal even when a stop then ends the retries.
        gate->refused();
        if (gate->stop_ends_retries()) return false;
    }
    const std::chrono::milliseconds limit = gate != nullptr ? gate->retry_limit() : BUSY_RETRY_LIMIT;
    return std::chrono::steady_clock::now() - started < limit;
}

void wait_before_retry() {
    const ULONGLONG until = GetTickCount64() + BUSY_RETRY_DELAY_MS;
    for (ULONGLONG now = GetTickCount64(); now < until; now = GetTickCount64()) {
        // The wait also ends when a message arrives, so the loop goes on until the deadline: a
        // message after 30 ms is dispatched, then about 70 ms remain.
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(until - now), QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

bool register_busy_host_filter() {
    IMessageFilter* filter = new BusyHostFilter;
    IMessageFilter* previous = nullptr;
    const HRESULT result = CoRegisterMessageFilter(filter, &previous);
    // The count starts at 1 for this function. Dropping that leaves COM as owner, or deletes the
    // filter when registration failed.
    filter->Release();  // COM holds it now
    if (previous != nullptr) previous->Release();
    return SUCCEEDED(result);
}

void revoke_busy_host_filter() {
    IMessageFilter* previous = nullptr;
    CoRegisterMessageFilter(nullptr, &previous);
    if (previous != nullptr) previous->Release();
}

}  // namespace tavrelle::host
