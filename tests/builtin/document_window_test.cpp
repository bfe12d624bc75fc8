/*
 * Drives the built-in document window through its real buttons and checks labels, drawn pixels,
 * written PDFs and the messages it asks its dialogs to show. Most tests share a fixture that
 * builds the window over an application and hands it scripted dialogs, which answer from preset
 * fields and record what reached them. Changes to the document reach the window through the event
 * loop, and pictures arrive from decoding threads, so tests turn the loop or wait for the decoder
 * before they look. The later tests use the Qt dialogs themselves, with timers pressing buttons
 * from inside their modal loops.
 */
#include <gtest/gtest.h>
#include <poppler-qt6.h>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <thread>

#include "automation/builtin/builtin_application.h"
#include "automation/builtin/ui/document_window.h"
#include "automation/builtin/ui/logged_document_dialogs.h"
#include "automation/support_log.h"
#include "imaging/decode_service.h"
#include "test_images.h"

namespace tavrelle::host {
namespace {

// Answers the window's questions from a script and records what it was shown.
struct ScriptedDocumentDialogs : DocumentDialogs {
    // Empty plays a size dialog that was cancelled.
    std::optional<PageSizeMm> page_size;
    // Consumed front to back, one for each question. Once the queue is empty the answer is no, so
    // an unexpected question cannot discard anything.
    std::deque<bool> answers;
    // Empty plays a file dialog closed without a choice. The value stays set between exports, so a
    // test that exports again reuses it unless it changes it.
    std::optional<QString> pdf_path;
    bool cancel_export = false;
    QStringList shown;   // "kind|title|text"
    QStringList starts;  // where the export's file dialog was to open

    // Leaves no entry in `shown`, so an empty `shown` proves only that no question, progress or
    // message came up, not that no size was asked for.
    std::optional<PageSizeMm> choose_page_size(QWidget*, PageSizeMm) override { return page_size; }
    bool ask_yes_no(QWidget*, const QString& title, const QString& text) override {
        shown << QStringLiteral("question|%1|%2").arg(title, text);
        const bool answer = !answers.empty() && answers.front();
        if (!answers.empty()) answers.pop_front();
        return answer;
    }
    // Records into `starts` and not into `shown`; that is why an export without a chosen path can
    // be checked by `shown` staying empty.
    std::optional<QString> choose_pdf_path(QWidget*, const QString& start) override {
        starts << start;
        return pdf_path;
    }
    std::function<void()> while_exporting;  // runs as the export starts
    // Runs the work at once on the caller's thread, so the export is over when the button's
    // click() returns. The progress entry is recorded first, which makes the final message
    // `shown[1]`. An exception from the work passes straight through to the window, as it must for
    // the window to report it.
    bool run_export(QWidget*, int page_count, const ExportWork& work, const ExportWait&) override {
        shown << QStringLiteral("progress|%1").arg(page_count);
        // Runs after the window has called for the export but before the work starts, so a change
        // made here falls between the two.
        if (while_exporting) while_exporting();
        // The callback returns whether to go on: with `cancel_export` set, the first progress
        // report already tells the work to stop.
        return work([this](int, int) { return !cancel_export; });
    }
    void info(QWidget*, const QString& title, const QString& text) override {
        shown << QStringLiteral("info|%1|%2").arg(title, text);
    }
    void error(QWidget*, const QString& title, const QString& text) override {
        shown << QStringLiteral("error|%1|%2").arg(title, text);
    }
};

// Gives each test a fresh folder, application and shown window, with helpers to change the
// document and to sample the drawn page in millimetres.
class DocumentWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        auto owned = std::make_unique<ScriptedDocumentDialogs>();
        // The plain pointer has to be taken before the move below, which leaves `owned` empty.
        dialogs = owned.get();
        window = std::make_unique<DocumentWindow>(application, std::move(owned));
        window->show();
        // Lets the first refresh run, so tests start from a window that already shows page 1.
        QApplication::processEvents();
    }

    // The pages are added in one go and the loop is turned once afterwards, so the labels are up
    // to date when this returns. The active page stays where it was.
    void add_pages(int count) {
        for (int i = 0; i < count; ++i) document().add_page();
        QApplication::processEvents();
    }

    QString page_text() const { return window->page_label()->text(); }

    // The queue belongs to this window's renderer, so it can't be reached once the window has been
    // reset.
    imaging::DecodeQueue& loader() { return *window->page_view()->renderer().decodes(); }

    // The page view as it is drawn now (drawing it asks for the pictures it lacks).
    QImage shot() { return window->page_view()->grab().toImage(); }
    // The colour at (x, y) mm of the page shown.
    QColor colour_at_mm(const QImage& image, double x_mm, double y_mm) const {
        // The page rectangle is in the view's pixels and one scale serves both axes. For a 210 mm
        // page drawn 420 pixels wide the scale is 2, so (30, 40) mm lies 60 pixels right of and 80
        // below the page's corner.
        const QRectF page = window->page_view()->page_rect();
        const double scale = page.width() / document().width_mm();
        return image.pixelColor((page.topLeft() + QPointF(x_mm * scale, y_mm * scale)).toPoint());
    }
    // Looked up at each call because new_document() puts another document in its place; a
    // reference kept across that call would not follow.
    BuiltinDocument& document() const { return *application.document(); }

