#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QAbstractButton;
class QLineEdit;

namespace tavrelle {

// An observable text, bound both ways to the widgets that show it. Not a QObject: it lives in the
// window's state and outlives nothing but the bindings it made, which it cuts when it goes.
class TextVariable {
  public:
    explicit TextVariable(QString initial = {});
    ~TextVariable();
    TextVariable(const TextVariable&) = delete;
    TextVariable& operator=(const TextVariable&) = delete;

    QString get() const { return value_; }

    // Stores the text, shows it in every bound widget, then runs every observer in the order they
    // were added, also when the text is equal to the one held. Observer errors pass to the caller.
    void set(const QString& text);

    void add_observer(std::function<void()> observer);

    // Two-way: the field shows the text at once (without notifying) and every user edit of the
    // field writes its whole text back through set().
    void bind(QLineEdit* field);

    // One radio button of a group: it is checked while the text equals value, and clicking it
    // writes value through set(). The variable, not the button group, decides what is checked.
    void bind(QAbstractButton* radio, const QString& value);

    // A check box: checked while the text equals on; ticking it writes on, clearing it off.
    void bind_check_box(QAbstractButton* box, const QString& on, const QString& off);

  private:
    void show_in_widgets();

    struct RadioBinding {
        QPointer<QAbstractButton> button;
        QString value;
    };

    QString value_;
    std::vector<std::function<void()>> observers_;
    std::vector<QPointer<QLineEdit>> fields_;
    std::vector<RadioBinding> radios_;
    std::vector<RadioBinding> check_boxes_;  // value: the text that checks the box
    std::vector<QMetaObject::Connection> connections_;
};

}  // namespace tavrelle
