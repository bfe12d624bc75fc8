/*
 * Keeps one text in step with its line edits, radio buttons and check boxes. User edits and clicks
 * go through set(), which stores the value, refreshes the widgets and then runs the observers. The
 * refresh cannot loop back, because textEdited and clicked fire only for user actions.
 */
#include "gui/text_variable.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QObject>

#include "gui/entry_guard.h"

namespace tavrelle {

TextVariable::TextVariable(QString initial) : value_(std::move(initial)) {}

// The connected lambdas capture this, so widgets that outlive the variable must not keep them.
TextVariable::~TextVariable() {
    for (const auto& connection : connections_) QObject::disconnect(connection);
}

void TextVariable::set(const QString& text) {
    value_ = text;
    show_in_widgets();
    for (const auto& observer : observers_) observer();
}

void TextVariable::add_observer(std::function<void()> observer) {
    observers_.push_back(std::move(observer));
}

void TextVariable::bind(QLineEdit* field) {
    field->setText(value_);
    fields_.emplace_back(field);
    connections_.push_back(
        QObject::connect(field, &QLineEdit::textEdited, field,
                         [this](const QString& text) { call_guarded([&] { set(text); }); }));
}

void TextVariable::bind(QAbstractButton* radio, const QString& value) {
    radio->setCheckable(true);
    // Qt's own exclusivity would refuse to uncheck the last checked button when the text matches
    // none. Clicking a checked button now unchecks it, and set() checks it again.
    radio->setAutoExclusive(false);
    radio->setChecked(value_ == value);
    radios_.push_back({radio, value});
    connections_.push_back(QObject::connect(radio, &QAbstractButton::clicked, radio,
                                            [this, value] { call_guarded([&] { set(value); }); }));
}

void TextVariable::bind_check_box(QAbstractButton* box, const QString& on, const QString& off) {
    box->setCheckable(true);
    box->setChecked(value_ == on);
    check_boxes_.push_back({box, on});
    connections_.push_back(QObject::connect(
        box, &QAbstractButton::clicked, box,
        [this, on, off](bool checked) { call_guarded([&] { set(checked ? on : off); }); }));
}

void TextVariable::show_in_widgets() {
    for (const auto& field : fields_) {
        // Rewriting equal text would move the cursor to the end while the user types. The QPointer
        // is null once the field is destroyed.
        if (field && field->text() != value_) field->setText(value_);
    }
    for (const auto& radio : radios_) {
        if (radio.button) radio.button->setChecked(radio.value == value_);
    }
    for (const auto& box : check_boxes_) {
        if (box.button) box.button->setChecked(box.value == value_);
    }
}

}  // namespace tavrelle
