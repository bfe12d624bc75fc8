#include "automation/builtin/builtin_app.h"

#include <exception>

#include "automation/builtin/builtin_application.h"
#include "automation/builtin/document_window.h"

namespace tavrelle::host {

std::shared_ptr<Application> make_builtin_application() {
    try {
        BuiltinApplication& application = builtin_application();

        show_document_window(application);  // beside the main window, made on first use

        // Not owning: the application lives for the whole process.
        return std::shared_ptr<Application>(std::shared_ptr<void>(), &application);
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace tavrelle::host
