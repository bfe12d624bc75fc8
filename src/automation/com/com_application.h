#pragma once

// The COM backend's factory: the host reached over COM automation. Windows only; this header
// itself needs no Windows header, so the entry point can name the backend without them.

#include <functional>
#include <memory>

#include "automation/host.h"

namespace tavrelle::host {

// A new application object of the host registered under the ProgID "InDesign.Application",
// driven by late-bound dispatch from the calling thread (which it makes a single-threaded
// apartment when no apartment was entered yet); null on any failure. Each call makes a new one.
std::shared_ptr<Application> make_com_application();

// Makes the calling thread the host thread of COM: a single-threaded apartment of its own, entered
// once, with the message filter that retries the calls a busy host refuses (message_filter_win.h).
// Returns what leaves both again, on the same thread; a HostThread setup.
std::function<void()> enter_com_thread();

}  // namespace tavrelle::host
