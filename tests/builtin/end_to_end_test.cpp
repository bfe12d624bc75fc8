// The main job on a machine without COM: the real window, the built-in backend as its host, and
// only the dialogs answered by the test.

#include <gtest/gtest.h>
#include <poppler-qt6.h>

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

#include "automation/builtin/builtin_app.h"
#include "automation/builtin/builtin_application.h"
#include "automation/builtin/ui/document_window.h"
#include "automation/indesign_connector.h"
#include "gui/app_ui.h"
#include "gui/dialogs.h"
#include "scripted_dialogs.h"
#include "test_images.h"

namespace tavrelle {
namespace {

using testing::ScriptedDialogs;

// Answers for the document window's own dialogs, separate from the ScriptedDialogs that answer the
// main window. The path must be set before the export button is clicked, because choose_pdf_path()
// returns it as it stands.
struct ExportPath : host::DocumentDialogs {
    QString path;
    // An info box adds its title alone, an error box its title joined to its text. Comparing this
    // list with one expected title therefore fails on an error and prints the reason.
    QStringList shown;
    std::optional<host::PageSizeMm> choose_page_size(QWidget*, host::PageSizeMm) override {
        return std::nullopt;
    }
    bool ask_yes_no(QWidget*, const QString&, const QString&) override { return false; }
    std::optional<QString> choose_pdf_path(QWidget*, const QString&) override { return path; }
    bool run_export(QWidget*, int, const ExportWork& work, const ExportWait&) override {
        // The work runs right here on the calling thread and the wait argument is ignored, so its
        // result is ready when this returns and the test can read the file straight after the
        // click.
        return work({});
    }
    void info(QWidget*, const QString& title, const QString&) override { shown << title; }
    void error(QWidget*, const QString& title, const QString& text) override {
        shown << title + text;
    }
};

TEST(EndToEndTest, NineImagesOnTwoPagesFittedAndExported) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QSize sizes[] = {{300, 200}, {200, 300}, {400, 200}, {200, 200}, {320, 240},
                           {100, 300}, {240, 320}, {500, 250}, {210, 297}};
    const char* suffixes[] = {".jpg", ".png", ".tif"};
    // The suffix cycles with i % 3 while the names count from 1: i = 0 gives photo_1.jpg, i = 8
    // gives photo_9.tif, so each format occurs three times.
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(test::write_solid_image(
            folder.filePath(
                QStringLiteral("photo_%1%2").arg(i + 1).arg(QString::fromLatin1(suffixes[i % 3]))),
            sizes[i].width(), sizes[i].height()));

    // Wired as the program's entry point wires it.
    host::BuiltinApplication::set_presenter(&host::show_document_window);
    // The root widget and the dialogs are declared before the app that is given them, so they are
    // destroyed after it.
    QWidget root;
    ScriptedDialogs dialogs;
    dialogs.when_used_up = true;  // yes to every question
    dialogs.folders = {folder.path()};
    // The built-in document's model lives on the window thread: its sessions run there.
    InDesignGridApp app(&root, dialogs, &host::make_builtin_application, std::nullopt,
                        &host::show_builtin_document);
    root.show();
    QApplication::processEvents();

    app.manual_sync_page();
    // Calling back() on an empty list is undefined, so this has to stop the test first.
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown.back(),
              QStringLiteral("info|同期完了|InDesignからページサイズを取得しました。\n"
                             "幅: 210.0 mm / 高さ: 297.0 mm"));
    EXPECT_DOUBLE_EQ(app.page_mm_w, 210.0);
    EXPECT_DOUBLE_EQ(app.page_mm_h, 297.0);
    host::DocumentWindow* window = host::document_window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());

    app.select_folder();
    ASSERT_EQ(app.image_files.size(), 9u);
    app.run_process();
    EXPECT_EQ(dialogs.shown.back(), QStringLiteral("info|完了|全 9 枚の配置が完了しました！"));

    const auto& document = *host::builtin_application().document();
    // The nine images split as 7 + 2. The count is asserted because both pages are indexed next.
    ASSERT_EQ(document.pages().size(), 2u);
    EXPECT_EQ(document.pages()[0]->frames().size(), 7u);
    EXPECT_EQ(document.pages()[1]->frames().size(), 2u);
    for (const auto& page : document.pages()) {
        for (const auto& frame : page->frames()) {
            // "fill": every picture covers its frame.
            const host::Graphic* graphic = frame->graphic();
            ASSERT_NE(graphic, nullptr);
            // A file that no reader understands still gets a graphic, so the null check alone
            // would let it pass.
            EXPECT_NE(graphic->kind, host::GraphicKind::unreadable) << graphic->path;
            // Covering means reaching each edge or going past it. A 300 × 200 picture filling a 40
            // mm square is 60 mm wide, so 20 mm of its width lie outside. The 1e-6 mm allows for
            // rounding.
            const host::RectMm placed = graphic->rect_mm(), bounds = frame->bounds_mm();
            EXPECT_LE(placed.left, bounds.left + 1e-6);
            EXPECT_LE(placed.top, bounds.top + 1e-6);
            EXPECT_GE(placed.right, bounds.right - 1e-6);
            EXPECT_GE(placed.bottom, bounds.bottom - 1e-6);
        }
    }
    QApplication::processEvents();
    EXPECT_EQ(window->page_label()->text(), QStringLiteral("ページ 2 / 2"));

    // Closed, the window only hides; "内蔵ドキュメントを表示" brings the same one back.
    window->close();
    QApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
    ASSERT_EQ(host::document_window(), window);
    QPushButton* show = nullptr;
    // The button is found by its label, so a change of that text has to be made here too; without
    // a match the pointer stays null and the assertion below stops the test.
    for (auto* button : root.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("内蔵ドキュメントを表示")) show = button;
    ASSERT_NE(show, nullptr);
    show->click();
    QApplication::processEvents();
    EXPECT_EQ(host::document_window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->page_label()->text(), QStringLiteral("ページ 2 / 2"));

    auto export_dialogs = std::make_unique<ExportPath>();
    export_dialogs->path = folder.filePath(QStringLiteral("placed.pdf"));
    // The reference is taken before the move, which empties the pointer but leaves the object
    // where it is. It is good only while the window keeps these dialogs.
    ExportPath& answers = *export_dialogs;
    window->set_dialogs(std::move(export_dialogs));
    window->export_button()->click();
    EXPECT_EQ(answers.shown, QStringList{QStringLiteral("書き出し完了")});
    const auto read_back = Poppler::Document::load(answers.path);
    ASSERT_TRUE(read_back);
    EXPECT_EQ(read_back->numPages(), 2);
}

