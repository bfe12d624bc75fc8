#pragma once

#include <QString>
#include <optional>

namespace tavrelle {

// Every modal interaction of the window, so that tests can answer and record them.
struct Dialogs {
    virtual ~Dialogs() = default;
    virtual void info(const QString& title, const QString& text) = 0;
    virtual void warning(const QString& title, const QString& text) = 0;
    virtual void error(const QString& title, const QString& text) = 0;
    // True for yes.
    virtual bool ask_yes_no(const QString& title, const QString& text) = 0;
    // The chosen folder as the chooser gives it; empty on cancel. The chooser opens in
    // start_folder, or where the platform likes when it is empty.
    virtual std::optional<QString> choose_folder(const QString& start_folder = QString()) = 0;
};

}  // namespace tavrelle
