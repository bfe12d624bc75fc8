#pragma once

#include <QPointer>
#include <QString>
#include <cstddef>

#include "gui/dialogs.h"

class QDialog;
class QLabel;
class QProgressBar;
class QWidget;

namespace tavrelle {

// The progress of long reading: an application-modal box titled with what is read, "{done} 件"
// (or "{done} / {total}") and "キャンセル", shown as it is made (run_long_work makes it once the
// reading has lasted a moment). The button, Esc and the box's close cancel.
class WorkProgressDialog : public WorkProgressView {
  public:
    WorkProgressDialog(QWidget* parent, const QString& title);
    ~WorkProgressDialog() override;
    WorkProgressDialog(const WorkProgressDialog&) = delete;
    WorkProgressDialog& operator=(const WorkProgressDialog&) = delete;

    bool update(std::size_t done, std::size_t total) override;

    QDialog* box() const { return box_; }  // for tests

  private:
    QPointer<QDialog> box_;
    QLabel* count_label_ = nullptr;
    QProgressBar* bar_ = nullptr;
    bool cancelled_ = false;
};

}  // namespace tavrelle