    // Draws the page, waits for the decodes it asked for and lets their arrival be delivered.
    void settle() {
        // The order matters. Pending changes are delivered first so that the grab draws the
        // current document, and only that drawing queues the decodes to wait for. The two turns at
        // the end are for the arrival and for the repaint it asks for.
        QApplication::processEvents();
        shot();
        loader().wait_until_idle();
        QApplication::processEvents();
        QApplication::processEvents();
    }

    // A frame on page `page` with a solid picture of `colour` filled into it.
    void add_picture(int page, const RectMm& bounds, const QString& name,
                     const QColor& colour = test::SOLID, QSize size = {100, 100}) {
        const QString picture = folder.filePath(name);
        // A failed ASSERT here leaves only this helper, since it returns void: the test is marked
        // as failed but goes on without the frame.
        ASSERT_TRUE(test::write_solid_image(picture, size.width(), size.height(), colour));
        // `page` counts from 0, unlike the page label, which counts from 1.
        auto frame = document().pages()[static_cast<std::size_t>(page)]->add_frame();
        // Bounds are left, top, right, bottom in millimetres: {110, 20, 190, 100} holds the points
        // (120, 40) and (150, 60) that tests sample.
        frame->set_bounds_mm(bounds);
        frame->place(picture.toStdString());
        // Filling makes the picture cover the frame, so a sample inside the frame meets the
        // picture and not bare paper. The fit comes after place(), when there is a picture to fit.
        frame->fit(FitOption::fill_proportionally);
    }

    // Members are destroyed in reverse order: the window goes first, then the application it
    // refers to, and the folder with the pictures last.
    QTemporaryDir folder;
    BuiltinApplication application;
    // Borrowed: the window owns the dialogs, so this pointer dangles once `window` is reset.
    ScriptedDocumentDialogs* dialogs = nullptr;
    std::unique_ptr<DocumentWindow> window;
};

// Beside the main window where its screen has room, else on another screen, else behind it: the
// document window never covers the main window's list and preview, and never leaves its screen.
TEST(DocumentWindowPlace, BesideTheMainWindowOnAnotherScreenOrBehind) {
    const QSize window(536, 739);  // 520 × 700 and a title bar and borders
    const QRect second(1920, 0, 1280, 984);
    // Worked through: on the right, the main window ends at 552 + 816 = 1368 and the frame starts
    // 8 pixels on, at 1376. On the left, 1100 - 8 - 536 = 556. At 1280 wide, only 232 pixels are
    // free on either side, too few for 536, so another screen is used if there is one. Alone, the
    // frame sits against the right edge at 1280 - 536 = 744 and its height is cut from 739 to the
    // 672 available.
    const struct {
        const char* what;
        QRect main, area;
        QList<QRect> others;
        QRect frame;
        bool behind;
    } cases[] = {
        {"room on the right",
         {552, 150, 816, 739},
         {0, 0, 1920, 1040},
         {},
         {1376, 150, 536, 739},
         false},
        {"room on the left only",
         {1100, 150, 816, 739},
         {0, 0, 1920, 1040},
         {},
         {556, 150, 536, 739},
         false},
        {"1280 × 720, another screen",
         {232, 0, 816, 672},
         {0, 0, 1280, 672},
         {second},
         {1920, 0, 536, 739},
         false},
        {"1280 × 720 alone (150 % of 1920 × 1080)",
         {232, 0, 816, 672},
         {0, 0, 1280, 672},
         {},
         {744, 0, 536, 672},
         true},
        {"200 % of 1920 × 1080", {0, 0, 960, 512}, {0, 0, 960, 512}, {}, {424, 0, 536, 512}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DocumentWindowPlace place = document_window_place(c.main, window, c.area, c.others);
        EXPECT_EQ(place.frame, c.frame);
        EXPECT_EQ(place.behind_main, c.behind);
        // Overlapping the main window is allowed only when the place is also reported as behind
        // it.
        EXPECT_TRUE(place.behind_main || !place.frame.intersects(c.main));
        // Finds the screen the frame landed on: the main window's own area unless another screen
        // holds the frame's top left corner.
        QRect screen = c.area;
        for (const QRect& other : c.others)
            if (other.contains(place.frame.topLeft())) screen = other;
        EXPECT_TRUE(screen.contains(place.frame.topLeft()));
        EXPECT_LE(place.frame.height(), std::max(screen.height(), window.height()));
    }
}

// Starts from the default document, one A4 page, where there is nothing to turn to in either
// direction.
TEST_F(DocumentWindowTest, PagerShowsAndTurnsTheActivePage) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("内蔵ドキュメント"));
    EXPECT_EQ(page_text(), QStringLiteral("ページ 1 / 1"));
    EXPECT_EQ(window->size_label()->text(), QStringLiteral("210.0 × 297.0 mm"));
    EXPECT_FALSE(window->previous_button()->isEnabled());
    EXPECT_FALSE(window->next_button()->isEnabled());

    add_pages(2);
    EXPECT_EQ(page_text(), QStringLiteral("ページ 1 / 3"));
    EXPECT_TRUE(window->next_button()->isEnabled());

    struct Step {
        QPushButton* button;
        int active_index;
        const char* label;
        bool previous_enabled, next_enabled;
    };
    // The steps build on each other, so their order can't change: forward from page 1 to the end,
    // then back. The index counts from 0 and the label from 1, so index 1 goes with "2 / 3". Each
    // end disables the button that would lead past it.
    const Step steps[] = {
        {window->next_button(), 1, "ページ 2 / 3", true, true},
        {window->next_button(), 2, "ページ 3 / 3", true, false},
        {window->previous_button(), 1, "ページ 2 / 3", true, true},
        {window->previous_button(), 0, "ページ 1 / 3", false, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        step.button->click();
        // The click changes the active page at once, but label and buttons follow only when the
        // window refreshes from the event loop.
        QApplication::processEvents();
        EXPECT_EQ(document().active_page_index(), step.active_index);
        EXPECT_EQ(page_text(), QString::fromUtf8(step.label));
        EXPECT_EQ(window->previous_button()->isEnabled(), step.previous_enabled);
        EXPECT_EQ(window->next_button()->isEnabled(), step.next_enabled);
    }
}

