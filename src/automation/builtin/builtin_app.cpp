// get_indesign_app for platforms without COM: the built-in document is the host.

#include <exception>

#include "automation/builtin/builtin_application.h"
#include "automation/indesign_connector.h"

namespace tavrelle {

std::shared_ptr<host::Application> get_indesign_app() {
    try {
        host::BuiltinApplication& application = host::builtin_application();

        application.present();  // the document window, beside the main window

        // Not owning: the application lives for the whole process.
        return std::shared_ptr<host::Application>(std::shared_ptr<void>(), &application);
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace tavrelle
