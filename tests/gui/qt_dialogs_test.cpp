// The real message boxes: kind, title, buttons, and the text shown as given, never as markup.

#include "gui/qt_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "gui/connecting_box.h"
#include "gui/placement_progress_dialog.h"

namespace tavrelle {
namespace {

// Looks at the message box that the next modal call opens, then presses its button.
void answer_next_box(std::function<void(QMessageBox&)> look, QMessageBox::StandardButton press) {
    // A zero timer fires only once an event loop runs, so it has to be queued before the modal
    // call: that call blocks in its own loop, and the lambda then finds the box already open.
    QTimer::singleShot(0, [look = std::move(look), press] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The ASSERT macros return from the function they stand in, which must be void: a failure
        // here leaves the lambda, not the test.
        ASSERT_NE(box, nullptr);
        look(*box);
        // `press` has to be one of the box's own buttons, as QMessageBox::button() gives null for
        // a standard button that the box lacks.
        box->button(press)->click();
    });
}

// Looks at the message box that the next modal call opens and ends it with act.
void act_on_next_box(std::function<void(QMessageBox&)> look_and_act) {
    // `look_and_act` has to close the box itself, or the modal call that is waiting on it does not
    // return.
    QTimer::singleShot(0, [look_and_act = std::move(look_and_act)] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        look_and_act(*box);
    });
}

TEST(QtDialogs, MessageBoxesShowKindTitleAndPlainText) {
    QWidget parent;
    QtDialogs dialogs(&parent);
    // A tag, an ampersand and a line break in one string: read as markup, it would show in bold
    // and without the tags.
    const QString markup = QStringLiteral("処理中にエラーが発生しました:\n<b>Item</b> & more");
    const struct {
        const char* what;
        QMessageBox::Icon icon;
        std::function<void()> call;
        QMessageBox::StandardButton press;
    } cases[] = {
        {"info", QMessageBox::Information, [&] { dialogs.info(QStringLiteral("完了"), markup); },
         QMessageBox::Ok},
        {"warning", QMessageBox::Warning, [&] { dialogs.warning(QStringLiteral("警告"), markup); },
         QMessageBox::Ok},
        {"error", QMessageBox::Critical, [&] { dialogs.error(QStringLiteral("エラー"), markup); },
         QMessageBox::Ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Tells a box that was looked at from a call that opened none; without it, the
        // expectations inside the lambda could be skipped unnoticed.
        bool looked = false;
        answer_next_box(
            [&](QMessageBox& box) {
                looked = true;
                EXPECT_EQ(box.icon(), c.icon);
                EXPECT_EQ(box.text(), markup);
                // Checked besides the text, because text() gives back the same string whether the
                // box draws it as markup or not.
                EXPECT_EQ(box.textFormat(), Qt::PlainText);
            },
            c.press);
        c.call();
        EXPECT_TRUE(looked);
    }
    // Both answers are tried, so a fixed return value cannot pass: Yes must give true and No
    // false.
    for (const auto press : {QMessageBox::Yes, QMessageBox::No}) {
        answer_next_box(
            [](QMessageBox& box) {
                EXPECT_EQ(box.icon(), QMessageBox::Question);
                EXPECT_EQ(box.windowTitle(), QStringLiteral("確認"));
                EXPECT_EQ(box.standardButtons(), QMessageBox::Yes | QMessageBox::No);
            },
            press);
        EXPECT_EQ(dialogs.ask_yes_no(QStringLiteral("確認"), markup), press == QMessageBox::Yes);
    }
}

TEST(QtDialogs, ThreeButtonQuestionTakesAccessKeysAndEscAndCloseForCancel) {
    QWidget parent;
    QtDialogs dialogs(&parent);
    const QString text = QStringLiteral("「いいえ」を押すと <i>page</i>");
    // Builds an action for the table. The button is captured by value because the action runs long
    // after this call has returned.
    const auto press = [](QMessageBox::StandardButton button) {
        return [button](QMessageBox& box) { box.button(button)->click(); };
    };
    // The key rows send the bare letter, with no Alt. Esc and the window's close press no button
    // of their own, yet have to give the same answer as キャンセル.
    const struct {
        const char* what;
        std::function<void(QMessageBox&)> act;
        Answer answer;
    } cases[] = {
        {"はい", press(QMessageBox::Yes), Answer::yes},
        {"いいえ", press(QMessageBox::No), Answer::no},
        {"キャンセル", press(QMessageBox::Cancel), Answer::cancel},
        {"Y, the access key", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Y); },
         Answer::yes},
        {"N, the access key", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_N); },
         Answer::no},
        {"Esc", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, Answer::cancel},
        {"the window's close", [](QMessageBox& box) { box.close(); }, Answer::cancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool looked = false;
        act_on_next_box([&](QMessageBox& box) {
            looked = true;
            EXPECT_EQ(box.icon(), QMessageBox::Question);
            EXPECT_EQ(box.windowTitle(), QStringLiteral("開始ページの確認"));
            EXPECT_EQ(box.text(), text);
            EXPECT_EQ(box.textFormat(), Qt::PlainText);
            EXPECT_EQ(box.standardButtons(),
                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            // The ampersand marks the access key that the Y and N rows use; text() returns the
            // label with it still in place.
            EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("はい(&Y)"));
            EXPECT_EQ(box.button(QMessageBox::No)->text(), QStringLiteral("いいえ(&N)"));
            EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("キャンセル"));
            // Last, because it ends the box: the checks above need it still open.
            c.act(box);
        });
        EXPECT_EQ(dialogs.ask_yes_no_cancel(QStringLiteral("開始ページの確認"), text), c.answer);
        EXPECT_TRUE(looked);
    }
}

