#include "gui/placement_progress_dialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace tavrelle {
namespace {

// One frame: often enough for a smooth box and a prompt cancel, seldom enough that repainting
// the windows does not slow a run of many quick images.
constexpr int EVENT_INTERVAL_MS = 16;
constexpr int BOX_WIDTH = 420;

int bar_value(std::size_t count) {
    return static_cast<int>(std::min<std::size_t>(count, std::numeric_limits<int>::max()));
}

}  // namespace

PlacementProgressDialog::PlacementProgressDialog(QWidget* parent, int delay_ms)
    : parent_(parent), delay_ms_(delay_ms) {
    started_.start();
    since_events_.start();
}

PlacementProgressDialog::~PlacementProgressDialog() {
    delete box_.data();
}

void PlacementProgressDialog::show_box(std::size_t total) {
    box_ = new QDialog(parent_);
    box_->setWindowTitle(QStringLiteral("配置"));
    box_->setWindowModality(Qt::ApplicationModal);
    box_->setMinimumWidth(BOX_WIDTH);
    count_label_ = new QLabel;
    file_label_ = new QLabel;
    // A file name is shown as it is, never as markup.
    count_label_->setTextFormat(Qt::PlainText);
    file_label_->setTextFormat(Qt::PlainText);
    bar_ = new QProgressBar;
    bar_->setRange(0, bar_value(total));
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(box_);
    layout->addWidget(count_label_);
    layout->addWidget(file_label_);
    layout->addWidget(bar_);
    layout->addLayout(buttons);
    // The button, Esc and the box's close all reject it: that is the cancel.
    QObject::connect(cancel, &QPushButton::clicked, box_.data(), &QDialog::reject);
    QObject::connect(box_.data(), &QDialog::rejected, box_.data(), [this] { cancelled_ = true; });
    box_->show();
}

bool PlacementProgressDialog::update(std::size_t placed, std::size_t total,
                                     const QString& next_file) {
    const bool show_now = !box_ && started_.elapsed() >= delay_ms_;
    if (show_now) show_box(total);
    if (!show_now && since_events_.elapsed() < EVENT_INTERVAL_MS) return !cancelled_;
    if (box_) {
        count_label_->setText(QStringLiteral("配置中… %1 / %2").arg(placed).arg(total));
        file_label_->setText(next_file);
        bar_->setValue(bar_value(placed));
        QCoreApplication::processEvents();
    } else {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    since_events_.restart();
    return !cancelled_;
}

}  // namespace tavrelle
