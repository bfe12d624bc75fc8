#pragma once

// The built-in backend's factory: the host where there is no COM.

#include <memory>

#include "automation/host.h"

namespace tavrelle::host {

// The one process-wide built-in application (builtin_application()), not owned by the pointer,
// with its document window shown beside the main window (made on first use); null when either
// cannot be made. Call it on the GUI thread, with Qt's application object alive.
std::shared_ptr<Application> make_builtin_application();

// The same application without its document window, for a run without windows (the command
// line's host check); Qt's core application object is enough.
std::shared_ptr<Application> make_windowless_builtin_application();

// Shows the built-in document's window and brings it to the front (the one built-in
// application's presenter); nothing without one. GUI thread.
void show_builtin_document();

}  // namespace tavrelle::host