TEST(PlacementProgressDialog, ShowsOnceDueWithCountAndFileAndCancelsLikeTheBox) {
    QWidget parent;
    {
        // The second argument holds the box back: with 60'000 the first update leaves box() null,
        // while with 0, below, the same call shows it. The answer is true, go on, in both cases.
        PlacementProgressDialog not_yet(&parent, 60'000);
        EXPECT_TRUE(not_yet.update(1, 10, QStringLiteral("b.jpg")));
        EXPECT_EQ(not_yet.box(), nullptr);
    }
    const struct {
        const char* what;
        std::function<void(QDialog&)> act;
    } cases[] = {
        {"キャンセル",
         [](QDialog& box) {
             // Found by its text. If no button carried it, nothing would be clicked and the update
             // after the action would still return true, which fails the test.
             for (QPushButton* button : box.findChildren<QPushButton*>()) {
                 if (button->text() == QStringLiteral("キャンセル")) button->click();
             }
         }},
        {"Esc", [](QDialog& box) { QTest::keyClick(&box, Qt::Key_Escape); }},
        {"the window's close", [](QDialog& box) { box.close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A QPointer turns null when its dialog is deleted, so it can be checked after `progress`
        // has left the inner scope; a plain pointer would dangle there.
        QPointer<QDialog> shown;
        {
            PlacementProgressDialog progress(&parent, 0);
            const QString markup = QStringLiteral("<b>d</b>.jpg");
            EXPECT_TRUE(progress.update(3, 10, markup));
            shown = progress.box();
            ASSERT_NE(shown, nullptr);
            EXPECT_TRUE(shown->isVisible());
            EXPECT_EQ(shown->windowModality(), Qt::ApplicationModal);
            QStringList labels;
            for (const QLabel* label : shown->findChildren<QLabel*>()) {
                labels << label->text();
                EXPECT_EQ(label->textFormat(), Qt::PlainText);
            }
            // findChildren() returns hidden labels too, so this also shows that there is no third
            // label, such as the busy notice, while the host has not been reported busy.
            EXPECT_EQ(labels, (QStringList{QStringLiteral("配置中… 3 / 10"), markup}));
            const auto* bar = shown->findChild<QProgressBar*>();
            ASSERT_NE(bar, nullptr);
            EXPECT_EQ(bar->value(), 3);
            EXPECT_EQ(bar->maximum(), 10);
            c.act(*shown);
            // The cancel sticks: the update after it returns false, and so does the next one,
            // though nothing was pressed in between.
            EXPECT_FALSE(progress.update(4, 10, QStringLiteral("e.jpg")));
            EXPECT_FALSE(progress.update(5, 10, QStringLiteral("f.jpg")));
        }
        EXPECT_EQ(shown, nullptr);  // the box goes with the run
    }
}

// One sentence a line, so that no wrap falls inside a word.
const QString BUSY = QStringLiteral(
    "InDesignが応答していません。\nInDesignでダイアログが開いている場合は閉じてください。");

// In the order they were made.
QStringList visible_labels(QDialog& box) {
    QStringList labels;
    for (const QLabel* label : box.findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        // isVisibleTo() asks whether the label itself is hidden inside the box, so a notice that
        // exists but is switched off is left out.
        if (label->isVisibleTo(&box)) labels << label->text();
    }
    return labels;
}

TEST(ConnectingBox, SaysItConnectsOrThatTheHostIsBusyAndCancels) {
    QWidget parent;
    ConnectingBox connecting(&parent);
    EXPECT_EQ(connecting.box(), nullptr);
    connecting.set_busy(true);  // before it shows: it shows the notice from the start
    connecting.show();
    QDialog* box = connecting.box();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    // One label in the list: the busy notice takes the place of the connecting text. In the
    // placement box it is added below the file name instead.
    EXPECT_EQ(visible_labels(*box), QStringList{BUSY});
    connecting.set_busy(false);
    EXPECT_EQ(visible_labels(*box), QStringList{QStringLiteral("InDesignに接続しています…")});
    // Switching the notice on and off must not count as a cancel; the Esc that follows does.
    EXPECT_FALSE(connecting.cancelled());
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_TRUE(connecting.cancelled());
}

// The preset dialogs open in the user's documents folder, never the working folder; then, for the
// rest of the session, in the folder of the last preset saved or opened (a cancel changes
// nothing).
TEST(QtDialogs, PresetDialogsOpenInDocumentsThenInTheLastPresetFolder) {
#ifdef _WIN32
    // Under Wine, Qt's file dialog lists every drive, Z: (the Linux root) too, and does not come
    // back; the start folders are the same code on every platform.
    GTEST_SKIP() << "Qt's file dialog is not shown under Wine";
#endif
    // Qt's own dialog, which the test can look at and answer, also where the system has one.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    // The attribute holds for the whole application, and an ASSERT may leave the test early; the
    // destructor puts it back on every way out.
    const struct Restore {
        ~Restore() { QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false); }
    } restore;
    QWidget parent;
    QtDialogs dialogs(&parent);
    const QTemporaryDir presets;
    ASSERT_TRUE(presets.isValid());
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(documents);  // the dialog shows a folder that is there
    // The file is never written, so saving under this name meets no existing file to ask about.
    const QString file = QDir(presets.path()).filePath(QStringLiteral("mine.json"));
    // Notes where the next file dialog opens, then cancels it or chooses `choose`.
    QString opened_in;
    const auto on_next_dialog = [&](const QString& choose) {
        // `choose` is copied into the timer's lambda since the caller's string may be gone by the
        // time it fires; `opened_in` is a reference, so the test can read it afterwards.
        QTimer::singleShot(0, [&opened_in, choose] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            opened_in = QDir::cleanPath(dialog->directory().absolutePath());
            // An empty name stands for a cancel.
            if (choose.isEmpty()) {
                dialog->reject();
            } else {
                dialog->selectFile(choose);
                // accept() is protected in QFileDialog, so it is called by name through the
                // meta-object.
                QMetaObject::invokeMethod(dialog, "accept");
            }
        });
    };
    const auto save = [&] { return dialogs.choose_save_file(QStringLiteral("設定を保存")); };
    const auto open = [&] { return dialogs.choose_open_file(QStringLiteral("設定を読み込み")); };

    on_next_dialog(QString());
    EXPECT_EQ(open(), std::nullopt);
    EXPECT_EQ(opened_in, QDir::cleanPath(documents));
    // The dialog before this one was cancelled, so the save dialog must still start in the
    // documents folder.
    on_next_dialog(QString());
    EXPECT_EQ(save(), std::nullopt);
    EXPECT_EQ(opened_in, QDir::cleanPath(documents));
    EXPECT_NE(opened_in, QDir::cleanPath(QDir::currentPath()));

    // The folder is learned from a save and then used by an open: both dialogs share it.
    on_next_dialog(file);
    EXPECT_EQ(save(), file);
    on_next_dialog(QString());
    EXPECT_EQ(open(), std::nullopt);
    EXPECT_EQ(opened_in, QDir::cleanPath(presets.path()));
}

TEST(PlacementProgressDialog, NamesTheFirstFileAndSaysWhenTheHostIsBusy) {
    QWidget parent;
    // The third argument is the total, which lets the box read 0 / 9 before the first update has
    // brought one.
    PlacementProgressDialog progress(&parent, 60'000, 9);
    progress.starting(QStringLiteral("1.jpg"));
    // Brings the box up at once, although the delay of 60'000 has not passed.
    progress.show();
    ASSERT_NE(progress.box(), nullptr);
    EXPECT_EQ(visible_labels(*progress.box()),
              (QStringList{QStringLiteral("配置中… 0 / 9"), QStringLiteral("1.jpg")}));
    progress.set_busy(true);
    EXPECT_EQ(visible_labels(*progress.box()),
              (QStringList{QStringLiteral("配置中… 0 / 9"), QStringLiteral("1.jpg"), BUSY}));
    // A busy host does not stop the run: the update is still answered with true, and its count and
    // name show once the notice is gone.
    EXPECT_TRUE(progress.update(1, 9, QStringLiteral("2.jpg")));
    progress.set_busy(false);
    EXPECT_EQ(visible_labels(*progress.box()),
              (QStringList{QStringLiteral("配置中… 1 / 9"), QStringLiteral("2.jpg")}));
    EXPECT_FALSE(progress.cancelled());
}

}  // namespace
}  // namespace tavrelle