// The host announces every call; the window draws once the event loop is free again.
TEST_F(DocumentWindowTest, ManyChangesBringOneRefresh) {
    // Taken as a base because the setup has already caused refreshes; only the difference counts.
    const int before = window->refresh_count();
    // Each round makes two changes, adding a frame and setting its bounds, so together with the
    // added page 201 changes have to end in a single refresh.
    for (int i = 0; i < 100; ++i) document().pages()[0]->add_frame()->set_bounds_mm({0, 0, 10, 10});
    document().add_page();
    // Until the loop turns, the window still shows the old state, one page, although the document
    // already has two.
    EXPECT_EQ(window->refresh_count(), before);
    EXPECT_EQ(page_text(), QStringLiteral("ページ 1 / 1"));
    QApplication::processEvents();
    EXPECT_EQ(window->refresh_count(), before + 1);
    EXPECT_EQ(page_text(), QStringLiteral("ページ 1 / 2"));
}

TEST_F(DocumentWindowTest, ShowsTheActivePageWithItsPicture) {
    const QString picture = folder.filePath(QStringLiteral("solid.png"));
    ASSERT_TRUE(test::write_solid_image(picture, 100, 100));
    // The picture goes on the second page while the first stays active, so page 1 must show
    // nothing of it.
    add_pages(1);
    auto frame = document().pages()[1]->add_frame();
    frame->set_bounds_mm({50, 50, 150, 150});
    frame->place(picture.toStdString());
    frame->fit(FitOption::fill_proportionally);
    // Settles before grabbing, since the first drawing only requests the picture and would show
    // its placeholder. The point (100, 100) mm is the middle of the frame from 50 to 150, and 210
    // is the width of the default page.
    const auto centre_colour = [&] {
        settle();
        const QRectF page = window->page_view()->page_rect();
        const double scale = page.width() / 210.0;
        const QImage shot = window->page_view()->grab().toImage();
        return shot.pixelColor((page.topLeft() + QPointF(100 * scale, 100 * scale)).toPoint());
    };
    EXPECT_EQ(centre_colour(), test::PAPER_WHITE);  // page 1 is shown, without frames
    window->next_button()->click();
    EXPECT_TRUE(test::close_colour(centre_colour(), test::SOLID));
}

// The window never decodes: a page whose pictures are not ready shows placeholders, and the
// pictures once the worker threads have made them, without anything else happening.
TEST_F(DocumentWindowTest, PlaceholdersFirstThenThePicturesAsTheyArrive) {
    // Paused, the queue keeps the requests without starting them, so the placeholders stay for as
    // long as the test looks at them.
    loader().set_paused(true);
    const QColor other(30, 160, 60);
    add_picture(0, {20, 20, 100, 100}, QStringLiteral("a.png"));
    add_picture(0, {110, 20, 190, 100}, QStringLiteral("b.jpg"), other);
    QApplication::processEvents();
    // A neutral grey with channels between 151 and 229. That rules out white paper as well as the
    // green of the second picture, whose channels differ.
    const auto is_placeholder = [](const QColor& colour) {
        return colour.red() == colour.green() && colour.green() == colour.blue() &&
               colour.red() > 150 && colour.red() < 230;
    };
    const QImage waiting = shot();
    EXPECT_TRUE(is_placeholder(colour_at_mm(waiting, 30, 40)));
    EXPECT_TRUE(is_placeholder(colour_at_mm(waiting, 120, 40)));
    // The grab above asked for both pictures, one request for each.
    EXPECT_EQ(loader().queued(), 2);

    int paints = 0;
    // Counts the view's paint events as they pass; returning false lets them go on to the view,
    // which still draws.
    struct PaintCounter : QObject {
        int* count;
        explicit PaintCounter(int* count) : count(count) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++*count;
            return false;
        }
    } counter(&paints);
    // Installed only after the grab above, which also paints, so that a count above zero has to
    // come from the arriving pictures.
    window->page_view()->installEventFilter(&counter);
    loader().set_paused(false);
    // This blocks without turning the event loop, so the pictures are decoded by now but the view
    // has not been told yet.
    loader().wait_until_idle();
    EXPECT_EQ(loader().queued(), 0);
    // The arrival is delivered, then the repaint it asked for.
    for (int turn = 0; turn < 3 && paints == 0; ++turn) QApplication::processEvents();
    EXPECT_GE(paints, 1);  // the arrival repainted the page by itself
    const QImage arrived = shot();
    EXPECT_TRUE(test::close_colour(colour_at_mm(arrived, 30, 40), test::SOLID));
    EXPECT_TRUE(test::close_colour(colour_at_mm(arrived, 120, 40), other));
    window->page_view()->removeEventFilter(&counter);
}

