// get_indesign_app for platforms without COM: the built-in document is the host.

#include <exception>

#include "automation/builtin/builtin_application.h"
#include "automation/builtin/document_window.h"
#include "automation/indesign_connector.h"

namespace tavrelle {

std::shared_ptr<host::Application> get_indesign_app() {
    try {
        host::BuiltinApplication& application = host::builtin_application();

        host::show_document_window(application);  // beside the main window, made on first use

        // Not owning: the application lives for the whole process.
        return std::shared_ptr<host::Application>(std::shared_ptr<void>(), &application);
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace tavrelle
