#pragma once

#include <QPointer>

#include "gui/dialogs.h"

class QDialog;
class QLabel;
class QWidget;

namespace tavrelle {

// The box "InDesignに接続しています…" with "キャンセル", application-modal, made when shown. While the
// host refuses calls it says so instead (busy_notice.h).
class ConnectingBox : public HostWaitView {
  public:
    explicit ConnectingBox(QWidget* parent) : parent_(parent) {}
    ~ConnectingBox() override;
    ConnectingBox(const ConnectingBox&) = delete;
    ConnectingBox& operator=(const ConnectingBox&) = delete;

    void show() override;
    void set_busy(bool busy) override;
    bool cancelled() const override { return cancelled_; }

    // The box, null until it is shown; for tests.
    QDialog* box() const { return box_; }

  private:
    QPointer<QWidget> parent_;
    QPointer<QDialog> box_;
    QLabel* text_ = nullptr;
    bool busy_ = false;
    bool cancelled_ = false;
};

}  // namespace tavrelle