// Closing the window, or deleting it, while decodes wait and run drops them; the decodes that
// were running end without touching the window (the sanitizer build watches for that).
TEST_F(DocumentWindowTest, ClosingDuringDecodesIsSafe) {
    // A grid of 6 columns and 4 rows, 32 mm apart with frames of 30 mm. Picture 23 is in column 5
    // and row 3, from (170, 106) to (200, 136), still on the page. Hues go in steps of 15 from 0
    // to 345, so each picture has a colour of its own.
    for (int i = 0; i < 24; ++i)
        add_picture(
            0, {10.0 + (i % 6) * 32, 10.0 + (i / 6) * 32, 40.0 + (i % 6) * 32, 40.0 + (i / 6) * 32},
            QStringLiteral("p%1.png").arg(i), QColor::fromHsv(i * 15, 200, 200), {1200, 1200});
    // Closing has to come first: the second pass destroys the window, and nothing may use it after
    // that.
    for (const bool delete_it : {false, true}) {
        SCOPED_TRACE(delete_it ? "deleted" : "closed");
        // Holds all 24 requests in the queue, so that the count below is exact and doesn't depend
        // on how fast the threads are.
        loader().set_paused(true);
        QApplication::processEvents();
        shot();
        EXPECT_EQ(loader().queued(), 24);
        loader().set_paused(false);  // the first of them start decoding
        if (delete_it) {
            window.reset();
        } else {
            window->close();
            // Zero right after closing means the waiting requests were dropped. Those already
            // started have left the queue, and the next line waits for them.
            EXPECT_EQ(loader().queued(), 0);
            loader().wait_until_idle();
            window->show();  // asks again for what it lacks
            settle();
            const QImage again = shot();
            // The first, one from the middle and the last picture, each sampled at its frame's
            // centre: 10 + 15 = 25 mm plus the grid offset.
            for (const int i : {0, 11, 23})
                EXPECT_TRUE(test::close_colour(
                    colour_at_mm(again, 25.0 + (i % 6) * 32, 25.0 + (i / 6) * 32),
                    QColor::fromHsv(i * 15, 200, 200)))
                    << i;
            // Forgets the decoded pictures, so the second pass has all 24 to ask for again.
            window->page_view()->renderer().clear_cache();
        }
    }
    // The window and its queue are gone, so the wait is on the shared service instead. Turning the
    // loop afterwards delivers whatever the last decodes may have posted, when there is no window
    // left to receive it.
    imaging::decode_service().wait_until_done();
    QApplication::processEvents();
}

TEST_F(DocumentWindowTest, NewDocumentAsksBeforeDiscardingFrames) {
    dialogs->page_size = PageSizeMm{210, 148};
    window->new_button()->click();  // nothing to lose: no question
    EXPECT_TRUE(dialogs->shown.isEmpty());
    EXPECT_DOUBLE_EQ(document().width_mm(), 210);
    EXPECT_DOUBLE_EQ(document().height_mm(), 148);

    document().pages()[0]->add_frame();
    add_pages(1);
    dialogs->page_size = PageSizeMm{297, 420};
    // A single no: the window must keep the document with its 210 mm width and both pages, even
    // though a new size stands ready.
    dialogs->answers = {false};
    window->new_button()->click();
    ASSERT_EQ(dialogs->shown.size(), 1);
    EXPECT_TRUE(dialogs->shown[0].startsWith(QStringLiteral("question|確認|")));
    EXPECT_DOUBLE_EQ(document().width_mm(), 210);
    EXPECT_EQ(document().pages().size(), 2u);

    // The earlier answer was used up by its question, so the yes has to be queued anew.
    dialogs->answers = {true};
    window->new_button()->click();
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(document().width_mm(), 297);
    EXPECT_DOUBLE_EQ(document().height_mm(), 420);
    EXPECT_EQ(document().pages().size(), 1u);
    EXPECT_TRUE(document().pages()[0]->frames().empty());
    EXPECT_EQ(page_text(), QStringLiteral("ページ 1 / 1"));
    EXPECT_EQ(window->size_label()->text(), QStringLiteral("297.0 × 420.0 mm"));

    // The document has no frames at this point, so no question comes first; the empty size alone
    // leaves it unchanged.
    dialogs->page_size.reset();  // cancelled
    window->new_button()->click();
    EXPECT_DOUBLE_EQ(document().width_mm(), 297);
}

