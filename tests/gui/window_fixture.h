#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QListView>
#include <QTemporaryDir>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/image_list.h"
#include "fake_host.h"
#include "gui/app_ui.h"

namespace tavrelle::testing {

// Answers every dialog from a script and records what was shown, one line each:
// "<kind>|<title>|<text>" with kind info, warning, error, question, folder, work, save or open.
class ScriptedDialogs : public Dialogs {
  public:
    std::vector<QString> shown;
    std::deque<std::optional<bool>> answers;  // for questions, nullopt for cancel; no when used up
    std::deque<QString> folders;  // for the folder chooser; an empty text, or none left, cancels
    std::function<void()> while_shown;  // runs while each dialog is open, after it is recorded
    // Placement progress: one line "<placed>/<total>|<next file>" per update; the update answers
    // cancel once cancel_after images are placed; while_placing runs at every update, where the
    // real progress lets the event loop turn.
    std::vector<QString> progress;
    std::optional<std::size_t> cancel_after;
    std::function<void()> while_placing;

    std::vector<QString> folder_starts;  // where the chooser was asked to open, one per chooser
    std::deque<QString> files;  // for the preset file choosers; an empty text, or none, cancels
    // Long reading: its view, once made, records "work|<title>" and answers cancel at its first
    // update while cancel_work is set.
    bool cancel_work = false;

    void info(const QString& title, const QString& text) override { record(u"info", title, text); }
    void warning(const QString& title, const QString& text) override {
        record(u"warning", title, text);
    }
    void error(const QString& title, const QString& text) override {
        record(u"error", title, text);
    }
    bool ask_yes_no(const QString& title, const QString& text) override {
        record(u"question", title, text);
        return next_answer().value_or(false);
    }
    Answer ask_yes_no_cancel(const QString& title, const QString& text) override {
        record(u"question", title, text);
        const std::optional<bool> answer = next_answer();
        if (!answer) return Answer::cancel;
        return *answer ? Answer::yes : Answer::no;
    }
    std::unique_ptr<PlacementProgressView> placement_progress(std::size_t) override {
        return std::make_unique<ScriptedProgress>(*this);
    }
    std::unique_ptr<WorkProgressView> work_progress(const QString& title) override {
        record(u"work", title, {});
        return std::make_unique<ScriptedWork>(*this);
    }
    std::optional<QString> choose_save_file(const QString& title) override {
        record(u"save", title, {});
        return next_file();
    }
    std::optional<QString> choose_open_file(const QString& title) override {
        record(u"open", title, {});
        return next_file();
    }
    std::optional<QString> choose_folder(const QString& start_folder = QString()) override {
        folder_starts.push_back(start_folder);
        record(u"folder", {}, {});
        const QString folder = folders.empty() ? QString() : folders.front();
        if (!folders.empty()) folders.pop_front();
        if (folder.isEmpty()) return std::nullopt;
        return folder;
    }

  private:
    class ScriptedProgress : public PlacementProgressView {
      public:
        explicit ScriptedProgress(ScriptedDialogs& dialogs) : dialogs_(dialogs) {}
        bool update(std::size_t placed, std::size_t total, const QString& next_file) override {
            dialogs_.progress.push_back(QStringLiteral("%1/%2|").arg(placed).arg(total) +
                                        next_file);
            if (dialogs_.while_placing) dialogs_.while_placing();
            return placed != dialogs_.cancel_after;
        }

      private:
        ScriptedDialogs& dialogs_;
    };

    class ScriptedWork : public WorkProgressView {
      public:
        explicit ScriptedWork(ScriptedDialogs& dialogs) : dialogs_(dialogs) {}
        bool update(std::size_t, std::size_t) override { return !dialogs_.cancel_work; }

      private:
        ScriptedDialogs& dialogs_;
    };

