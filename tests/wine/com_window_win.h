#pragma once

// What the window's tests under Wine share: the window as the program makes it (its host calls on
// a host thread in a COM apartment of its own) with its dialogs scripted, the texts those dialogs
// are expected to show, and how long a probe may wait while the host stalls.

#include <QAbstractButton>
#include <QString>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "automation/com/com_application.h"
#include "gui/app_ui.h"
#include "window_fixture.h"

namespace tavrelle::testing {

namespace expected {

inline const QString CONFIRM = QStringLiteral("question|確認|InDesignへの配置を開始しますか？");
inline const QString START_PAGE = QStringLiteral(
    "question|開始ページの確認|ドキュメントの最初のページから配置を開始しますか？\n\n"
    "「いいえ」を押すと、現在アクティブなページから開始します。");
inline const QString NOT_FOUND =
    QStringLiteral("error|エラー|InDesignまたはドキュメントが見つかりません。");
inline const QString NOT_RUNNING =
    QStringLiteral("warning|InDesign未起動|InDesignが起動していません。");

}  // namespace expected

// The longest a probe may wait while the host stalls for stall_ms: half of it. A window that
// waited for the host would wait the whole stall; the other half is room for a loaded machine
// (eight test programs and Wine at once). How quickly it answers is a figure for a benchmark
// (bench/com_run_bench_win.cpp), not for a test.
constexpr double probe_limit_ms(int stall_ms) {
    return stall_ms / 2.0;
}

// The window over the host provider given, with Dialogs (ScriptedDialogs, or one of its kind
// that shows some of the window's own boxes and takes the window as their parent).
template <typename Dialogs = ScriptedDialogs>
struct ComWindow {
    explicit ComWindow(HostProvider provider = &host::make_com_application)
        : app(std::make_unique<InDesignGridApp>(&root, dialogs, std::move(provider),
                                                &host::enter_com_thread)) {
        if constexpr (requires { dialogs.parent; }) dialogs.parent = &root;
        // No start-up reading of the page size: on a loaded machine it would come among the
        // calls a test compares.
        app->timings.startup_check = std::chrono::hours(24);
        root.show();
        // Shown and laid out once before anything is measured.
        QTest::qWaitForWindowExposed(&root);
        QTest::qWait(100);
    }
    ~ComWindow() { app.reset(); }

    void press(const QString& text) {
        QTest::mouseClick(find_by_text<QAbstractButton>(root, text), Qt::LeftButton);
    }
    std::vector<QString> take_shown() { return std::exchange(dialogs.shown, {}); }
    // A placement of the folder's pictures, answering yes to both questions; what was shown.
    std::vector<QString> run(const QString& folder) {
        dialogs.folders = {folder};
        app->select_folder();
        dialogs.answers = {true, true};
        dialogs.shown.clear();
        app->run_process();
        return take_shown();
    }

    Dialogs dialogs;
    QWidget root;
    std::unique_ptr<InDesignGridApp> app;
};

}  // namespace tavrelle::testing
