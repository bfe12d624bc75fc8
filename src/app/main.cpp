#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWidget>

#include <functional>
#include <memory>

#include "automation/host.h"
#include "gui/app_ui.h"
#include "gui/qt_dialogs.h"

// The one place that names a host backend: COM on Windows, the built-in document elsewhere.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "automation/com/application_identity.h"
#include "automation/com/com_application.h"
#else
#include "automation/builtin/builtin_app.h"
#include "automation/builtin/builtin_application.h"
#include "automation/builtin/ui/document_window.h"
#endif

namespace tavrelle {

// The program's provider: the host that the window drives, obtained afresh for each operation.
std::shared_ptr<host::Application> get_indesign_app() {
#ifdef _WIN32
    return host::make_com_application();
#else
    return host::make_builtin_application();
#endif
}

}  // namespace tavrelle

int main(int argc, char** argv) {
#ifdef _WIN32
    // The taskbar groups the windows under the tool's own identity; elsewhere there is none.
    tavrelle::set_application_identity();
    // Held while the program runs, so that the installer and the uninstaller ask that it be closed
    // before they replace or remove its files (the name is theirs too: packaging/tavrelle.nsi).
    // The system releases it with the process.
    [[maybe_unused]] const HANDLE running =
        CreateMutexW(nullptr, FALSE, L"Global\\InDesignTavrelle.Running");
#else
    // The built-in document shows itself in its own window beside the main one.
    tavrelle::host::BuiltinApplication::set_presenter(&tavrelle::host::show_document_window);
#endif
    QApplication application(argc, argv);
    // The message boxes' buttons and the folder chooser speak Japanese like the rest of the
    // window (the start-page question names its "いいえ" button); without the file, Qt's own texts.
    QTranslator qt_texts;
    if (qt_texts.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                      QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qt_texts);
    }
    QWidget root;
    tavrelle::QtDialogs dialogs(&root);
#ifdef _WIN32
    // Every host call on a thread of its own, a COM apartment with the busy host's retries.
    tavrelle::InDesignGridApp app(&root, dialogs, &tavrelle::get_indesign_app,
                                  &tavrelle::host::enter_com_thread);
#else
    // The built-in document keeps its model on the window thread: its calls are made there. Its
    // window, once closed, comes back with "内蔵ドキュメントを表示".
    tavrelle::InDesignGridApp app(&root, dialogs, &tavrelle::get_indesign_app, std::nullopt,
                                  &tavrelle::host::show_builtin_document);
#endif
    root.show();
    return QApplication::exec();
}
