#include "automation/builtin/builtin_app.h"

#include <exception>

#include "automation/builtin/builtin_application.h"

namespace tavrelle::host {

std::shared_ptr<Application> make_builtin_application() {
    try {
        BuiltinApplication& application = builtin_application();

        application.present(false);  // the document window, beside the main window

        // Not owning: the application lives for the whole process.
        return std::shared_ptr<Application>(std::shared_ptr<void>(), &application);
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::shared_ptr<Application> make_windowless_builtin_application() {
    try {
        // Not owning: the application lives for the whole process.
        return std::shared_ptr<Application>(std::shared_ptr<void>(), &builtin_application());
    } catch (const std::exception&) {
        return nullptr;
    }
}

void show_builtin_document() {
    builtin_application().present();
}

}  // namespace tavrelle::host
