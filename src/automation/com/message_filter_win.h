#pragma once

// How the COM backend waits for a host that refuses calls because it is busy (a modal dialog open,
// still at work on the last command): the call is tried again for up to the session's retry limit
// (its gate's; BUSY_RETRY_LIMIT outside a session), the
// session's gate (current_gate) hears of every refusal so that the window can say so, and a stop
// asked for ends the waiting at once.

#include <windows.h>

#include <chrono>

namespace tavrelle::host {

inline constexpr std::chrono::milliseconds BUSY_RETRY_LIMIT{60'000};
inline constexpr DWORD BUSY_RETRY_DELAY_MS = 100;

// True for the HRESULTs of a call that a busy host refused.
bool refused_as_busy(HRESULT result);

// Whether a call refused since started is to be tried again (after BUSY_RETRY_DELAY_MS); tells the
// session's gate of the refusal.
bool retry_refused_call(std::chrono::steady_clock::time_point started);

// Waits BUSY_RETRY_DELAY_MS, handling the thread's messages meanwhile, as an apartment must.
void wait_before_retry();

// Registers on the calling thread (a single-threaded apartment) the message filter that retries
// refused calls by retry_refused_call; false when COM refuses it.
bool register_busy_host_filter();
// And takes it off again.
void revoke_busy_host_filter();

}  // namespace tavrelle::host