// `tavrelle sheet` writes the PDF that the window's run and export write for the same settings:
// the same pages, text and pictures, with "向きを合わせて回転" on, from the examples folder.
TEST(EndToEndTest, TheSheetCommandWritesTheWindowsPdf) {
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString examples = QStringLiteral(TAVRELLE_EXAMPLES);
    host::BuiltinApplication::set_presenter(&host::show_document_window);
    QWidget root;
    ScriptedDialogs dialogs;
    dialogs.when_used_up = true;  // yes to every question: the run starts on page 1
    InDesignGridApp app(&root, dialogs, &host::make_builtin_application, std::nullopt,
                        &host::show_builtin_document);
    root.show();
    // The application is reached through a global function and can still hold another test's
    // document, so this run starts from a fresh A4 one.
    host::builtin_application().new_document(210, 297);
    // Two rows of two hold four pictures a page, so nine need three pages (4 + 4 + 1), the count
    // asserted below.
    app.row_config_str.set(QStringLiteral("2, 2"));
    // These settings and the command's arguments must stay in step, though they are spelt
    // differently: "center" is --fit fit, "file_name" is --caption name, and "1" is --rotate.
    app.fit_mode.set(QStringLiteral("center"));
    app.caption_mode.set(QStringLiteral("file_name"));
    app.turn_to_frame.set(QStringLiteral("1"));
    app.take_folder(examples);
    ASSERT_EQ(app.image_files.size(), 9u);
    app.run_process();
    ASSERT_EQ(dialogs.shown.back(), QStringLiteral("info|完了|全 9 枚の配置が完了しました！"));
    host::DocumentWindow* window = host::document_window();
    ASSERT_NE(window, nullptr);
    auto export_dialogs = std::make_unique<ExportPath>();
    export_dialogs->path = out.filePath(QStringLiteral("window.pdf"));
    // No reference to the answers is kept; an export that fails here shows up when window.pdf
    // cannot be loaded.
    window->set_dialogs(std::move(export_dialogs));
    window->export_button()->click();

    const QString sheet = out.filePath(QStringLiteral("sheet.pdf"));
    QProcess command;
    command.start(
        QStringLiteral(TAVRELLE_PROGRAM),
        {QStringLiteral("sheet"), examples, QStringLiteral("-o"), sheet, QStringLiteral("--rows"),
         QStringLiteral("2, 2"), QStringLiteral("--fit"), QStringLiteral("fit"),
         QStringLiteral("--caption"), QStringLiteral("name"), QStringLiteral("--rotate")});
    // The limit is two minutes, in milliseconds. False also comes back when the program could not
    // be started.
    ASSERT_TRUE(command.waitForFinished(120000));
    ASSERT_EQ(command.exitCode(), 0) << command.readAllStandardError().toStdString();

    const auto by_window = Poppler::Document::load(out.filePath(QStringLiteral("window.pdf")));
    const auto by_sheet = Poppler::Document::load(sheet);
    ASSERT_TRUE(by_window && by_sheet);
    ASSERT_EQ(by_window->numPages(), 3);
    ASSERT_EQ(by_sheet->numPages(), 3);
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE("page " + std::to_string(index + 1));
        const auto window_page = by_window->page(index);
        const auto sheet_page = by_sheet->page(index);
        EXPECT_EQ(sheet_page->pageSizeF(), window_page->pageSizeF());
        // A null rectangle asks Poppler for the text of the whole page.
        EXPECT_EQ(sheet_page->text(QRectF()), window_page->text(QRectF()));
        // At 36 dpi an A4 page is only about 298 × 421 pixels, which keeps the comparison quick.
        // It has no tolerance: one differing pixel fails it.
        const QImage expected = window_page->renderToImage(36, 36);
        const QImage actual = sheet_page->renderToImage(36, 36);
        ASSERT_EQ(actual.size(), expected.size());
        EXPECT_EQ(actual, expected);
    }
}

}  // namespace
}  // namespace tavrelle
