// "バージョン情報" beside the host check's button, and the guide that F1 and the box open.

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "automation/support_log.h"
#include "gui/about_dialog.h"
#include "window_fixture.h"

namespace tavrelle {
namespace {

// Drives the about box and the F1 guide through the real window, with the opening of files and
// folders replaced by a recorder. The constructor swaps in an open_url that notes each address in
// opened and answers with opens, so a test can check what would have been opened and can play a
// failure by clearing the flag. Messages to the user are read from dialogs.shown.
class About : public testing::WindowTest {
  protected:
    About() {
        app->open_url = [this](const QUrl& url) {
            opened.push_back(url);
            return opens;
        };
    }
    std::vector<QUrl> opened;
    bool opens = true;
};

TEST_F(About, TheBoxNamesVersionLicenceLibrariesAndLogAndOpensThem) {
    QTemporaryDir state;
    const QString logs = state.filePath(QStringLiteral("tavrelle/logs"));
    app->record_sessions(std::make_shared<support_log::Journal>(
        std::make_shared<support_log::Log>(logs.toStdString()), "p", "b"));
    QTest::mouseClick(
        testing::find_by_text<QAbstractButton>(root, QStringLiteral("バージョン情報")),
        Qt::LeftButton);
    // The click has returned and the box is still up, so it must not block in an event loop of its
    // own; otherwise the checks below would not be reached.
    auto* box = root.findChild<QDialog*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("バージョン情報"));
    EXPECT_TRUE(box->isVisible());
    QString text;
    for (const QLabel* label : box->findChildren<QLabel*>()) text += label->text() + u'\n';
    for (const QString& part :
         {QStringLiteral("InDesign Tavrelle 2.1"), QStringLiteral("GPL-3.0-or-later"),
          QStringLiteral("Poppler"), QStringLiteral("GPL-2.0 または GPL-3.0"),
          QStringLiteral("LGPL-3.0"), QDir::toNativeSeparators(logs)}) {
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
    }

    QTest::mouseClick(
        testing::find_by_text<QAbstractButton>(*box, QStringLiteral("ログのフォルダを開く")),
        Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(logs));
    EXPECT_TRUE(QDir(logs).exists());  // shown even before the first record

    QTest::mouseClick(
        testing::find_by_text<QAbstractButton>(*box, QStringLiteral("使い方を開く (F1)")),
        Qt::LeftButton);
    // The record is never cleared within a test, so the guide is the second entry after the log
    // folder.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], QUrl::fromLocalFile(guide_file()));
    EXPECT_TRUE(guide_file().endsWith(QStringLiteral("guide/index.html")));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(About, F1OpensTheGuideOrSaysItCouldNot) {
    // The key reaches the guide's shortcut only while the window is active, so the test waits for
    // that first.
    root.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    QTest::keyClick(&root, Qt::Key_F1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(guide_file()));

    // The recorder reads the flag at each call, so the change holds from the next key press on.
    opens = false;
    QTest::keyClick(&root, Qt::Key_F1);
    EXPECT_EQ(dialogs.shown,
              std::vector<QString>{QStringLiteral(
                  "warning|使い方|使い方ガイド (guide\\index.html) を開けませんでした。")});
}

}  // namespace
}  // namespace tavrelle
