/*
 * Builds a modal progress box and shows it from the constructor, then refreshes its bar and count
 * on each update call. Cancelling only sets a flag, which update hands back as false, so the work
 * stops only when its caller acts on that result.
 */
#include "gui/work_progress_dialog.h"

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

constexpr int BOX_WIDTH = 360;

int bar_value(std::size_t count) {
    // Clamped because the bar counts in int: a count of 3,000,000,000 becomes 2,147,483,647, while
    // the label still shows the true number.
    return static_cast<int>(std::min<std::size_t>(count, std::numeric_limits<int>::max()));
}

}  // namespace

WorkProgressDialog::WorkProgressDialog(QWidget* parent, const QString& title)
    : box_(new QDialog(parent)) {
    box_->setWindowTitle(title);
    box_->setWindowModality(Qt::ApplicationModal);
    box_->setMinimumWidth(BOX_WIDTH);
    count_label_ = new QLabel(title);
    count_label_->setTextFormat(Qt::PlainText);
    bar_ = new QProgressBar;
    bar_->setRange(0, 0);  // busy until a total is known
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(box_);
    layout->addWidget(count_label_);
    layout->addWidget(bar_);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, box_.data(), &QDialog::reject);
    // Reached from the button, Esc and closing alike, since QDialog turns each into a rejection;
    // the flag is never reset.
    QObject::connect(box_.data(), &QDialog::rejected, box_.data(), [this] { cancelled_ = true; });
    // One size and one place for the whole reading, the middle of the window it reads for: a
    // box that followed its counts' length would move as they grow.
    count_label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    box_->adjustSize();
    box_->setFixedSize(box_->size().expandedTo(QSize(BOX_WIDTH, 0)));
    if (parent) {
        const QRect over = parent->window()->frameGeometry();
        box_->move(over.center() - QPoint(box_->width() / 2, box_->height() / 2));
    }
    box_->show();
}

WorkProgressDialog::~WorkProgressDialog() {
    // A parent deleted first takes the box along and nulls the QPointer, which makes this delete
    // harmless.
    delete box_.data();
}

bool WorkProgressDialog::update(std::size_t done, std::size_t total) {
    // The label and bar are the box's children, so their raw pointers dangle once it is gone.
    if (!box_) return !cancelled_;
    if (total > 0) {
        bar_->setRange(0, bar_value(total));
        bar_->setValue(bar_value(done));
        count_label_->setText(box_->windowTitle() +
                              QStringLiteral("  %1 / %2").arg(done).arg(total));
    } else {
        count_label_->setText(box_->windowTitle() + QStringLiteral("  %1 件").arg(done));
    }
    return !cancelled_;
}

}  // namespace tavrelle
