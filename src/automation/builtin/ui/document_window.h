#pragma once

// The window "内蔵ドキュメント": shows the built-in document's active page with its frames and
// pictures, turns pages, makes a new document and exports the document as PDF. It redraws after
// the document changes, once per turn of the event loop however many host calls changed it.

#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "automation/builtin/page_renderer.h"
#include "automation/builtin/pdf_export.h"
#include "automation/builtin/ui/new_document_dialog.h"
#include "wait/timings.h"
#include "wait/window_work.h"

class QLabel;
class QPushButton;

namespace tavrelle::support_log {
class Journal;
}

namespace tavrelle::host {

class BuiltinApplication;

// Every modal interaction of the document window, so that tests can answer without real dialogs.
struct DocumentDialogs {
    virtual ~DocumentDialogs() = default;
    virtual std::optional<PageSizeMm> choose_page_size(QWidget* parent, PageSizeMm current) = 0;
    virtual bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) = 0;
    // The path to export to, offering `start` (a file name, in the folder to open); empty on
    // cancel.
    virtual std::optional<QString> choose_pdf_path(QWidget* parent, const QString& start) = 0;
    // Runs `work`, an export of page_count pages, and shows its progress; returns what `work`
    // returned (false: cancelled) and lets out what it threw. `work` is handed the callback to
    // report its progress with, which returns false once the user cancelled, or the windows'
    // busy state asked for a stop; an empty one shows nothing. The real dialogs run `work` on a
    // thread of its own (wait/wait_for.h), so the window thread stays free, show the progress
    // after the show delay, and come back when it has ended.
    using ExportWork = std::function<bool(const ExportProgress& progress)>;
    struct ExportWait {
        std::chrono::milliseconds show_delay;
        wait::WindowWork& work;
    };
    virtual bool run_export(QWidget* parent, int page_count, const ExportWork& work,
                            const ExportWait& wait) = 0;
    virtual void info(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
};

// The real dialogs: NewDocumentDialog, QMessageBox, QFileDialog.
std::unique_ptr<DocumentDialogs> make_qt_document_dialogs();

// The active page, fitted to the widget with a margin, on a grey pasteboard.
class PageView : public QWidget {
  public:
    PageView(BuiltinApplication& application, QWidget* parent);

    // Where the page lands in the widget.
    QRectF page_rect() const;
    PageRenderer& renderer() { return renderer_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    BuiltinApplication& application_;
    PageRenderer renderer_;
};

class DocumentWindow : public QWidget {
    Q_OBJECT

  public:
    DocumentWindow(BuiltinApplication& application, std::unique_ptr<DocumentDialogs> dialogs,
                   QWidget* parent = nullptr);
    ~DocumentWindow() override;

    // The user's actions, public so that tests can drive them as the buttons do.
    void previous_page();
    void next_page();
    void new_document();
    void export_pdf();

    // Brings labels and buttons up to date and schedules a repaint; runs from the event loop
    // after changes were announced.
    void refresh();

    // Where "PDFに書き出し…" opens: in the folder of the last export, at first in the user's
    // documents folder, with the window's name as the file name.
    QString export_start_path() const;

    // Replaces the dialogs (tests answer the window's questions with their own).
    void set_dialogs(std::unique_ptr<DocumentDialogs> dialogs) { dialogs_ = std::move(dialogs); }
    // The busy state and the timings shared with the main window (both must outlive this
    // window); until then the window has its own. While work runs, a new document and an
    // export are refused.
    void share_work(wait::WindowWork& work, const wait::Timings& timings) {
        work_ = &work;
        timings_ = &timings;
    }

    // Widgets and counters, for tests.
    QLabel* page_label() const { return page_label_; }
    QLabel* size_label() const { return size_label_; }
    QPushButton* previous_button() const { return previous_button_; }
    QPushButton* next_button() const { return next_button_; }
    QPushButton* new_button() const { return new_button_; }
    QPushButton* export_button() const { return export_button_; }
    PageView* page_view() const { return page_view_; }
    int refresh_count() const { return refresh_count_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void document_changed();
    void turn_page(int step);

    BuiltinApplication& application_;
    std::unique_ptr<DocumentDialogs> dialogs_;
    int observer_ = 0;
    bool refresh_pending_ = false;
    int refresh_count_ = 0;
    std::weak_ptr<const BuiltinDocument> shown_document_;  // the one the cache holds pictures of
    QString last_export_folder_;                           // empty before the first export
    wait::WindowWork own_work_;
    wait::Timings own_timings_;
    wait::WindowWork* work_ = &own_work_;
    const wait::Timings* timings_ = &own_timings_;

    PageView* page_view_;
    QLabel* page_label_;
    QLabel* size_label_;
    QPushButton* previous_button_;
    QPushButton* next_button_;
    QPushButton* new_button_;
    QPushButton* export_button_;
};

// Where the document window's frame goes when it first opens, the main window's frame being
// `main` on a screen whose available area is `area`, `others` the available areas of the other
// screens: beside the main window, right of it or else left of it, where its screen has room;
// else on another screen, at its top left; else at the right end of the main window's screen and
// behind the main window (behind_main), so that it covers none of the main window's list and
// preview. Its frame `window` keeps its size where the area it lands in has room for it, and is
// made smaller to fit it where not.
struct DocumentWindowPlace {
    QRect frame;
    bool behind_main = false;
};
DocumentWindowPlace document_window_place(const QRect& main, QSize window, const QRect& area,
                                          const QList<QRect>& others);

// Shows the process's one document window for the built-in application beside the main window
// (document_window_place), making it on the first call, and brings it to the front, but for a
// first opening behind the main window; later calls show it again if the user closed it
// (closing only hides it) and, when asked, bring it to the front; unasked (a connection), a
// window already shown stays where it is in the stack. Does nothing
// without a QApplication (a program without widgets). The window never keeps the program running
// and is deleted when the event loop quits. The presenter that src/app/main.cpp gives the
// built-in application.
void show_document_window(BuiltinApplication& application, bool asked = true);

// Exports of the window that show_document_window makes from now on go into journal (the
// support log); null: nowhere.
void record_exports_into(std::shared_ptr<support_log::Journal> journal);

// The busy state and timings that the window of show_document_window shares (see share_work).
void share_document_window_work(wait::WindowWork& work, const wait::Timings& timings);

// The window shown by show_document_window, or null.
DocumentWindow* document_window();

}  // namespace tavrelle::host
