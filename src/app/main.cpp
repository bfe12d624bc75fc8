#include <QApplication>
#include <QWidget>

#include "automation/indesign_connector.h"
#include "gui/app_ui.h"
#include "gui/qt_dialogs.h"

#ifdef _WIN32
#include "automation/com/application_identity.h"
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    // The taskbar groups the windows under the tool's own identity; elsewhere there is none.
    tavrelle::set_application_identity();
#endif
    QApplication application(argc, argv);
    QWidget root;
    tavrelle::QtDialogs dialogs(&root);
    tavrelle::InDesignGridApp app(&root, dialogs, &tavrelle::get_indesign_app);
    root.show();
    return QApplication::exec();
}
