// What the panels add to the window: the mark on a number field without a number, the folder
// field that reads a typed path, and where the folder chooser opens.

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QImage>
#include <QInputMethodEvent>
#include <QStandardPaths>
#include <algorithm>

#include "gui/preview_label.h"
#include "window_fixture.h"

namespace tavrelle {
namespace {

using testing::find_by_text;
using testing::make_folder;
using testing::Sentinel;

const QString NOT_A_NUMBER_TIP = QStringLiteral("数値を入力してください");

class Panels : public testing::WindowTest {
  protected:
    // The field that shows variable: found by giving it a marker text for a moment.
    QLineEdit* field_of(TextVariable& variable) {
        const QString value = variable.get();
        variable.set(QStringLiteral("marker-text"));
        QLineEdit* field = find_by_text<QLineEdit>(root, QStringLiteral("marker-text"));
        variable.set(value);
        return field;
    }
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

    // Text fields that are no number fields are never marked.
    for (TextVariable* variable :
         {&app->row_config_str, &app->manual_ratio_str, &app->folder_path}) {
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

TEST_F(Panels, ReturnInTheFolderFieldReadsTheTypedFolderAsTheChooserWould) {
    const auto dir = make_folder({"b.png", "A.JPG", "c.txt", "h.tif/"});
    QLineEdit* folder = field_of(app->folder_path);
    QTest::keyClicks(folder, dir->path());
    EXPECT_TRUE(app->image_files.empty());  // typing alone reads nothing
    bool redrawn = false;
    app->preview_canvas->scene()->addItem(new Sentinel(redrawn));
    QTest::keyClick(folder, Qt::Key_Return);
    EXPECT_EQ(names(), (std::vector<std::string>{"A.JPG", "b.png", "h.tif"}));
    ASSERT_EQ(row_count(), 3);
    EXPECT_TRUE(row(0).startsWith(QStringLiteral("A.JPG ")));
    EXPECT_TRUE(redrawn);
    EXPECT_EQ(app->folder_path.get(), dir->path());

    // A folder that cannot be listed: the field keeps the path, the list stays, as with the
    // chooser.
    const QString missing = dir->filePath(QStringLiteral("gone"));
    folder->selectAll();
    QTest::keyClicks(folder, missing);
    QTest::keyClick(folder, Qt::Key_Return);
    EXPECT_EQ(folder->text(), missing);
    EXPECT_EQ(names(), (std::vector<std::string>{"A.JPG", "b.png", "h.tif"}));
    EXPECT_EQ(row_count(), 3);

    // An empty field lists nothing either.
    folder->clear();
    QTest::keyClick(folder, Qt::Key_Return);
    EXPECT_EQ(app->image_files.size(), 3u);
    EXPECT_TRUE(dialogs.shown.empty());  // no chooser, no message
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
    EXPECT_EQ(
        dialogs.folder_starts,
        (std::vector<QString>{QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                              first->path(), first->path(), second->path()}));
    EXPECT_EQ(names(), (std::vector<std::string>{"b.jpg", "c.jpg"}));
}

}  // namespace
}  // namespace tavrelle
