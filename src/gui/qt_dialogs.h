#pragma once

#include <QPointer>
#include <QWidget>

#include "gui/dialogs.h"

namespace tavrelle {

// The dialogs of the real program: message boxes, the system's folder and file choosers, modal to
// parent.
class QtDialogs : public Dialogs {
  public:
    explicit QtDialogs(QWidget* parent) : parent_(parent) {}

    void info(const QString& title, const QString& text) override;
    void warning(const QString& title, const QString& text) override;
    void error(const QString& title, const QString& text) override;
    bool ask_yes_no(const QString& title, const QString& text) override;
    void ask_yes_no_later(const QString& title, const QString& text,
                          std::function<void(bool)> answered) override;
    std::optional<QString> choose_folder(const QString& start_folder = QString()) override;
    Answer ask_yes_no_cancel(const QString& title, const QString& text) override;
    std::unique_ptr<PlacementProgressView> placement_progress(std::size_t total) override;
    std::unique_ptr<WorkProgressView> work_progress(const QString& title) override;
    std::optional<QString> choose_save_file(const QString& title) override;
    std::optional<QString> choose_open_file(const QString& title) override;
    std::unique_ptr<HostWaitView> connecting() override;

  private:
    // Where the preset dialogs open: the folder of the last preset chosen, at first the user's
    // documents folder.
    QString preset_folder() const;
    std::optional<QString> chosen_preset(const QString& file);

    QPointer<QWidget> parent_;
    QString preset_folder_;  // of the last preset saved or opened; empty before the first
};

}  // namespace tavrelle
