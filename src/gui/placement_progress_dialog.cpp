/*
 * Shows how far a placement run has come and takes the user's cancel. The setters store what the
 * run tells them in members and show_state copies those members to the widgets, so state told
 * before the box exists is kept and appears when show_box builds it. The box comes up through
 * show, or through the first update after delay_ms. A cancel goes the other way: the box calls
 * back, cancelled_ is set, and the run learns of it from what update returns or from cancelled.
 */
#include "gui/placement_progress_dialog.h"

#include "gui/busy_notice.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <limits>

namespace tavrelle {
namespace {

constexpr int BOX_WIDTH = 420;

// A box whose cancel (the button, Esc, its close) is told and leaves it up: the run it shows
// goes on until it has put back what it changed.
class StayingBox final : public QDialog {
  public:
    StayingBox(QWidget* parent, std::function<void()> on_cancel)
        : QDialog(parent), on_cancel_(std::move(on_cancel)) {}
    // QDialog sends Esc and the close event through this virtual. The base version is not called
    // because it would hide the box.
    void reject() override { on_cancel_(); }

  private:
    std::function<void()> on_cancel_;
};

// QProgressBar counts in int, so a larger count is held at the int maximum instead of wrapping to
// a negative value.
int bar_value(std::size_t count) {
    return static_cast<int>(std::min<std::size_t>(count, std::numeric_limits<int>::max()));
}

}  // namespace

PlacementProgressDialog::PlacementProgressDialog(QWidget* parent, int delay_ms, std::size_t total)
    : parent_(parent), delay_ms_(delay_ms), total_(total) {
    started_.start();
}

PlacementProgressDialog::~PlacementProgressDialog() {
    // The QPointer is null once the parent has deleted the box, and deleting null does nothing, so
    // the box is not deleted twice.
    delete box_.data();
}

void PlacementProgressDialog::show_box() {
    box_ = new StayingBox(parent_, [this] {
        cancelled_ = true;
        cancel_->setEnabled(false);
    });
    box_->setWindowTitle(QStringLiteral("配置"));
    box_->setWindowModality(Qt::ApplicationModal);
    box_->setMinimumWidth(BOX_WIDTH);
    count_label_ = new QLabel;
    file_label_ = new QLabel;
    // A file name is shown as it is, never as markup.
    count_label_->setTextFormat(Qt::PlainText);
    file_label_->setTextFormat(Qt::PlainText);
    bar_ = new QProgressBar;
    cancel_ = new QPushButton(QStringLiteral("キャンセル"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(box_);
    layout->addWidget(count_label_);
    layout->addWidget(file_label_);
    layout->addWidget(bar_);
    layout->addLayout(buttons);
    // The button, Esc and the box's close all reject it: that is the cancel.
    QObject::connect(cancel_, &QPushButton::clicked, box_.data(), &QDialog::reject);
    if (cancelled_) cancel_->setEnabled(false);
    show_state();
    box_->show();
}

void PlacementProgressDialog::show_state() {
    if (!box_) return;
    count_label_->setText(putting_back_
                              ? QStringLiteral("InDesignの設定を元に戻しています…")
                              : QStringLiteral("配置中… %1 / %2").arg(placed_).arg(total_));
    file_label_->setText(next_file_);
    bar_->setRange(0, bar_value(total_));
    bar_->setValue(bar_value(placed_));
    if (busy_ && busy_label_ == nullptr) {
        busy_label_ = new QLabel(busy_host_notice_shown());
        busy_label_->setTextFormat(Qt::PlainText);
        static_cast<QVBoxLayout*>(box_->layout())->insertWidget(0, busy_label_);
    }
    // A child counts as not visible until the box is on screen, so a busy state told before show()
    // gets here too.
    if (busy_label_ != nullptr && busy_label_->isVisible() != busy_) {
        busy_label_->setVisible(busy_);
        box_->adjustSize();
    }
}

void PlacementProgressDialog::show() {
    if (!box_) show_box();
}

void PlacementProgressDialog::set_busy(bool busy) {
    busy_ = busy;
    show_state();
}

void PlacementProgressDialog::set_putting_back() {
    putting_back_ = true;
    show_state();
}

void PlacementProgressDialog::starting(const QString& first_file) {
    next_file_ = first_file;
    show_state();
}

bool PlacementProgressDialog::update(std::size_t placed, std::size_t total,
                                     const QString& next_file) {
    placed_ = placed;
    total_ = total;
    next_file_ = next_file;
    // The delay is looked at here and not by a timer: with 500 ms and updates at 300 and 700 ms,
    // the box comes up at 700.
    if (!box_ && started_.elapsed() >= delay_ms_) show_box();
    show_state();
    return !cancelled_;
}

}  // namespace tavrelle
