#pragma once

#include <QPointer>

#include "gui/dialogs.h"

class QDialog;
class QLabel;
class QWidget;

namespace tavrelle {

// The box "InDesignに接続しています…" with "キャンセル", application-modal, made when shown. While the
// host refuses calls it says so instead (busy_notice.h), and while the connection waits behind
// one given up on before, "前回の接続の応答を待っています…".
class ConnectingBox : public HostWaitView {
  public:
    explicit ConnectingBox(QWidget* parent) : parent_(parent) {}
    ~ConnectingBox() override;
    ConnectingBox(const ConnectingBox&) = delete;
    ConnectingBox& operator=(const ConnectingBox&) = delete;

    void show() override;
    void set_busy(bool busy) override;
    void set_waiting_behind(bool behind) override;
    bool cancelled() const override { return cancelled_; }

    // The box, null until it is shown; for tests.
    QDialog* box() const { return box_; }

  private:
    QPointer<QWidget> parent_;
    QPointer<QDialog> box_;
    QLabel* text_ = nullptr;
    void show_text();

    bool busy_ = false;
    bool behind_ = false;
    bool cancelled_ = false;
};

}  // namespace tavrelle
