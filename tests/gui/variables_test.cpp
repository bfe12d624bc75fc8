// The observable variables: how a number field's text reads as a number, and how writes notify
// and show in the bound widgets.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QWidget>
#include <cmath>

#include "gui/number_variable.h"
#include "gui/preview_label.h"

namespace tavrelle {
namespace {

// Exercises number parsing, change notification and line wrapping directly, without the main
// window. Number text goes through parse_number alone, then through a NumberVariable, which holds
// text and converts it when read. TextVariable is driven from both ends, by set and by simulated
// clicks and keys, and the tests compare what observers saw with the stored text and the widgets.
// The wrapping cases take their main width from TextMeasure itself.
TEST(NumberVariable, ReadsDecimalNotationAndFullWidthForms) {
    const struct {
        const char16_t* text;
        double value;
    } numbers[] = {{u"15", 15},
                   {u" 15.5 ", 15.5},
                   {u"-3", -3},
                   {u"+2", 2},
                   {u".5", 0.5},
                   {u"5.", 5},
                   {u"1e3", 1000},
                   {u"2.5E-1", 0.25},
                   {u"\t7\n", 7},
                   {u"１５．５", 15.5},
                   {u"－１", -1},
                   {u"＋３", 3},
                   {u"\u3000４\u3000", 4},
                   {u"0", 0}};
    for (const auto& c : numbers) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        // Exact comparison works because every expected value, such as 15.5 or 0.25, has an exact
        // binary form.
        EXPECT_EQ(parse_number(text), c.value);
    }
    // The whole text must be a number: "1e", "1 2" and "１５ｍｍ" fail although each starts with one.
    // "1e999" has valid syntax but exceeds a double's range, so it throws instead of giving
    // infinity.
    const char16_t* not_numbers[] = {u"",      u" ",     u"abc",      u"inf", u"nan", u"Infinity",
                                     u"0x10",  u"1,5",   u"1e",       u"e5",  u"--1", u"1 2",
                                     u"1e999", u"1_000", u"１５ｍｍ", u"."};
    for (const char16_t* text : not_numbers) {
        SCOPED_TRACE(QString::fromUtf16(text).toStdString());
        EXPECT_THROW(parse_number(QString::fromUtf16(text)), NotANumber);
    }
    NumberVariable variable(QStringLiteral("15.0"));
    EXPECT_EQ(variable.get_number(), 15.0);
    // Storing empty text succeeds; the error comes only when the number is read.
    variable.set(QString());
    EXPECT_THROW(variable.get_number(), NotANumber);
}

TEST(TextVariable, WritesNotifyAfterStoringAndShowInEveryBoundWidget) {
    QWidget parent;
    TextVariable variable(QStringLiteral("auto"));
    std::vector<QString> seen;
    // Reading the variable inside the observer proves the order: a notification sent before
    // storing would record the old value.
    variable.add_observer([&] { seen.push_back(variable.get()); });

    auto* field = new QLineEdit(&parent);
    variable.bind(field);
    auto* automatic = new QRadioButton(QStringLiteral("auto"), &parent);
    auto* uniform = new QRadioButton(QStringLiteral("uniform"), &parent);
    uniform->move(0, 60);
    variable.bind(automatic, QStringLiteral("auto"));
    variable.bind(uniform, QStringLiteral("uniform"));
    parent.show();
    EXPECT_TRUE(seen.empty());  // binding shows the value without a write
    EXPECT_EQ(field->text(), QStringLiteral("auto"));
    EXPECT_TRUE(automatic->isChecked());

    variable.set(QStringLiteral("uniform"));
    variable.set(QStringLiteral("uniform"));  // an equal value notifies too
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("uniform"), QStringLiteral("uniform")}));
    EXPECT_EQ(field->text(), QStringLiteral("uniform"));
    EXPECT_TRUE(uniform->isChecked());
    EXPECT_FALSE(automatic->isChecked());

    variable.set(QStringLiteral("other"));  // no button's value: none is checked
    EXPECT_FALSE(uniform->isChecked());
    EXPECT_FALSE(automatic->isChecked());

    seen.clear();
    // No button is checked here, so the first click changes the state and the second does not. Two
    // entries therefore show that the write follows the click, not the change of state.
    QTest::mouseClick(automatic, Qt::LeftButton);
    QTest::mouseClick(automatic, Qt::LeftButton);  // clicking the checked one writes again
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("auto"), QStringLiteral("auto")}));
    EXPECT_TRUE(automatic->isChecked());

    seen.clear();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("x"));
    // The clicks left "auto" in the field with the cursor at its end, so one key gives "autox" and
    // exactly one notification.
    EXPECT_EQ(seen, std::vector<QString>{QStringLiteral("autox")});
}

TEST(TextVariable, ObserverErrorsReachTheWriterButNotTheEventLoop) {
    QWidget parent;
    TextVariable variable;
    variable.add_observer([] { throw NotANumber("bad"); });
    // The throw does not undo the write: "a" stays stored, which is why typing "b" later gives
    // "ab".
    EXPECT_THROW(variable.set(QStringLiteral("a")), NotANumber);
    auto* field = new QLineEdit(&parent);
    variable.bind(field);
    QTest::keyClicks(field, QStringLiteral("b"));  // the field's edit drops the error
    EXPECT_EQ(variable.get(), QStringLiteral("ab"));
}

TEST(TextMeasure, WrapsAtSpacesOrInsideTooWideWords) {
    TextMeasure measure(QFont(QStringLiteral("Arial"), 8));
    const double four = measure.width(u"bbbb") + 0.5;  // four b fit, five do not
    const struct {
        const char16_t* text;
        // A width of zero or less turns wrapping off, while a tiny positive one such as 0.5 splits
        // after every character. "𠮷" takes two UTF-16 units and must stay whole.
        double width;
        std::vector<const char16_t*> lines;
    } cases[] = {
        {u"bbbb bbbb", four, {u"bbbb", u"bbbb"}},
        {u"bb bbbbbbbb", four, {u"bb", u"bbbb", u"bbbb"}},
        {u"bbbbbbbb", four, {u"bbbb", u"bbbb"}},
        {u"#1\nbbbbbbbb", four, {u"#1", u"bbbb", u"bbbb"}},
        {u"aaaa bbbb", 0, {u"aaaa bbbb"}},
        {u"aaaa bbbb", -3, {u"aaaa bbbb"}},
        {u"ab", 0.5, {u"a", u"b"}},  // at least one character a line
        {u"𠮷𠮷", 0.5, {u"𠮷", u"𠮷"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString() + " @ " + std::to_string(c.width));
        QStringList expected;
        for (const char16_t* line : c.lines) expected << QString::fromUtf16(line);
        EXPECT_EQ(measure.wrap(QString::fromUtf16(c.text), c.width), expected);
    }
}

}  // namespace
}  // namespace tavrelle
