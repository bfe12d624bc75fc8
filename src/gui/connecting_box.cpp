/*
 * Builds the application-modal wait box on demand and keeps its text in step with two flags. The
 * setters may run before the box exists: they then only store their flag, and the label is made
 * from both later. A rejected box is hidden but stays allocated, so a further show does not reopen
 * it, and the cancelled state is never reset.
 */
#include "gui/connecting_box.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/busy_notice.h"

namespace tavrelle {

namespace {

constexpr int BOX_WIDTH = 420;

// Busy wins when both flags are true.
QString connecting_text(bool busy, bool behind) {
    if (busy) return busy_host_notice_shown();
    return behind ? QStringLiteral("前回の接続の応答を待っています…")
                  : QStringLiteral("InDesignに接続しています…");
}

}  // namespace

// If the parent has already deleted the box, the QPointer is null and this delete does nothing.
ConnectingBox::~ConnectingBox() {
    delete box_.data();
}

void ConnectingBox::show() {
    if (box_) return;
    box_ = new QDialog(parent_);
    box_->setWindowTitle(QStringLiteral("InDesign"));
    box_->setWindowModality(Qt::ApplicationModal);
    box_->setMinimumWidth(BOX_WIDTH);
    text_ = new QLabel(connecting_text(busy_, behind_));
    text_->setTextFormat(Qt::PlainText);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(box_);
    layout->addWidget(text_);
    layout->addLayout(buttons);
    // The button, Esc and the box's close all reject it: that is the cancel.
    QObject::connect(cancel, &QPushButton::clicked, box_.data(), &QDialog::reject);
    QObject::connect(box_.data(), &QDialog::rejected, box_.data(), [this] { cancelled_ = true; });
    box_->show();
}

void ConnectingBox::set_busy(bool busy) {
    busy_ = busy;
    show_text();
}

void ConnectingBox::set_waiting_behind(bool behind) {
    behind_ = behind;
    show_text();
}

void ConnectingBox::show_text() {
    // Also guards text_, a plain pointer that dangles once the box is gone.
    if (!box_) return;
    text_->setText(connecting_text(busy_, behind_));
    // The notice takes two lines where the connecting text takes one.
    box_->adjustSize();
}

}  // namespace tavrelle