TEST_F(DocumentWindowTest, ExportWritesThePagesOrSaysWhyNot) {
    add_pages(1);
    dialogs->pdf_path = folder.filePath(QStringLiteral("out.pdf"));
    window->export_button()->click();
    ASSERT_EQ(dialogs->shown.size(), 2);
    EXPECT_EQ(dialogs->shown[0], QStringLiteral("progress|2"));
    EXPECT_EQ(dialogs->shown[1],
              QStringLiteral("info|書き出し完了|PDFを書き出しました（全 2 ページ）。\n") +
                  *dialogs->pdf_path);
    // Reads the file with a separate PDF library, so the page count comes from the file itself and
    // not from what the window reported.
    const auto read_back = Poppler::Document::load(*dialogs->pdf_path);
    ASSERT_TRUE(read_back);
    EXPECT_EQ(read_back->numPages(), 2);

    dialogs->shown.clear();
    // The folder is not there, so the file can't be created. Progress has already been shown by
    // then, which makes the error the second entry.
    dialogs->pdf_path = folder.filePath(QStringLiteral("missing folder/out.pdf"));
    window->export_button()->click();
    ASSERT_EQ(dialogs->shown.size(), 2);
    EXPECT_TRUE(dialogs->shown[1].startsWith(
        QStringLiteral("error|エラー|PDFの書き出し中にエラーが発生しました:\n")));

    dialogs->shown.clear();
    dialogs->pdf_path = folder.filePath(QStringLiteral("cancelled.pdf"));
    dialogs->cancel_export = true;
    window->export_button()->click();
    // A cancelled export ends without any message, neither success nor error, and leaves no file
    // at the chosen path.
    EXPECT_EQ(dialogs->shown, QStringList{QStringLiteral("progress|2")});
    EXPECT_FALSE(QFile::exists(*dialogs->pdf_path));

    dialogs->shown.clear();
    dialogs->pdf_path.reset();
    window->export_button()->click();
    // Without a path the export doesn't begin, so not even the progress entry appears.
    EXPECT_TRUE(dialogs->shown.isEmpty());
}

