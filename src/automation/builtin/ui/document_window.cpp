/*
 * Shows the built-in document's active page in a window of its own and lets the user turn pages,
 * start a new document and export to PDF. Changes flow one way: an action alters the document, the
 * application tells its observers, and a deferred refresh updates labels, buttons and the page
 * view, which paints from the document itself. Questions and messages go through an exchangeable
 * dialogs object, and the export runs on a copy of the document on another thread while this one
 * waits. The process keeps a single window, the shared busy state and the export journal in
 * function-local statics. The journal has to be set before the window is first shown, as it is
 * read when the window is made; the busy state can be shared before or after.
 */
#include "automation/builtin/ui/document_window.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>

#include "automation/builtin/builtin_application.h"
#include "automation/builtin/export_message.h"
#include "automation/builtin/pdf_export.h"
#include "wait/wait_for.h"
#include "automation/builtin/ui/logged_document_dialogs.h"

namespace tavrelle::host {

namespace {

const QColor PASTEBOARD(0xdc, 0xdc, 0xdc);
constexpr int PAGE_MARGIN_PX = 16;
constexpr int WINDOW_GAP_PX = 8;
constexpr QSize INITIAL_SIZE(520, 700);

const QString WINDOW_TITLE = QStringLiteral("内蔵ドキュメント");

// Qt calls these handlers; an error ends the call and never crosses the event loop.
template <class Call>
void guarded(Call&& call) noexcept {
    // What is caught here vanishes without a message, so a handler whose failure the user should
    // hear of reports it itself, as new_document and export_pdf do.
    try {
        call();
    } catch (...) {
    }
}

// The wait cursor for as long as an export runs, taken down on every way out.
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    // Qt keeps override cursors on a stack. A copy would pop it a second time and take down a
    // cursor that somebody else had set.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Decides whether new_document asks before discarding. More than one page counts as content even
// if all are blank; a single page counts once it holds a picture frame or a text frame.
bool has_content(const BuiltinDocument& document) {
    if (document.pages().size() > 1) return true;
    return std::any_of(document.pages().begin(), document.pages().end(), [](const auto& page) {
        return !page->frames().empty() || !page->text_frames().empty();
    });
}

// A message box shows its text as given: an export path or a writer's error text that happens to
// look like markup must not be rendered as rich text.
QMessageBox::StandardButton show_message(QWidget* parent, QMessageBox::Icon icon,
                                         const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

// The export's progress, made when the wait shows it.
class ExportBox final : public wait::Box {
  public:
    // page is kept as a reference, so the counter has to outlive the box; run_export declares it
    // first for that reason.
    ExportBox(QWidget* parent, int page_count, const std::atomic<int>& page)
        : parent_(parent), page_count_(page_count), page_(page) {}
    void show() override {
        // Built here and not in the constructor, so an export that ends before the show delay
        // makes no dialog at all.
        dialog_ = std::make_unique<QProgressDialog>(QStringLiteral("PDFに書き出しています…"),
                                                    QStringLiteral("キャンセル"), 0, page_count_,
                                                    parent_);
        dialog_->setWindowTitle(QStringLiteral("PDFに書き出し"));
        dialog_->setWindowModality(Qt::ApplicationModal);
        // QProgressDialog has a delay of its own before it appears; the wait has already applied
        // one, so this one is set to zero.
        dialog_->setMinimumDuration(0);
        // Left on, these two would reset and hide the dialog as soon as the value reached
        // page_count, even with the work still running, and a reset also clears wasCanceled.
        dialog_->setAutoReset(false);
        dialog_->setAutoClose(false);
        QObject::connect(dialog_.get(), &QProgressDialog::canceled, dialog_.get(), [this] {
            dialog_->setLabelText(QStringLiteral("キャンセルしています…"));
        });
        dialog_->show();
    }
    bool look() override {
        // True means go on. Before show there is no dialog, so nothing can have been cancelled
        // through it.
        if (!dialog_) return true;
        // With a modal dialog setValue may process pending events, so a click on the cancel button
        // can arrive inside this call. Reading wasCanceled afterwards picks it up in the same
        // look.
        dialog_->setValue(page_);
        return !dialog_->wasCanceled();
    }

  private:
    // Becomes null if the parent is destroyed before the box is shown; the dialog is then made
    // without a parent.
    QPointer<QWidget> parent_;
    int page_count_;
    const std::atomic<int>& page_;
    std::unique_ptr<QProgressDialog> dialog_;
};

// The dialogs a real user meets. The class holds no state, so each call stands alone, and
// show_document_window may wrap it in a logging layer.
class QtDocumentDialogs : public DocumentDialogs {
  public:
    std::optional<PageSizeMm> choose_page_size(QWidget* parent, PageSizeMm current) override {
        return NewDocumentDialog::ask(current, parent);
    }
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override {
        // Any way of leaving the box other than the Yes button counts as no.
        return show_message(parent, QMessageBox::Question, title, text,
                            QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    std::optional<QString> choose_pdf_path(QWidget* parent, const QString& start) override {
        QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("PDFに書き出し"), start,
                                                    QStringLiteral("PDF (*.pdf)"));
        // An empty path is how the file dialog reports a cancel.
        if (path.isEmpty()) return std::nullopt;
        // The name is completed, not replaced: "report" becomes "report.pdf", "a.txt" becomes
        // "a.txt.pdf", and "a.PDF" stays as it is.
        if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
            path += QStringLiteral(".pdf");
        return path;
    }
    // The export reads its own copy of the document on its own thread; the dialog is
    // application-modal all the same, so that the user does not start another meanwhile, and
    // appears only when the export takes longer than the show delay. A cancel (the dialog's, or
    // the busy state's stop) stops the export at its next picture or page; the wait lasts until
    // it has.
    bool run_export(QWidget* parent, int page_count, const ExportWork& work,
                    const ExportWait& how) override {
        // Used by both threads at once, hence atomic: the export writes page and reads cancelled,
        // the waiting side does the reverse. result and error can be plain because they are read
        // after the wait has returned.
        std::atomic<int> page = 0;
        std::atomic<bool> cancelled = false;
        ExportBox box(parent, page_count, page);
        wait::Options options;
        options.box = &box;
        options.show_delay = how.show_delay;
        options.work = &how.work;
        options.stop = [&cancelled] { cancelled = true; };
        bool result = false;
        std::exception_ptr error;
        wait::wait_on_own_thread(
            [&] {
                // An exception does not pass from one thread to another by itself. It is kept here
                // and rethrown after the wait, on the caller's thread, where export_pdf turns it
                // into a message.
                try {
                    // Each progress call does two jobs: it publishes the page for the dialog and
                    // answers whether to continue. The total it brings is ignored, as the box
                    // already has page_count.
                    result = work([&](int at, int) {
                        page = at;
                        return !cancelled;
                    });
                } catch (...) {
                    error = std::current_exception();
                }
            },
            options);
        if (error) std::rethrow_exception(error);
        return result;
    }
    void info(QWidget* parent, const QString& title, const QString& text) override {
        show_message(parent, QMessageBox::Information, title, text, QMessageBox::Ok);
    }
    void error(QWidget* parent, const QString& title, const QString& text) override {
        show_message(parent, QMessageBox::Critical, title, text, QMessageBox::Ok);
    }
};

// Does not own the window. The pointer turns null by itself when the window is destroyed, and
// show_document_window then makes a new one.
QPointer<DocumentWindow>& the_window() {
    static QPointer<DocumentWindow> window;
    return window;
}

// Both pointers are borrowed and set together, so a null work also means no timings. The objects
// behind them must live as long as the window uses them.
struct SharedWork {
    wait::WindowWork* work = nullptr;
    const wait::Timings* timings = nullptr;
};

SharedWork& shared_work() {
    static SharedWork shared;
    return shared;
}

std::shared_ptr<support_log::Journal>& export_journal() {
    static std::shared_ptr<support_log::Journal> journal;
    return journal;
}

// Places the window by document_window_place when the main window is shown, else leaves it where
// the system puts it. The main window when the document window opens behind it, else null.
QWidget* place_beside_main_window(QWidget& window) {
    for (QWidget* other : QApplication::topLevelWidgets()) {
        // Takes the first visible top-level widget of plain window type; dialogs, popups and tool
        // windows have other types and are passed over.
        if (other == &window || !other->isVisible() || other->windowType() != Qt::Window) continue;
        const QScreen* screen = other->screen();
        if (!screen) return nullptr;
        // The document window has no frame yet; it gets the main window's.
        const QRect main = other->frameGeometry();
        // Frame thickness on each side. QRect's right and bottom are inclusive on both rectangles,
        // so the differences need no correction: a frame at (100, 100) around a client area at
        // (108, 131) gives 8 on the left and 31 on top.
        const QRect client = other->geometry();
        const QMargins frame(client.left() - main.left(), client.top() - main.top(),
                             main.right() - client.right(), main.bottom() - client.bottom());
        QList<QRect> others;
        for (const QScreen* each : QGuiApplication::screens())
            if (each != screen) others.push_back(each->availableGeometry());
        // The place is worked out for the outer frame. With margins of 8, 31, 8 and 8 a client
        // area of 520 × 700 is placed as 536 × 739.
        const DocumentWindowPlace place = document_window_place(
            main, window.size().grownBy(frame), screen->availableGeometry(), others);
        // resize takes the client size, so the margins come off again, while move takes the
        // frame's corner. The minimum size wins even where the screen offers less room.
        window.resize(place.frame.size().shrunkBy(frame).expandedTo(window.minimumSize()));
        window.move(place.frame.topLeft());
        return place.behind_main ? other : nullptr;
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<DocumentDialogs> make_qt_document_dialogs() {
    return std::make_unique<QtDocumentDialogs>();
}

// ---- page view ----

PageView::PageView(BuiltinApplication& application, QWidget* parent)
    : QWidget(parent), application_(application) {
    setMinimumSize(160, 160);
    // Qt no longer clears the background, so paintEvent has to cover the whole exposed area
    // itself; it does so before anything that may return early.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Decoding is left to the decode service; what arrives is drawn at the next repaint.
    renderer_.decode_in_background([this] { update(); });
}

QRectF PageView::page_rect() const {
    const auto& document = *application_.document();
    const QRectF room =
        QRectF(rect()).adjusted(PAGE_MARGIN_PX, PAGE_MARGIN_PX, -PAGE_MARGIN_PX, -PAGE_MARGIN_PX);
    // Too small for the margins: the empty rectangle tells paintEvent to leave just the
    // background.
    if (room.width() <= 0 || room.height() <= 0) return {};
    // The tighter direction sets the scale, so the whole page fits with its proportions kept. A
    // 200 × 300 mm page in a 432 × 482 view has 400 × 450 of room; the scales are 2 and 1.5, so it
    // is drawn 300 × 450 with 50 pixels spare on either side.
    const double scale =
        std::min(room.width() / document.width_mm(), room.height() / document.height_mm());
    const QSizeF size(document.width_mm() * scale, document.height_mm() * scale);
    return QRectF(room.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

void PageView::paintEvent(QPaintEvent* event) {
    guarded([&] {
        QPainter painter(this);
        painter.fillRect(event->rect(), PASTEBOARD);
        const auto& document = *application_.document();
        const int index = document.active_page_index();
        const QRectF target = page_rect();
        if (target.isEmpty() || index < 0 || index >= static_cast<int>(document.pages().size()))
            return;
        // target is in the widget's logical pixels, so the ratio goes with it: at 2.0 a target 300
        // wide covers 600 device pixels.
        renderer_.render(painter, document, *document.pages()[static_cast<std::size_t>(index)],
                         target, devicePixelRatioF());
    });
}

// ---- window ----

DocumentWindow::DocumentWindow(BuiltinApplication& application,
                               std::unique_ptr<DocumentDialogs> dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), application_(application), dialogs_(std::move(dialogs)) {
    setWindowTitle(WINDOW_TITLE);
    resize(INITIAL_SIZE);
    // Closing the main window ends the program, whether or not this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);

    new_button_ = new QPushButton(QStringLiteral("新規ドキュメント…"), this);
    export_button_ = new QPushButton(QStringLiteral("PDFに書き出し…"), this);
    size_label_ = new QLabel(this);
    page_view_ = new PageView(application, this);
    previous_button_ = new QPushButton(QStringLiteral("◀ 前へ"), this);
    next_button_ = new QPushButton(QStringLiteral("次へ ▶"), this);
    // The shortcuts belong to the buttons, so they do nothing while refresh has the button
    // disabled at the first or last page.
    previous_button_->setShortcut(QKeySequence(Qt::Key_PageUp));
    next_button_->setShortcut(QKeySequence(Qt::Key_PageDown));
    page_label_ = new QLabel(this);
    page_label_->setAlignment(Qt::AlignCenter);
    // Room for four-digit numbers from the start, so the buttons beside the label do not shift as
    // the page number grows.
    page_label_->setMinimumWidth(
        page_label_->fontMetrics().horizontalAdvance(QStringLiteral("ページ 9999 / 9999")));

    auto* tools = new QHBoxLayout;
    tools->addWidget(new_button_);
    tools->addWidget(export_button_);
    tools->addStretch();
    tools->addWidget(size_label_);
    auto* pager = new QHBoxLayout;
    pager->addStretch();
    pager->addWidget(previous_button_);
    pager->addWidget(page_label_);
    pager->addWidget(next_button_);
    pager->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addLayout(tools);
    layout->addWidget(page_view_, 1);
    layout->addLayout(pager);

    connect(previous_button_, &QPushButton::clicked, this,
            [this] { guarded([&] { previous_page(); }); });
    connect(next_button_, &QPushButton::clicked, this, [this] { guarded([&] { next_page(); }); });
    connect(new_button_, &QPushButton::clicked, this, [this] { guarded([&] { new_document(); }); });
    connect(export_button_, &QPushButton::clicked, this,
            [this] { guarded([&] { export_pdf(); }); });

    // Registered once the widgets exist, as refresh writes to them. The first refresh is called
    // directly because no change has been announced yet.
    observer_ = application_.add_observer([this] { document_changed(); });
    refresh();
}

DocumentWindow::~DocumentWindow() {
    // The observer captures this window, so it must go before the window does. The application
    // therefore has to outlive the window.
    application_.remove_observer(observer_);
}

// What nobody sees is not decoded: the pictures asked for are dropped, a decode that runs stops at
// its next read. Showing the window again asks anew.
void DocumentWindow::closeEvent(QCloseEvent* event) {
    if (imaging::DecodeQueue* decodes = page_view_->renderer().decodes()) decodes->cancel();
    // Closing hides the window but does not delete it, so show_document_window can bring the same
    // one back.
    QWidget::closeEvent(event);
}

// Host calls announce every change; the window only notes it here and draws once the event loop
// is free again, so a placement run of many calls costs one repaint.
void DocumentWindow::document_changed() {
    // Of 200 changes in one run the first starts the timer and the other 199 return here. The
    // timer is tied to the window and lapses if the window is destroyed first.
    if (refresh_pending_) return;
    refresh_pending_ = true;
    QTimer::singleShot(0, this, [this] { guarded([&] { refresh(); }); });
}

void DocumentWindow::refresh() {
    // Cleared before the work: if something below throws, guarded swallows it, and a flag still
    // set would make document_changed ignore every later change.
    refresh_pending_ = false;
    ++refresh_count_;
    const auto& document = *application_.document();
    // Compares identity, not content: a replaced document makes the cached pictures worthless. The
    // weak reference does not keep the old document alive, and a new one at a freed address is not
    // mistaken for it.
    if (shown_document_.lock() != application_.document()) {
        page_view_->renderer().clear_cache();
        shown_document_ = application_.document();
    }
    const int count = static_cast<int>(document.pages().size());
    const int index = document.active_page_index();
    page_label_->setText(QStringLiteral("ページ %1 / %2").arg(index + 1).arg(count));
    size_label_->setText(QStringLiteral("%1 × %2 mm")
                             .arg(document.width_mm(), 0, 'f', 1)
                             .arg(document.height_mm(), 0, 'f', 1));
    // The index counts from 0, the label from 1. At index 4 of 5 pages the label reads 5 / 5, and
    // 4 + 1 < 5 fails, so the next button is disabled.
    previous_button_->setEnabled(index > 0);
    next_button_->setEnabled(index + 1 < count);
    page_view_->update();
}

void DocumentWindow::turn_page(int step) {
    const auto& document = application_.document();
    const int target = document->active_page_index() + step;
    // Checked here as well, since the buttons' state lags behind the document until a pending
    // refresh has run. The redraw is left to the observer.
    if (target < 0 || target >= static_cast<int>(document->pages().size())) return;
    document->set_active_page_index(target);
}

void DocumentWindow::previous_page() {
    turn_page(-1);
}
void DocumentWindow::next_page() {
    turn_page(+1);
}

void DocumentWindow::new_document() {
    if (work_->busy()) return;
    const auto& document = *application_.document();
    const auto size = dialogs_->choose_page_size(this, {document.width_mm(), document.height_mm()});
    if (!size) return;
    // The document is fetched again instead of using the reference above: the size dialog ran an
    // event loop, during which the document could have been replaced.
    if (has_content(*application_.document()) &&
        !dialogs_->ask_yes_no(
            this, QStringLiteral("確認"),
            QStringLiteral("現在のドキュメントのページと画像はすべて破棄されます。\n"
                           "新しいドキュメントを作成しますか？")))
        return;
    try {
        application_.new_document(size->width_mm, size->height_mm);
    } catch (const std::exception& failure) {
        dialogs_->error(this, QStringLiteral("エラー"),
                        QStringLiteral("ドキュメントを作成できませんでした:\n%1")
                            .arg(QString::fromStdString(failure.what())));
    }
}

QString DocumentWindow::export_start_path() const {
    // Never the program's folder nor the working folder, which a shortcut may make the program's.
    QString folder = last_export_folder_;
    // Empty until an export has succeeded in this window; then the documents folder is tried, and
    // the home folder if the system names none.
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    }
    if (folder.isEmpty()) folder = QDir::homePath();
    return QDir(folder).filePath(WINDOW_TITLE + QStringLiteral(".pdf"));
}

void DocumentWindow::export_pdf() {
    if (work_->busy()) return;
    const auto path = dialogs_->choose_pdf_path(this, export_start_path());
    // Work that began while the file was chosen (the main window's start-up sync) goes first.
    if (!path || work_->busy()) return;
    // Held until the function returns, so the work still counts as busy while the closing message
    // is on screen.
    const wait::WindowWork::Hold held = work_->hold(wait::Work::export_pdf);
    // The export works on its own copy, made here on the document's thread: the document may
    // change, or be replaced, while the export runs.
    const std::shared_ptr<BuiltinDocument> exported = application_.document();
    const auto copy = std::make_shared<const ExportDocument>(ExportDocument::of(*exported));
    // Read together with the copy, with no event loop in between, so that mark_exported gets the
    // count belonging to what was written and not one that includes changes made during the
    // export.
    const std::uint64_t changes = exported->frame_changes();
    const int page_count = static_cast<int>(copy->pages.size());
    std::vector<std::string> placeholders;
    try {
        bool completed = false;
        {
            // The inner block ends before any message box opens, so the wait cursor is gone by
            // then, also when the export throws.
            const BusyCursor busy;
            // The work refers to copy, path and placeholders on this stack frame, which holds
            // because run_export returns after the work has ended. placeholders is filled on the
            // export's thread and read here afterwards.
            completed = dialogs_->run_export(
                this, page_count,
                [&](const ExportProgress& progress) {
                    return host::export_pdf(*copy, *path, progress,
                                            {.placeholders = &placeholders});
                },
                {timings_->show_delay, *work_});
        }
        if (!completed) return;  // cancelled: nothing was written
        // Goes to the document that was exported, which the shared pointer keeps alive even if the
        // application has moved on to another.
        exported->mark_exported(changes);
        last_export_folder_ = QFileInfo(*path).absolutePath();
        // The window no longer shows as fine what the export could not draw.
        if (application_.document() == exported) {
            page_view_->renderer().set_unreadable(placeholders);
            page_view_->update();
        }
        dialogs_->info(this, QStringLiteral("書き出し完了"),
                       export_done_text(page_count, *path, placeholders));
    } catch (const std::exception& failure) {
        dialogs_->error(this, QStringLiteral("エラー"),
                        QStringLiteral("PDFの書き出し中にエラーが発生しました:\n%1")
                            .arg(QString::fromStdString(failure.what())));
    }
}

// ---- the process's window ----

void show_document_window(BuiltinApplication& application, bool asked) {
    // Widgets need a QApplication. In a process without one, or with a plain core application, the
    // call does nothing.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
    QPointer<DocumentWindow>& window = the_window();
    if (!window) {
        std::unique_ptr<DocumentDialogs> dialogs = make_qt_document_dialogs();
        // Looked up at creation alone: a journal set later does not reach a window that already
        // exists.
        if (export_journal()) {
            dialogs = std::make_unique<LoggedDocumentDialogs>(std::move(dialogs), export_journal());
        }
        window = new DocumentWindow(application, std::move(dialogs));
        if (const SharedWork& shared = shared_work(); shared.work != nullptr) {
            window->share_work(*shared.work, *shared.timings);
        }
        // The window has no parent and the static pointer does not own it, so its deletion is
        // arranged here, while the application object still exists.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, window.data(),
                         &QObject::deleteLater);
        // A non-null result means the new window would cover the main one. It is shown, the main
        // window is put back on top, and activation is skipped, even when asked is true.
        if (QWidget* main = place_beside_main_window(*window)) {
            window->show();
            main->raise();
            return;
        }
    }
    // Without a request from the user a visible window is left where it is and takes no focus. A
    // hidden one is shown, raised and activated either way.
    if (!asked && window->isVisible()) return;
    if (!window->isVisible()) window->show();
    window->raise();
    window->activateWindow();
}

void share_document_window_work(wait::WindowWork& work, const wait::Timings& timings) {
    // Stored for a window made later, and handed at once to one that exists, so the order of this
    // call and show_document_window does not matter.
    shared_work() = {&work, &timings};
    if (DocumentWindow* window = the_window().data()) window->share_work(work, timings);
}

// Tries the right of the main window, then its left, then another screen, and last an overlapping
// place on the same screen.
DocumentWindowPlace document_window_place(const QRect& main, QSize window, const QRect& area,
                                          const QList<QRect>& others) {
    const auto inside = [](QSize size, const QRect& room) { return size.boundedTo(room.size()); };
    const auto top_in = [](const QRect& room, int height, int top) {
        // Level with the main window, but moved up where the bottom would stick out: with an area
        // of 0 to 1039, a height of 739 and a wanted top of 400, the limit is 301. The max keeps
        // clamp's upper bound from falling below its lower one.
        return std::clamp(top, room.top(), std::max(room.top(), room.bottom() + 1 - height));
    };
    const QSize size = inside(window, area);
    // right() is the last column inside. With main ending at 1200, a width of 536 and an area
    // ending at 1919, 1200 + 8 + 536 = 1744 fits; the window starts at 1209 and ends at 1744.
    if (main.right() + WINDOW_GAP_PX + size.width() <= area.right()) {
        const QPoint at(main.right() + 1 + WINDOW_GAP_PX, top_in(area, size.height(), main.top()));
        return {QRect(at, size), false};
    }
    // The mirror case: with main starting at 1000, 1000 - 8 - 536 = 456, so the window covers 456
    // to 991 and leaves 8 columns free.
    if (main.left() - WINDOW_GAP_PX - size.width() >= area.left()) {
        const QPoint at(main.left() - WINDOW_GAP_PX - size.width(),
                        top_in(area, size.height(), main.top()));
        return {QRect(at, size), false};
    }
    if (!others.isEmpty()) {
        const QRect& room = others.front();
        // Bounded from the requested size, not from the one already cut to the main window's
        // screen, so a larger screen can give the full size.
        return {QRect(room.topLeft(), inside(window, room)), false};
    }
    // Flush with the right edge: 1919 + 1 - 536 = 1384. The true tells the caller that the main
    // window has to be raised above it.
    return {QRect(QPoint(std::max(area.left(), area.right() + 1 - size.width()), area.top()), size),
            true};
}

void record_exports_into(std::shared_ptr<support_log::Journal> journal) {
    export_journal() = std::move(journal);
}

DocumentWindow* document_window() {
    // Null before the first show and again once the window has been destroyed; a closed window is
    // still returned.
    return the_window().data();
}

}  // namespace tavrelle::host
