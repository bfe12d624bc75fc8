#include <QApplication>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "automation/host.h"
#include "automation/host_check.h"
#include "automation/host_gate.h"
#include "automation/support_log.h"
#include "gui/app_ui.h"
#include "gui/font_faces.h"
#include "gui/qt_dialogs.h"
#include "gui/widget_style.h"

// The one place that names a host backend: COM on Windows, the built-in document elsewhere.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "automation/com/application_identity.h"
#include "automation/com/com_application.h"
#include "automation/com/console_output.h"
#ifdef TAVRELLE_SHEET
#include "sheet_command.h"
#endif
#else
#include "automation/builtin/builtin_app.h"
#include "automation/builtin/builtin_application.h"
#include "automation/builtin/ui/document_window.h"
#include "sheet_command.h"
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

// The support log, in the user's own folder for it (support_log.h).
std::shared_ptr<support_log::Journal> open_support_log() {
#ifdef _WIN32
    constexpr bool windows = true;
    const char* backend = "COM";
#else
    constexpr bool windows = false;
    const char* backend = "built-in document";
#endif
    // As UTF-8 (on Windows read in UTF-16, so that a user name outside the code page is kept).
    const auto environment = [](const char* name) {
        return qEnvironmentVariable(name).toStdString();
    };
    return std::make_shared<support_log::Journal>(
        std::make_shared<support_log::Log>(support_log::default_folder(windows, environment)),
        "InDesign Tavrelle " TAVRELLE_VERSION, backend);
}

// `tavrelle --check-host`: the host check's report on standard output (or the console that started
// the program); the exit code is 0 when every item passed, 1 otherwise, 2 when the report could
// not be written.
int run_host_check_command(int argc, char** argv) {
    const QCoreApplication application(argc, argv);
    // Recorded like the window's check: every host call, and the report as the outcome.
    const std::shared_ptr<support_log::Journal> journal = open_support_log();
    const auto gate = std::make_shared<host::Gate>();
    gate->record_calls(journal->begin("check (command line)"));
#ifdef _WIN32
    // This thread is the host thread: its apartment, with the busy host's retries.
    const std::function<void()> leave_com_thread = host::enter_com_thread();
    HostCheckReport report = check_host(host::gated(host::make_com_application(), gate).get());
    if (leave_com_thread) leave_com_thread();
#else
    const HostCheckReport report =
        check_host(host::gated(host::make_windowless_builtin_application(), gate).get());
#endif
    const std::string text = report_text(report);
    journal->shown(text);
    journal->flush();
#ifdef _WIN32
    const bool written = write_to_console(text);
#else
    const bool written =
        std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
#endif
    if (!written) return 2;
    return report.all_passed() ? 0 : 1;
}

}  // namespace tavrelle

int main(int argc, char** argv) {
#ifdef _WIN32
    // Held while the program runs, the host check of the command line too, so that the installer
    // and the uninstaller ask that it be closed before they replace or remove its files (the name
    // is theirs too: packaging/tavrelle.nsi). The system releases it with the process.
    [[maybe_unused]] const HANDLE running =
        CreateMutexW(nullptr, FALSE, L"Global\\InDesignTavrelle.Running");
#endif
    if (argc == 2 && std::strcmp(argv[1], "--check-host") == 0) {
        return tavrelle::run_host_check_command(argc, argv);
    }
    if (argc >= 2 && std::strcmp(argv[1], "sheet") == 0) {
#ifndef TAVRELLE_SHEET
        // The built-in document, which lays the sheet out, is not part of this build.
        tavrelle::write_to_console(
            "tavrelle sheet は Windows 版では使えません（内蔵ドキュメントがありません）。\n");
        return 2;
#else
        return tavrelle::run_sheet_command(argc, argv);
#endif
    }
#ifdef _WIN32
    // The taskbar groups the windows under the tool's own identity; elsewhere there is none.
    tavrelle::set_application_identity();
#else
    // The built-in document shows itself in its own window beside the main one.
    tavrelle::host::BuiltinApplication::set_presenter(&tavrelle::host::show_document_window);
#endif
    tavrelle::keep_faces_without_outlines_out();
    QApplication application(argc, argv);
    // The message boxes' buttons and the folder chooser speak Japanese like the rest of the
    // window (the start-page question names its "いいえ" button); without the file, Qt's own texts.
    QTranslator qt_texts;
    if (qt_texts.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                      QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qt_texts);
    }
    tavrelle::draw_group_box_frames_whole();
    // The style's pictures without the image plug-ins, which the first paint does not need.
    tavrelle::cache_style_pictures();
    QWidget root;
    tavrelle::QtDialogs dialogs(&root);
    // One busy state for the main window and the built-in document's.
    tavrelle::wait::WindowWork work;
#ifdef _WIN32
    // Every host call on a thread of its own, a COM apartment with the busy host's retries.
    tavrelle::InDesignGridApp app(&root, dialogs, &tavrelle::get_indesign_app,
                                  &tavrelle::host::enter_com_thread, {}, &work);
#else
    // The built-in document keeps its model on the window thread: its calls are made there. Its
    // window, once closed, comes back with "内蔵ドキュメントを表示".
    tavrelle::InDesignGridApp app(&root, dialogs, &tavrelle::get_indesign_app, std::nullopt,
                                  &tavrelle::host::show_builtin_document, &work);
    tavrelle::host::share_document_window_work(work, app.timings);
#endif
    const std::shared_ptr<tavrelle::support_log::Journal> journal = tavrelle::open_support_log();
    app.record_sessions(journal);
#ifndef _WIN32
    tavrelle::host::record_exports_into(journal);
#endif
    root.show();
    const int code = QApplication::exec();
#ifdef _WIN32
    // A connection given up can leave the host thread waiting for a host that is still starting,
    // for minutes. Nothing of the program's is left to save once its window has closed, so it
    // ends without that answer instead of lingering unseen; the system lets go of the call.
    using namespace std::chrono_literals;
    if (!app.host_settled(2s)) TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
#endif
    return code;
}