// Each export leaves a record in the support log: the file as chosen, the pages and the message
// it ended with; a cancelled one says that nothing was written.
TEST(LoggedExport, EachExportLeavesItsRecord) {
    QTemporaryDir folder;
    BuiltinApplication application;
    application.document()->add_page();
    const QString logs = folder.filePath(QStringLiteral("logs"));
    const auto journal = std::make_shared<support_log::Journal>(
        std::make_shared<support_log::Log>(logs.toStdString()), "InDesign Tavrelle 2.1",
        "built-in document");
    auto scripted = std::make_unique<ScriptedDocumentDialogs>();
    // A reference taken before ownership moves through the logging wrapper into the window; it
    // stays valid as long as `window` lives.
    ScriptedDocumentDialogs& dialogs = *scripted;
    DocumentWindow window(application,
                          std::make_unique<LoggedDocumentDialogs>(std::move(scripted), journal));
    // One export that succeeds and one that fails on its folder. With the cancelled one below,
    // that makes the three records counted later.
    for (const char* name : {"out.pdf", "missing folder/out.pdf"}) {
        dialogs.pdf_path = folder.filePath(QString::fromUtf8(name));
        window.export_button()->click();
    }
    dialogs.pdf_path = folder.filePath(QStringLiteral("cancelled.pdf"));
    dialogs.cancel_export = true;
    window.export_button()->click();
    QFile file(logs + QStringLiteral("/log.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_EQ(text.count(QStringLiteral(" | export | backend: built-in document\nsettings:\n")), 3)
        << text.toStdString();
    // Pieces rather than the whole text, because the times in the log differ from run to run; the
    // first piece stops just before the duration.
    for (const QString& part :
         {QStringLiteral("  file: ") + folder.filePath(QStringLiteral("out.pdf")) +
              QStringLiteral("\n  pages: 2\n  took: "),
          QStringLiteral("outcome:\n  info|書き出し完了|PDFを書き出しました（全 2 ページ）。\n"),
          QStringLiteral("outcome:\n  error|エラー|PDFの書き出し中にエラーが発生しました:\n"),
          QStringLiteral("outcome:\n  cancelled: nothing written\n\n")}) {
        EXPECT_TRUE(text.contains(part)) << part.toStdString();
    }
}

// An export over pictures whose files went away since they were placed names them, and from then
// on the window shows them as placeholders instead of the copies it still had.
TEST_F(DocumentWindowTest, ExportNamesThePicturesItCouldNotDraw) {
    const QColor other(30, 160, 60);
    add_picture(0, {20, 20, 100, 100}, QStringLiteral("kept.png"));
    add_picture(0, {110, 20, 190, 100}, QStringLiteral("gone.jpg"), other);
    // Both pictures must be decoded and kept by the view before the file is removed, or there
    // would be no copy left to show.
    settle();
    EXPECT_TRUE(test::close_colour(colour_at_mm(shot(), 150, 60), other));
    ASSERT_TRUE(QFile::remove(folder.filePath(QStringLiteral("gone.jpg"))));
    EXPECT_TRUE(test::close_colour(colour_at_mm(shot(), 150, 60), other));  // cached

    dialogs->pdf_path = folder.filePath(QStringLiteral("out.pdf"));
    window->export_button()->click();
    ASSERT_EQ(dialogs->shown.size(), 2);
    // The message gives the bare file name without its folder, between the page count and the path
    // of the PDF.
    EXPECT_EQ(dialogs->shown[1],
              QStringLiteral("info|書き出し完了|PDFを書き出しました（全 1 ページ）。\n"
                             "次の 1 枚は読み込めなかったため、代わりの枠で書き出しました:\n"
                             "gone.jpg\n\n") +
                  *dialogs->pdf_path);
    settle();
    const QImage after = shot();
    // After the export the copy is no longer used: the spot is neutral, with equal red and blue,
    // where the picture had 30 and 60. The picture whose file remains is still drawn.
    const QColor placeholder = colour_at_mm(after, 150, 60);
    EXPECT_EQ(placeholder.red(), placeholder.blue());
    EXPECT_FALSE(test::close_colour(placeholder, other));
    EXPECT_TRUE(test::close_colour(colour_at_mm(after, 60, 60), test::SOLID));
}

// "PDFに書き出し…" opens where the last export went; before any, in the user's documents folder,
// also when the pictures are elsewhere: never the working folder.
TEST_F(DocumentWindowTest, ExportOpensInTheLastExportFolderElseTheDocumentsFolder) {
    const QString name = QStringLiteral("内蔵ドキュメント.pdf");
    const QString documents =
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(name);
    const QDir root(folder.path());
    // The subfolders must exist beforehand: one test picture is written into photos, and one PDF
    // into out.
    ASSERT_TRUE(root.mkpath(QStringLiteral("photos")) && root.mkpath(QStringLiteral("out")));
    const QString out = root.filePath(QStringLiteral("out"));
    // Presses export and returns where the file dialog was to open. `starts` is cleared first so
    // that value(0) is this call's entry; it would be an empty string if no dialog came up.
    const auto choose = [&] {
        dialogs->starts.clear();
        window->export_button()->click();
        return dialogs->starts.value(0);
    };
    EXPECT_EQ(choose(), documents);  // cancelled: no path given
    add_picture(0, {10, 10, 50, 50}, QStringLiteral("photos/first.png"));
    EXPECT_EQ(choose(), documents);

    dialogs->pdf_path = QDir(out).filePath(QStringLiteral("mine.pdf"));
    // The start is handed over before the file is chosen, so this call still reports the documents
    // folder; its success shows only in the next one.
    EXPECT_EQ(choose(), documents);  // exported into out
    dialogs->pdf_path = folder.filePath(QStringLiteral("missing folder/x.pdf"));
    EXPECT_EQ(choose(), QDir(out).filePath(name));  // fails: out stays the last export's folder
    dialogs->pdf_path.reset();
    // The failed export before this one did not move the folder, and neither does closing the
    // dialog without a path.
    EXPECT_EQ(choose(), QDir(out).filePath(name));
    // The folder outlives the document: a new one still starts from the last export's folder.
    application.new_document(210, 297);
    EXPECT_EQ(choose(), QDir(out).filePath(name));
}

TEST_F(DocumentWindowTest, OnlyACompleteExportOrANewDocumentLeavesNoUnsavedWork) {
    // Asks through the interface the application implements.
    const UnsavedWork& work = application;
    EXPECT_FALSE(work.has_unsaved_work());
    add_pages(1);  // pages alone are no placement
    EXPECT_FALSE(work.has_unsaved_work());
    // A frame without picture or text is enough to count as work.
    document().pages()[1]->add_frame();
    EXPECT_TRUE(work.has_unsaved_work());

    dialogs->pdf_path = folder.filePath(QStringLiteral("missing folder/out.pdf"));
    window->export_button()->click();  // fails
    EXPECT_TRUE(work.has_unsaved_work());
    dialogs->pdf_path = folder.filePath(QStringLiteral("cancelled.pdf"));
    dialogs->cancel_export = true;
    window->export_button()->click();
    EXPECT_TRUE(work.has_unsaved_work());
    dialogs->pdf_path.reset();
    window->export_button()->click();  // no file chosen
    EXPECT_TRUE(work.has_unsaved_work());

    dialogs->pdf_path = folder.filePath(QStringLiteral("out.pdf"));
    // Cancelling has to be switched off again, because the scripted dialogs keep the setting from
    // the export before.
    dialogs->cancel_export = false;
    window->export_button()->click();
    EXPECT_FALSE(work.has_unsaved_work());
    // A complete export clears the state only up to that point; the next frame makes the work
    // unsaved again.
    document().pages()[0]->add_frame();
    EXPECT_TRUE(work.has_unsaved_work());

    application.new_document(210, 297);
    EXPECT_FALSE(work.has_unsaved_work());
}

// The export writes the document as it was when it began and reports that one: a document that
// replaces it meanwhile is neither exported nor marked as exported.
TEST_F(DocumentWindowTest, ExportWritesAndCountsTheDocumentAsItBegan) {
    add_pages(1);
    document().pages()[1]->add_frame();
    dialogs->pdf_path = folder.filePath(QStringLiteral("out.pdf"));
    // The replacement has three pages and the exported document two, so the page count in the
    // message and in the file tells which one was written.
    dialogs->while_exporting = [&] {
        application.new_document(297, 210);
        document().add_page();
        document().add_page();
        document().pages()[0]->add_frame();
    };
    window->export_button()->click();
    ASSERT_EQ(dialogs->shown.size(), 2);
    EXPECT_EQ(dialogs->shown[1],
              QStringLiteral("info|書き出し完了|PDFを書き出しました（全 2 ページ）。\n") +
                  *dialogs->pdf_path);
    const auto read_back = Poppler::Document::load(*dialogs->pdf_path);
    ASSERT_TRUE(read_back);
    EXPECT_EQ(read_back->numPages(), 2);
    // The export succeeded, yet the frame in the replacement document has not been written
    // anywhere, so it must still count.
    EXPECT_TRUE(static_cast<const UnsavedWork&>(application).has_unsaved_work());
}

TEST_F(DocumentWindowTest, AFrameAddedWhileItIsExportedStaysUnexported) {
    const auto unsaved = [&] {
        return static_cast<const UnsavedWork&>(application).has_unsaved_work();
    };
    document().pages()[0]->add_frame();
    dialogs->pdf_path = folder.filePath(QStringLiteral("out.pdf"));
    // Added after the export took its copy, so the file lacks this frame, and finishing the export
    // must not mark it as written.
    dialogs->while_exporting = [&] { document().pages()[0]->add_frame(); };
    window->export_button()->click();
    ASSERT_EQ(dialogs->shown.size(), 2);
    EXPECT_TRUE(unsaved());  // the file has one frame, the document two
    // Without clearing the hook the second export would add a third frame, and the work would stay
    // unsaved again.
    dialogs->while_exporting = {};
    window->export_button()->click();
    EXPECT_FALSE(unsaved());
}

// The real progress runs the export on a thread of its own, hands back its result or what it
// threw, and a cancel reaches it through the progress callback.
TEST(QtDocumentDialogsTest, ExportRunsOffTheWindowThreadAndCanBeCancelled) {
    QWidget parent;
    const auto dialogs = make_qt_document_dialogs();
    wait::WindowWork work;
    // A delay of zero lets the progress box come up without waiting, so that the timer below finds
    // one to press.
    const DocumentDialogs::ExportWait at_once{std::chrono::milliseconds(0), work};
    const auto window_thread = std::this_thread::get_id();
    std::thread::id export_thread;
    EXPECT_TRUE(dialogs->run_export(
        &parent, 3,
        [&](const ExportProgress& progress) {
            // Written on the export's thread and read here only after run_export() has returned.
            export_thread = std::this_thread::get_id();
            return progress(0, 3);
        },
        at_once));
    EXPECT_NE(export_thread, window_thread);
    // Thrown on the export's thread, the error has to come out of the call on this one with its
    // type kept.
    EXPECT_THROW(dialogs->run_export(
                     &parent, 3,
                     [](const ExportProgress&) -> bool { throw PdfExportError("failed"); },
                     at_once),
                 PdfExportError);

    // The box's キャンセル, once it shows.
    QTimer press;
    // Fires inside the loop that run_export() turns while it waits. It repeats every 5 ms because
    // the moment at which the box appears isn't known, and it skips progress dialogs that aren't
    // visible.
    QObject::connect(&press, &QTimer::timeout, [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(widget); progress && progress->isVisible())
                progress->findChild<QPushButton*>()->click();
    });
    press.start(5);
    // Works until it is told to stop, so each call using it returns only if a cancel really gets
    // through.
    const auto until_stopped = [&](const ExportProgress& progress) {
        while (progress(0, 3)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return false;
    };
    EXPECT_FALSE(dialogs->run_export(&parent, 3, until_stopped, at_once));
    // With the timer off nothing presses cancel any more, so the last run can end only through the
    // stop.
    press.stop();
    // The busy state's stop (a close that stops the export) reaches it the same way.
    const wait::WindowWork::Hold held = work.hold(wait::Work::export_pdf);
    // The stop comes after 20 ms while the box is due only after 60 seconds, so it has to work
    // before there is any box to press.
    QTimer::singleShot(20, [&] { work.stop(); });
    EXPECT_FALSE(dialogs->run_export(&parent, 3, until_stopped,
                                     {std::chrono::milliseconds(60'000), work}));
}

// The real thing: the export drawn on its own thread, text included, reads back as written.
TEST(QtDocumentDialogsTest, AnExportOnItsOwnThreadWritesThePdf) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    BuiltinApplication application;
    auto& page = *application.document()->pages()[0];
    const QString picture = folder.filePath(QStringLiteral("office.png"));
    ASSERT_TRUE(test::write_solid_image(picture, 60, 40));
    auto frame = page.add_frame();
    frame->set_bounds_mm({20, 20, 80, 60});
    frame->place(picture.toStdString());
    auto caption = page.add_text_frame();
    caption->set_geometric_bounds({62, 20, 70, 80});
    caption->set_contents("office.png");
    // Copied on this thread before the export starts; the export's thread then draws from the copy
    // and doesn't touch the live document.
    const ExportDocument copy = ExportDocument::of(*application.document());
    const QString pdf = folder.filePath(QStringLiteral("out.pdf"));
    QWidget parent;
    const auto dialogs = make_qt_document_dialogs();
    wait::WindowWork work;
    ASSERT_TRUE(dialogs->run_export(
        &parent, 1,
        [&](const ExportProgress& progress) { return export_pdf(copy, pdf, progress); },
        {std::chrono::milliseconds(500), work}));
    const auto read_back = Poppler::Document::load(pdf);
    ASSERT_TRUE(read_back);
    // An empty rectangle asks Poppler for the text of the whole page. Finding the caption shows
    // that it was written as text and not only as a drawing; trimmed() drops line ends around it.
    EXPECT_EQ(read_back->page(0)->text(QRectF()).trimmed(), QStringLiteral("office.png"));
}

// Looks at the message box that the next modal call opens, then presses its button.
void answer_next_box(std::function<void(QMessageBox&)> look, QMessageBox::StandardButton press) {
    // Must be called before the modal call: the timer waits until that box runs its own event
    // loop, and only then is there an active box. `look` is moved into the callback because this
    // function has returned by the time it runs.
    QTimer::singleShot(0, [look = std::move(look), press] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        look(*box);
        box->button(press)->click();
    });
}

// The window's real boxes show their text as given: an export path or a writer's error text may
// hold "<" and "&", and must not be rendered as markup.
TEST(QtDocumentDialogsTest, MessageBoxesShowKindTitleAndPlainText) {
    QWidget parent;
    const auto dialogs = make_qt_document_dialogs();
    // Holds tags and an ampersand that Qt could take for rich text if the format were left to
    // detection.
    const QString markup =
        QStringLiteral("PDFの書き出し中にエラーが発生しました:\n/tmp/<b>見本</b> & <i>x</i>.pdf");
    bool answer = false;
    const struct {
        const char* what;
        QMessageBox::Icon icon;
        const char* title;
        std::function<void()> call;
        QMessageBox::StandardButton press;
        bool answer;
    } cases[] = {
        {"info", QMessageBox::Information, "書き出し完了",
         [&] { dialogs->info(&parent, QStringLiteral("書き出し完了"), markup); }, QMessageBox::Ok,
         false},
        {"error", QMessageBox::Critical, "エラー",
         [&] { dialogs->error(&parent, QStringLiteral("エラー"), markup); }, QMessageBox::Ok,
         false},
        {"question yes", QMessageBox::Question, "確認",
         [&] { answer = dialogs->ask_yes_no(&parent, QStringLiteral("確認"), markup); },
         QMessageBox::Yes, true},
        {"question no", QMessageBox::Question, "確認",
         [&] { answer = dialogs->ask_yes_no(&parent, QStringLiteral("確認"), markup); },
         QMessageBox::No, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool looked = false;
        // Reset for each case, so the yes from one question can't pass for the answer of the next;
        // for info and error it simply stays false.
        answer = false;
        answer_next_box(
            [&](QMessageBox& box) {
                looked = true;
                EXPECT_EQ(box.icon(), c.icon);
                EXPECT_EQ(box.windowTitle(), QString::fromUtf8(c.title));
                EXPECT_EQ(box.text(), markup);
                EXPECT_EQ(box.textFormat(), Qt::PlainText);
            },
            c.press);
        c.call();
        // Shows that a box really opened; otherwise the checks in the callback could be skipped
        // without any failure.
        EXPECT_TRUE(looked);
        EXPECT_EQ(answer, c.answer);
    }
}

// One run of the new document dialog: the size it opens with, what is done in it, and the size and
// list entry it must end with.
struct DialogCase {
    const char* name;
    PageSizeMm start;
    int preset;  // -1: leave the list alone
    bool landscape;
    double typed_width;  // 0: type nothing
    PageSizeMm expected;
    // Only the beginning of the entry's text; the test lets more follow it.
    const char* expected_preset;
};

// Keeps the case's name, not its bytes, in the test's description.
void PrintTo(const DialogCase& c, std::ostream* out) {
    *out << c.name;
}

class NewDocumentDialogTest : public ::testing::TestWithParam<DialogCase> {};

TEST_P(NewDocumentDialogTest, GivesThePageAsShown) {
    const DialogCase& c = GetParam();
    NewDocumentDialog dialog(c.start);
    // Preset first, then orientation, then width, since each step works on the result of the one
    // before. Choosing A3 gives 297 × 420, which landscape turns into 420 × 297.
    if (c.preset >= 0) dialog.preset_box()->setCurrentIndex(c.preset);
    // Landscape is only ever switched on here. With false the orientation of the starting size
    // stays, so A5 chosen from a 297 × 210 start gives 210 × 148.
    if (c.landscape) dialog.landscape_button()->setChecked(true);
    // Typing a width leaves the height alone: 148 on A4 gives 148 × 297, which is a custom size
    // although 148 is also the width of A5.
    if (c.typed_width > 0) dialog.width_box()->setValue(c.typed_width);
    EXPECT_DOUBLE_EQ(dialog.page_size().width_mm, c.expected.width_mm);
    EXPECT_DOUBLE_EQ(dialog.page_size().height_mm, c.expected.height_mm);
    EXPECT_TRUE(dialog.preset_box()->currentText().startsWith(QString::fromUtf8(c.expected_preset)))
        << dialog.preset_box()->currentText().toStdString();
}

// The preset numbers are positions in the dialog's list, so reordering that list means changing
// them here: 1 is A3, 2 A5, 3 B5 and 4 Letter. The case names become part of the test names, so
// they have to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, NewDocumentDialogTest,
    ::testing::Values(
        DialogCase{"StartsAtTheCurrentA4", {210, 297}, -1, false, 0, {210, 297}, "A4"},
        DialogCase{"A3Landscape", {210, 297}, 1, true, 0, {420, 297}, "A3"},
        DialogCase{"B5Jis", {210, 297}, 3, false, 0, {182, 257}, "B5 (JIS)"},
        DialogCase{"LetterLandscape", {210, 297}, 4, true, 0, {279.4, 215.9}, "Letter"},
        DialogCase{"A5FromLandscapeStart", {297, 210}, 2, false, 0, {210, 148}, "A5"},
        DialogCase{"TypedSizeIsCustom", {210, 297}, -1, false, 100, {100, 297}, "カスタム"},
        DialogCase{"TypedSizeOfAPreset", {210, 297}, -1, false, 148, {148, 297}, "カスタム"},
        DialogCase{"CustomStart", {100, 100}, -1, false, 0, {100, 100}, "カスタム"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrelle::host
