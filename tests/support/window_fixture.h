#pragma once

// The real window under test: on an offscreen root, its dialogs answered by a script, its host a
// fake.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QGraphicsItem>
#include <QGraphicsRectItem>
#include <QGraphicsView>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/image_list.h"
#include "fake_host.h"
#include "gui/app_ui.h"
#include "scripted_dialogs.h"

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

// A picture of one pixel, as a PNG: what the files of load_files and make_folder hold, whatever
// their suffix, so that the check before a run takes them for pictures.
inline const QByteArray& one_pixel_png() {
    static const QByteArray bytes = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/"
        "pLvAAAAAElFTkSuQmCC");
    return bytes;
}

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
    // The field that shows variable: found by giving it a marker text for a moment.
    QLineEdit* field_of(TextVariable& variable) {
        const QString value = variable.get();
        variable.set(QStringLiteral("marker-text"));
        QLineEdit* field = find_by_text<QLineEdit>(root, QStringLiteral("marker-text"));
        variable.set(value);
        return field;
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
            file.write(one_pixel_png());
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

// Makes files (and folders, names ending in "/") inside a fresh temporary directory; each file
// holds one_pixel_png().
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
            file.write(one_pixel_png());
        }
    }
    return dir;
}

}  // namespace tavrelle::testing
