// The real message boxes: kind, title, buttons, and the text shown as given, never as markup.

#include "gui/qt_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace tavrelle {
namespace {

// Looks at the message box that the next modal call opens, then presses its button.
void answer_next_box(std::function<void(QMessageBox&)> look, QMessageBox::StandardButton press) {
    QTimer::singleShot(0, [look = std::move(look), press] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        look(*box);
        box->button(press)->click();
    });
}

TEST(QtDialogs, MessageBoxesShowKindTitleAndPlainText) {
    QWidget parent;
    QtDialogs dialogs(&parent);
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
        bool looked = false;
        answer_next_box(
            [&](QMessageBox& box) {
                looked = true;
                EXPECT_EQ(box.icon(), c.icon);
                EXPECT_EQ(box.text(), markup);
                EXPECT_EQ(box.textFormat(), Qt::PlainText);
            },
            c.press);
        c.call();
        EXPECT_TRUE(looked);
    }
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

}  // namespace
}  // namespace tavrelle
