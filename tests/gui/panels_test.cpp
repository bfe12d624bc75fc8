// What the panels add to the window: the mark on a number field without a number, the folder
// field that reads a typed path, where the folder chooser opens, and rows dragged to a new place.

#include <QCoreApplication>
#include <QDialog>
#include <QGraphicsScene>
#include <QImage>
#include <QInputMethodEvent>
#include <QStandardPaths>
#include <algorithm>
#include <system_error>

#include "gui/folder_intake.h"
#include "gui/preview_label.h"
#include "gui/work_progress_dialog.h"
#include "window_fixture.h"

namespace tavrelle {
namespace {

using testing::find_by_text;
using testing::make_folder;
using testing::Sentinel;

const QString NOT_A_NUMBER_TIP = QStringLiteral("数値を入力してください");

class Panels : public testing::WindowTest {
  protected:
    // Types text over the field's text; what is not ASCII comes as an input method commits it.
    void retype(QLineEdit* field, const QString& text) {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        const bool ascii =
            std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
        if (ascii) {
            QTest::keyClicks(field, text);
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QCoreApplication::sendEvent(field, &commit);
        }
    }
    // Whether the field, as drawn, has a red frame: its left edge at mid height is red.
    static bool framed_red(QLineEdit* field) {
        const QImage image = field->grab().toImage();
        return image.pixelColor(0, image.height() / 2) == QColor(Qt::red);
    }
    static bool marked(QLineEdit* field) {
        const bool tip = field->toolTip() == NOT_A_NUMBER_TIP;
        EXPECT_EQ(framed_red(field), tip) << "frame and tooltip disagree";
        return tip;
    }
    std::vector<std::string> names() {
        std::vector<std::string> result;
        for (const auto& path : app->image_files) result.emplace_back(base_name(path));
        return result;
    }
    // The label texts of the preview's slots, in slot order.
    QStringList slot_labels() {
        QStringList labels;
        const auto all = items();
        for (int i = 3; i < all.size(); i += 2) {
            if (auto* label = qgraphicsitem_cast<PreviewLabel*>(all[i])) labels << label->text();
        }
        return labels;
    }
};

TEST_F(Panels, NumberFieldIsMarkedWhileItsTextIsNoNumber) {
    load({"a.jpg", "b.jpg"});
    for (NumberVariable* variable : {&app->margin_top, &app->margin_bottom, &app->margin_left,
                                     &app->margin_right, &app->padding_mm}) {
        QLineEdit* field = field_of(*variable);
        SCOPED_TRACE(variable->get().toStdString());
        EXPECT_FALSE(marked(field));
        const struct {
            const char16_t* typed;
            bool mark;
        } steps[] = {{u"", true},    {u"1", false},    {u"1x", true},
                     {u"12", false}, {u"-", true},     {u"-.5", false},
                     {u"abc", true}, {u"１５", false}, {u" 7 ", false}};
        for (const auto& step : steps) {
            const QString typed = QString::fromUtf16(step.typed);
            SCOPED_TRACE(typed.toStdString());
            retype(field, typed);
            EXPECT_EQ(field->text(), typed);
            EXPECT_EQ(variable->get(), typed);  // the text still reaches the variable
            EXPECT_EQ(marked(field), step.mark);
        }
        retype(field, QStringLiteral("10"));
        EXPECT_FALSE(marked(field));
        EXPECT_EQ(row_count(), 2);
    }
    // A text written by the program marks the field as one typed does.
    app->padding_mm.set(QStringLiteral("x"));
    EXPECT_TRUE(marked(field_of(app->padding_mm)));
    app->padding_mm.set(QStringLiteral("3"));
    EXPECT_FALSE(marked(field_of(app->padding_mm)));

    // Text fields are marked only for a reason of their own (EveryRedFieldSaysWhy): not the
    // ratios while the heights are automatic, never the folder.
    for (TextVariable* variable : {&app->manual_ratio_str, &app->folder_path}) {
        QLineEdit* field = field_of(*variable);
        retype(field, QStringLiteral("abc"));
        EXPECT_TRUE(field->toolTip().isEmpty());
        EXPECT_FALSE(framed_red(field));
    }
    EXPECT_TRUE(dialogs.shown.empty());  // a mark only: no message
}

TEST_F(Panels, MarkedFieldLeavesTheRestAsItWas) {
    load({"a.jpg", "b.jpg", "c.jpg"});
    QLineEdit* top = field_of(app->margin_top);
    retype(top, QStringLiteral("a"));
    EXPECT_TRUE(marked(top));
    EXPECT_EQ(row_count(), 0);  // as before the mark: the rows wait for a number
    QTest::mouseClick(find_by_text<QAbstractButton>(root, QStringLiteral("InDesignに配置を実行")),
                      Qt::LeftButton);
    EXPECT_TRUE(dialogs.shown.empty());
    retype(top, QStringLiteral("20"));
    EXPECT_FALSE(marked(top));
    EXPECT_EQ(row_count(), 3);
}

TEST_F(Panels, TypedFolderIsReadAsTheChooserWouldAndTheFieldAlwaysShowsTheListedOne) {
    const auto dir = make_folder({"b.png", "A.JPG", "c.txt", "h.tif", "i.jpg/"});
    const auto other = make_folder({"z.jpg"});
    const QString native = QDir::toNativeSeparators(dir->path());
    const QString missing = QDir::toNativeSeparators(dir->filePath(QStringLiteral("gone")));
    const QString file = QDir::toNativeSeparators(dir->filePath(QStringLiteral("c.txt")));
    const std::vector<std::string> listed = {"A.JPG", "b.png", "h.tif"};
    const QString cannot_read = QStringLiteral("error|エラー|フォルダを読み込めません: ");
    QLineEdit* folder = field_of(app->folder_path);
    const struct {
        QString typed;
        std::vector<std::string> names;  // listed afterwards
        QString field;                   // shown afterwards
        QString message;                 // the dialog's line, empty for none
    } cases[] = {
        // Nothing listed yet: a folder that cannot be read leaves the field empty.
        {missing,
         {},
         QString(),
         cannot_read + missing + QStringLiteral("\nフォルダが見つかりません")},
        // Spaces and one pair of quotes around it, as Explorer's "パスのコピー" gives it
        // (the last a full-width space, as a Japanese input method gives it).
        {QStringLiteral("  \"") + dir->path() + QStringLiteral("\" \u3000"), listed, native, {}},
        {missing, listed, native,
         cannot_read + missing + QStringLiteral("\nフォルダが見つかりません")},
        {file, listed, native, cannot_read + file + QStringLiteral("\nフォルダではありません")},
        {QStringLiteral("   "), listed, native, {}},
        {QStringLiteral("\"\""), listed, native, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        dialogs.shown.clear();
        retype(folder, c.typed);
        EXPECT_EQ(app->folder_path.get(), c.typed);  // typing alone reads nothing
        QTest::keyClick(folder, Qt::Key_Return);
        EXPECT_EQ(names(), c.names);
        EXPECT_EQ(row_count(), static_cast<int>(c.names.size()));
        EXPECT_EQ(folder->text(), c.field);
        EXPECT_EQ(app->folder_path.get(), c.field);
        EXPECT_EQ(dialogs.shown,
                  c.message.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.message});
    }

    // Leaving the edited field reads it too, with the preview redrawn.
    bool redrawn = false;
    app->preview_canvas->scene()->addItem(new Sentinel(redrawn));
    retype(folder, other->path());
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(folder, &leave);
    EXPECT_EQ(names(), std::vector<std::string>{"z.jpg"});
    EXPECT_EQ(folder->text(), QDir::toNativeSeparators(other->path()));
    EXPECT_TRUE(redrawn);
}

TEST_F(Panels, FolderBeyond260CharactersIsListedAndANameTooLongIsNamed) {
    const auto dir = make_folder({"a.jpg"});
    // Deeper than Windows' old limit of 260 characters, which this system does not keep (Windows
    // does once long paths are turned on).
    QString deep = dir->path();
    while (deep.size() <= 300) deep += QStringLiteral("/") + QString(50, u'd');
    ASSERT_TRUE(QDir().mkpath(deep));
    QFile picture(deep + QStringLiteral("/写真.jpg"));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.close();
    const QString name = QDir::toNativeSeparators(dir->filePath(QString(300, u'y')));
    dialogs.folders = {deep, name};
    const auto browse = [&] {
        QTest::mouseClick(find_by_text<QAbstractButton>(root, QStringLiteral("参照")),
                          Qt::LeftButton);
    };
    const QString native = QDir::toNativeSeparators(deep);
    browse();
    EXPECT_EQ(dialogs.shown.size(), 1u);  // the chooser, no message
    EXPECT_EQ(names(), std::vector<std::string>{"写真.jpg"});
    EXPECT_EQ(app->folder_path.get(), native);

    dialogs.shown.clear();
    browse();
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1],
              QStringLiteral("error|エラー|フォルダを読み込めません: ") + name +
                  QStringLiteral("\nパスが長すぎます (%1 文字)").arg(name.size()));
    EXPECT_EQ(app->folder_path.get(), native);
    EXPECT_EQ(names(), std::vector<std::string>{"写真.jpg"});
}

