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
// file placed next and "キャンセル", shown once the run has lasted delay_ms. Between images it
// lets the event loop run on the calling (window) thread, at most once a frame: before the box is
// shown without the user's input (the window takes none during a short run, as before), after
// that with it, so that the box repaints and its cancel (button, Esc or the box's close) arrives.
class PlacementProgressDialog : public PlacementProgressView {
  public:
    static constexpr int SHOW_DELAY_MS = 500;

    explicit PlacementProgressDialog(QWidget* parent, int delay_ms = SHOW_DELAY_MS);
    ~PlacementProgressDialog() override;
    PlacementProgressDialog(const PlacementProgressDialog&) = delete;
    PlacementProgressDialog& operator=(const PlacementProgressDialog&) = delete;

    bool update(std::size_t placed, std::size_t total, const QString& next_file) override;

    // The box, null until it is shown; for tests.
    QDialog* box() const { return box_; }

  private:
    void show_box(std::size_t total);

    QPointer<QWidget> parent_;
    int delay_ms_;
    QElapsedTimer started_, since_events_;
    bool cancelled_ = false;
    QPointer<QDialog> box_;
    QLabel* count_label_ = nullptr;
    QLabel* file_label_ = nullptr;
    QProgressBar* bar_ = nullptr;
};

}  // namespace tavrelle
