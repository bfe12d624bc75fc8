// The window's host check: the button runs it against a fresh host from the provider and shows
// the report through the dialogs seam.

#include <QPushButton>
#include <QTest>

#include "automation/host_check.h"
#include "window_fixture.h"

namespace tavrelle::testing {
namespace {

const QString TITLE = QStringLiteral("InDesignとの接続を確認");

class HostCheckWindowTest : public WindowTest {
  protected:
    void click_check() {
        QPushButton* button = find_by_text<QPushButton>(root, TITLE);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }
};

TEST_F(HostCheckWindowTest, ButtonShowsTheReportOfAFreshHost) {
    const struct {
        const char* name;
        bool has_host;
        host::ScriptArguments arguments;
        QString kind;
    } cases[] = {
        {"a host that does what the tool relies on", true, host::ScriptArguments::arrive,
         QStringLiteral("info")},
        {"objects dropped from DoScript's arguments", true, host::ScriptArguments::dropped,
         QStringLiteral("warning")},
        {"no host", false, host::ScriptArguments::arrive, QStringLiteral("warning")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host::FakeHostSetup setup;
        setup.script_arguments = c.arguments;
        host = c.has_host ? std::make_shared<host::FakeHost>(setup) : nullptr;
        // What the check reports against the same world, for the text to compare with.
        host::FakeHost same(setup);
        const HostCheckReport expected = check_host(c.has_host ? &same : nullptr);
        dialogs.shown.clear();
        const int calls_before = provider_calls;

        click_check();

        EXPECT_EQ(provider_calls, calls_before + 1);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0], c.kind + u'|' + TITLE + u'|' +
                                        QString::fromStdString(report_text(expected)).trimmed());
        if (host) {
            EXPECT_EQ(host->trace(), same.trace());
        }
    }
}

}  // namespace
}  // namespace tavrelle::testing
