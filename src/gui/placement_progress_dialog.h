#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <cstddef>

#include "gui/dialogs.h"

class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace tavrelle {

// The progress of a placement run: an application-modal box "配置中… {placed} / {total}" with the
// file being placed and "キャンセル", shown once the run has lasted delay_ms (or when the session
// says so). While the host refuses calls a line below says so (busy_notice.h). A cancel leaves
// the box up until the run has ended; once the run puts back the host's settings it says
// "InDesignの設定を元に戻しています…".
class PlacementProgressDialog : public PlacementProgressView {
  public:
    static constexpr int SHOW_DELAY_MS = 500;

    // total: the number of images, until update tells it.
    explicit PlacementProgressDialog(QWidget* parent, int delay_ms = SHOW_DELAY_MS,
                                     std::size_t total = 0);
    ~PlacementProgressDialog() override;
    PlacementProgressDialog(const PlacementProgressDialog&) = delete;
    PlacementProgressDialog& operator=(const PlacementProgressDialog&) = delete;

    void starting(const QString& first_file) override;
    bool update(std::size_t placed, std::size_t total, const QString& next_file) override;
    void show() override;
    void set_busy(bool busy) override;
    void set_putting_back() override;
    bool cancelled() const override { return cancelled_; }

    // The box, null until it is shown; for tests.
    QDialog* box() const { return box_; }

  private:
    void show_box();
    void show_state();

    QPointer<QWidget> parent_;
    int delay_ms_;
    QElapsedTimer started_;
    bool cancelled_ = false;
    bool busy_ = false;
    bool putting_back_ = false;
    std::size_t placed_ = 0, total_ = 0;
    QString next_file_;
    QPointer<QDialog> box_;
    QLabel* count_label_ = nullptr;
    QLabel* file_label_ = nullptr;
    QLabel* busy_label_ = nullptr;  // made when the host first refuses
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace tavrelle
