#pragma once

// The COM backend's factory: the host reached over COM automation. Windows only; this header
// itself needs no Windows header, so the entry point can name the backend without them.

#include <memory>

#include "automation/host.h"

namespace tavrelle::host {

// A new application object of the host registered under the ProgID "InDesign.Application",
// driven by late-bound dispatch from the calling thread (which it makes a single-threaded
// apartment when no apartment was entered yet); null on any failure. Each call makes a new one.
std::shared_ptr<Application> make_com_application();

}  // namespace tavrelle::host