    std::optional<QString> next_file() {
        const QString file = files.empty() ? QString() : files.front();
        if (!files.empty()) files.pop_front();
        if (file.isEmpty()) return std::nullopt;
        return file;
    }
    std::optional<bool> next_answer() {
        if (answers.empty()) return false;
        const std::optional<bool> answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void record(const char16_t* kind, const QString& title, const QString& text) {
        shown.push_back(QString::fromUtf16(kind) + u'|' + title + u'|' + text);
        if (while_shown) while_shown();
    }
};

// The real window on an offscreen root, shown, with a scripted dialog seam and a fake host that
// the provider hands out (other_host when set, else host; none while both are null).
class WindowTest : public ::testing::Test {
  protected:
    WindowTest() {
        app = std::make_unique<InDesignGridApp>(&root, dialogs, [this] {
            ++provider_calls;
            if (other_host) return other_host;
            return std::shared_ptr<host::Application>(host);
        });
        root.show();
        root.activateWindow();
    }
    ~WindowTest() override { app.reset(); }

    QAbstractItemModel& rows() { return *app->lb_files->model(); }
    int row_count() { return rows().rowCount(); }
    QString row(int i) { return rows().index(i, 0).data().toString(); }
    std::optional<int> selected() {
        const auto selection = app->lb_files->selectionModel()->selectedRows();
        if (selection.isEmpty()) return std::nullopt;
        return selection.front().row();
    }
    void select(int i) {
        app->lb_files->selectionModel()->select(rows().index(i, 0),
                                                QItemSelectionModel::ClearAndSelect);
    }
    // Scene items in stacking order (the order they were drawn).
    QList<QGraphicsItem*> items() {
        return app->preview_canvas->scene()->items(Qt::AscendingOrder);
    }
    // Makes the canvas exactly w x h pixels, which redraws it.
    void resize_canvas(int w, int h) { app->preview_canvas->resize(w, h); }

    // Loads names (not files on disk) straight into the list and rebuilds rows and preview.
    void load(const std::vector<std::string>& names) {
        app->image_files.clear();
        for (const auto& name : names) app->image_files.push_back("/photos/" + name);
        app->refresh_listbox();
        app->update_preview();
    }
    // The same with empty files of those names in a fresh temporary folder, for a run (which
    // checks that the files are still there).
    void load_files(const std::vector<std::string>& names) {
        files = std::make_unique<QTemporaryDir>();
        app->image_files.clear();
        for (const auto& name : names) {
            const QString path =
                QDir::toNativeSeparators(files->filePath(QString::fromStdString(name)));
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
            app->image_files.push_back(path.toStdString());
        }
        app->refresh_listbox();
        app->update_preview();
    }

    ScriptedDialogs dialogs;
    std::shared_ptr<host::FakeHost> host;
    std::shared_ptr<host::Application> other_host;  // handed out instead of host when set
    int provider_calls = 0;
    std::unique_ptr<QTemporaryDir> files;  // of load_files
    QWidget root;
    std::unique_ptr<InDesignGridApp> app;
};

// Makes files (and folders, names ending in "/") inside a fresh temporary directory.
inline std::unique_ptr<QTemporaryDir> make_folder(std::initializer_list<const char*> names) {
    auto dir = std::make_unique<QTemporaryDir>();
    for (const char* name : names) {
        const QString entry = QString::fromUtf8(name);
        const QString path = dir->filePath(entry);
        if (entry.endsWith(u'/')) {
            QDir().mkpath(path);
        } else {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        }
    }
    return dir;
}

}  // namespace tavrelle::testing

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace tavrelle::testing {

// A scene item that tells when a redraw has deleted it.
class Sentinel : public QGraphicsRectItem {
  public:
    explicit Sentinel(bool& deleted) : deleted_(deleted) { deleted_ = false; }
    ~Sentinel() override { deleted_ = true; }

  private:
    bool& deleted_;
};

template <class Widget>
Widget* find_by_text(QWidget& root, const QString& text, bool required = true) {
    for (Widget* widget : root.findChildren<Widget*>()) {
        if (widget->text() == text) return widget;
    }
    if (required) ADD_FAILURE() << "no widget showing " << text.toStdString();
    return nullptr;
}

}  // namespace tavrelle::testing
