#include <QApplication>
#include <QWidget>

#include "automation/indesign_connector.h"
#include "gui/app_ui.h"
#include "gui/qt_dialogs.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Groups the program's windows on the taskbar under its own identity. Looked up at run time so
// that a shell without the function starts all the same; its result is of no interest.
void set_application_identity() {
#ifdef _WIN32
    HMODULE shell = LoadLibraryW(L"shell32.dll");
    if (!shell) return;
    using SetIdentity = HRESULT(WINAPI*)(PCWSTR);
    const auto set_identity = reinterpret_cast<SetIdentity>(
        reinterpret_cast<void*>(GetProcAddress(shell, "SetCurrentProcessExplicitAppUserModelID")));
    if (set_identity) set_identity(L"borvane.indesign.tavrelle.2.1");
#endif
}

}  // namespace

int main(int argc, char** argv) {
    set_application_identity();
    QApplication application(argc, argv);
    QWidget root;
    tavrelle::QtDialogs dialogs(&root);
    tavrelle::InDesignGridApp app(&root, dialogs, &tavrelle::get_indesign_app);
    root.show();
    return QApplication::exec();
}
