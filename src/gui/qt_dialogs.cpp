#include "gui/qt_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

#include "gui/connecting_box.h"
#include "gui/placement_progress_dialog.h"
#include "gui/work_progress_dialog.h"

namespace tavrelle {
namespace {

// A message box shows its text as given: a host's error text or a file name that happens to look
// like markup must not be rendered as rich text.
QMessageBox::StandardButton show_message(QWidget* parent, QMessageBox::Icon icon,
                                         const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

void QtDialogs::info(const QString& title, const QString& text) {
    show_message(parent_, QMessageBox::Information, title, text, QMessageBox::Ok);
}

void QtDialogs::warning(const QString& title, const QString& text) {
    show_message(parent_, QMessageBox::Warning, title, text, QMessageBox::Ok);
}

void QtDialogs::error(const QString& title, const QString& text) {
    show_message(parent_, QMessageBox::Critical, title, text, QMessageBox::Ok);
}

bool QtDialogs::ask_yes_no(const QString& title, const QString& text) {
    return show_message(parent_, QMessageBox::Question, title, text,
                        QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void QtDialogs::ask_yes_no_later(const QString& title, const QString& text,
                                 std::function<void(bool)> answered) {
    auto* box = new QMessageBox(QMessageBox::Question, title, text,
                                QMessageBox::Yes | QMessageBox::No, parent_);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Over every other box, the wait's included: the newest application-modal box takes input.
    box->setWindowModality(Qt::ApplicationModal);
    QObject::connect(box, &QMessageBox::finished, box,
                     [answered = std::move(answered)](int result) {
                         try {
                             answered(result == QMessageBox::Yes);
                         } catch (...) {
                         }
                     });
    box->show();
}

Answer QtDialogs::ask_yes_no_cancel(const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Question, title, text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent_);
    box.setTextFormat(Qt::PlainText);
    // The question names its buttons, so they read the same whatever Qt's own texts are, with the
    // access keys of the two-button questions' buttons (Qt's Japanese "はい(&Y)" and "いいえ(&N)").
    box.button(QMessageBox::Yes)->setText(QStringLiteral("はい(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("いいえ(&N)"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("キャンセル"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);  // also what the box's close means
    switch (box.exec()) {
        case QMessageBox::Yes:
            return Answer::yes;
        case QMessageBox::No:
            return Answer::no;
        default:
            return Answer::cancel;
    }
}

std::unique_ptr<PlacementProgressView> QtDialogs::placement_progress(std::size_t total) {
    return std::make_unique<PlacementProgressDialog>(
        parent_, PlacementProgressDialog::SHOW_DELAY_MS, total);
}

std::unique_ptr<HostWaitView> QtDialogs::connecting() {
    return std::make_unique<ConnectingBox>(parent_);
}

std::unique_ptr<WorkProgressView> QtDialogs::work_progress(const QString& title) {
    return std::make_unique<WorkProgressDialog>(parent_, title);
}

namespace {
const QString PRESET_FILTER = QStringLiteral("設定ファイル (*.json)");
}  // namespace

QString QtDialogs::preset_folder() const {
    // Never the program's folder nor the working folder, which a shortcut may make the program's:
    // a standard user cannot write there, and what is saved there outlives the uninstall.
    if (!preset_folder_.isEmpty()) return preset_folder_;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

std::optional<QString> QtDialogs::chosen_preset(const QString& file) {
    if (file.isEmpty()) return std::nullopt;
    preset_folder_ = QFileInfo(file).absolutePath();
    return file;
}

std::optional<QString> QtDialogs::choose_save_file(const QString& title) {
    return chosen_preset(
        QFileDialog::getSaveFileName(parent_, title, preset_folder(), PRESET_FILTER));
}

std::optional<QString> QtDialogs::choose_open_file(const QString& title) {
    return chosen_preset(
        QFileDialog::getOpenFileName(parent_, title, preset_folder(), PRESET_FILTER));
}

std::optional<QString> QtDialogs::choose_folder(const QString& start_folder) {
    const QString folder = QFileDialog::getExistingDirectory(parent_, QString(), start_folder);
    if (folder.isEmpty()) return std::nullopt;
    return folder;
}

}  // namespace tavrelle