// The reading's box keeps its size and its place, the middle of its window, however its counts
// grow.
TEST(WorkProgressBox, StaysWhereItOpenedAsItsCountsGrow) {
    QWidget window;
    window.setGeometry(100, 80, 800, 700);
    window.show();
    WorkProgressDialog progress(&window,
                                QStringLiteral("撮影日時を読み込み中…（サブフォルダを含む）"));
    const QRect opened = progress.box()->geometry();
    EXPECT_NEAR(opened.center().x(), window.frameGeometry().center().x(), 2);
    EXPECT_NEAR(opened.center().y(), window.frameGeometry().center().y(), 2);
    for (const auto& [done, total] : {std::pair<std::size_t, std::size_t>{7, 0},
                                      {123'456'789, 0},
                                      {5, 4'000'000'000},
                                      {3'999'999'999, 4'000'000'000}}) {
        EXPECT_TRUE(progress.update(done, total));
        QCoreApplication::processEvents();
        EXPECT_EQ(progress.box()->geometry(), opened) << done << " / " << total;
    }
}

TEST(FolderIntake, EachFailureIsNamedForTheUser) {
    // Access denied cannot be brought about for the tests' user (root reads every folder), so
    // the reasons are checked from the error the listing gave, against real paths.
    const auto dir = make_folder({"c.txt"});
    const QString folder = QDir::toNativeSeparators(dir->path());
    const QString file = QDir::toNativeSeparators(dir->filePath(QStringLiteral("c.txt")));
    const QString gone = QDir::toNativeSeparators(dir->filePath(QStringLiteral("gone")));
    QString deep_gone = dir->path();
    while (deep_gone.size() < 270) deep_gone += QStringLiteral("/") + QString(50, u'g');
    deep_gone = QDir::toNativeSeparators(deep_gone);
    const QString long_name = QDir::toNativeSeparators(dir->filePath(QString(256, u'n')));
    const auto code = [](std::errc e) { return std::make_error_code(e); };
    const struct {
        QString folder;
        std::error_code error;
        QString reason;
    } cases[] = {
        {folder, code(std::errc::permission_denied), QStringLiteral("アクセスが拒否されました")},
        {folder, code(std::errc::operation_not_permitted),
         QStringLiteral("アクセスが拒否されました")},
        {gone, code(std::errc::no_such_file_or_directory),
         QStringLiteral("フォルダが見つかりません")},
        {file, code(std::errc::not_a_directory), QStringLiteral("フォルダではありません")},
        // What Windows says of a path beyond 260 characters without long paths: not found.
        {deep_gone, code(std::errc::no_such_file_or_directory),
         QStringLiteral("フォルダが見つからないか、パスが長すぎます (%1 文字)")
             .arg(deep_gone.size())},
        {long_name, code(std::errc::no_such_file_or_directory),
         QStringLiteral("パスが長すぎます (%1 文字)").arg(long_name.size())},
        {folder, code(std::errc::filename_too_long),
         QStringLiteral("パスが長すぎます (%1 文字)").arg(folder.size())},
        // Nothing better to say: the system's own words.
        {folder, code(std::errc::io_error),
         QString::fromLocal8Bit(code(std::errc::io_error).message())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.toStdString() + ": " + c.error.message());
        EXPECT_EQ(folder_failure_reason(c.folder, c.error), c.reason);
    }
}

TEST_F(Panels, ChooserOpensInThePicturesFolderThenInTheFolderLastRead) {
    const auto first = make_folder({"a.jpg"});
    const auto second = make_folder({"b.jpg", "c.jpg"});
    const QString missing = first->filePath(QStringLiteral("gone"));
    dialogs.folders = {first->path(), missing, QString(), QString()};
    const auto browse = [&] {
        QTest::mouseClick(find_by_text<QAbstractButton>(root, QStringLiteral("参照")),
                          Qt::LeftButton);
    };
    browse();  // first: chosen and read
    browse();  // missing: chosen but cannot be listed
    browse();  // cancelled
    QLineEdit* folder = field_of(app->folder_path);
    folder->selectAll();
    QTest::keyClicks(folder, second->path());
    QTest::keyClick(folder, Qt::Key_Return);
    browse();  // cancelled
    EXPECT_EQ(dialogs.folder_starts,
              (std::vector<QString>{
                  QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                  QDir::toNativeSeparators(first->path()), QDir::toNativeSeparators(first->path()),
                  QDir::toNativeSeparators(second->path())}));
    EXPECT_EQ(names(), (std::vector<std::string>{"b.jpg", "c.jpg"}));
}

TEST_F(Panels, ListViewMovesRowsByDraggingOneAtATime) {
    EXPECT_EQ(app->lb_files->dragDropMode(), QAbstractItemView::InternalMove);
    EXPECT_EQ(app->lb_files->defaultDropAction(), Qt::MoveAction);
    EXPECT_EQ(app->lb_files->selectionMode(), QAbstractItemView::SingleSelection);
    load({"a.jpg", "b.jpg"});
    EXPECT_TRUE(rows().flags(rows().index(0, 0)) & Qt::ItemIsDragEnabled);
    EXPECT_FALSE(rows().flags(rows().index(0, 0)) & Qt::ItemIsDropEnabled);  // between rows only
    EXPECT_TRUE(rows().flags(QModelIndex()) & Qt::ItemIsDropEnabled);
    EXPECT_TRUE(rows().supportedDropActions() & Qt::MoveAction);
}

TEST_F(Panels, DraggedRowTakesItsNewPlaceInTheListTheRowsAndThePreview) {
    resize_canvas(450, 700);
    const std::vector<std::string> start = {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"};
    // from: the dragged row; before: the row it is dropped above (5: below the last), as the
    // view asks the model; to: where it then stands, none when nothing moves.
    const struct {
        const char* name;
        int from, before;
        std::optional<int> to;
        std::vector<std::string> names;
    } cases[] = {
        {"first to last", 0, 5, 4, {"b.jpg", "c.jpg", "d.jpg", "e.jpg", "a.jpg"}},
        {"last to first", 4, 0, 0, {"e.jpg", "a.jpg", "b.jpg", "c.jpg", "d.jpg"}},
        {"down by one", 1, 3, 2, {"a.jpg", "c.jpg", "b.jpg", "d.jpg", "e.jpg"}},
        {"up by one", 2, 1, 1, {"a.jpg", "c.jpg", "b.jpg", "d.jpg", "e.jpg"}},
        {"middle to first", 2, 0, 0, {"c.jpg", "a.jpg", "b.jpg", "d.jpg", "e.jpg"}},
        {"onto itself", 2, 2, std::nullopt, start},
        {"just below itself", 2, 3, std::nullopt, start},
        {"past the end", 1, 6, std::nullopt, start},
    };
    // Outlives every sentinel: one that no redraw removed goes with the next case's load.
    bool redrawn = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(start);
        select(c.from);
        redrawn = false;
        app->preview_canvas->scene()->addItem(new Sentinel(redrawn));
        EXPECT_EQ(rows().moveRow(QModelIndex(), c.from, QModelIndex(), c.before), c.to.has_value());
        EXPECT_EQ(names(), c.names);
        EXPECT_EQ(selected(), c.to.value_or(c.from));
        EXPECT_EQ(redrawn, c.to.has_value());
        ASSERT_EQ(row_count(), 5);
        const QStringList labels = slot_labels();
        ASSERT_EQ(labels.size(), 7);
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            const QString name = QString::fromStdString(c.names[static_cast<std::size_t>(i)]);
            EXPECT_TRUE(row(i).startsWith(name + u' '));
            EXPECT_TRUE(row(i).endsWith(QStringLiteral(" ➡ 1P: 1行 - %1番").arg(i + 1)));
            EXPECT_EQ(labels[i], QStringLiteral("#%1\n%2").arg(i + 1).arg(name));
        }
    }
    // More than one row at once, or no row, is no move.
    load(start);
    EXPECT_FALSE(rows().moveRows(QModelIndex(), 0, 2, QModelIndex(), 4));
    EXPECT_FALSE(rows().moveRows(QModelIndex(), 0, 0, QModelIndex(), 4));
    EXPECT_EQ(names(), start);
}

}  // namespace
}  // namespace tavrelle
