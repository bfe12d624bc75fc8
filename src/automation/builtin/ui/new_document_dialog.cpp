/*
 * Lets the user choose a page size through linked controls: a preset list, two side fields and the
 * orientation buttons. The side fields are what counts, and page_size reads nothing else. Choosing
 * a preset or an orientation rewrites the sides through set_sides; typing a side goes the other
 * way, and size_typed works out the preset and orientation that fit. Each direction blocks the
 * signals of the controls it writes, so that one change does not come back as another.
 */
#include "automation/builtin/ui/new_document_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

#include "automation/builtin/builtin_document.h"

namespace tavrelle::host {

namespace {

// The position here is also the index in the preset list, and the custom entry follows at
// PRESETS.size(), so the list must be filled in this order.
constexpr std::array<PagePreset, 5> PRESETS{{
    {"A4", 210.0, 297.0},
    {"A3", 297.0, 420.0},
    {"A5", 148.0, 210.0},
    {"B5 (JIS)", 182.0, 257.0},
    {"Letter", 215.9, 279.4},
}};

// Half of the 0.1 mm the fields can tell apart: 210.04 still counts as 210, while 210.1 does not.
constexpr double SIZE_TOLERANCE_MM = 0.05;

bool same_size(double a, double b) {
    return std::abs(a - b) < SIZE_TOLERANCE_MM;
}

// The preset index whose sides are `width` and `height` in either orientation, or -1.
int preset_of(double width, double height) {
    for (std::size_t i = 0; i < PRESETS.size(); ++i) {
        const auto& preset = PRESETS[i];
        if ((same_size(preset.width_mm, width) && same_size(preset.height_mm, height)) ||
            (same_size(preset.width_mm, height) && same_size(preset.height_mm, width)))
            return static_cast<int>(i);
    }
    return -1;
}

QDoubleSpinBox* side_box(QWidget* parent) {
    auto* box = new QDoubleSpinBox(parent);
    box->setDecimals(1);
    // The box clamps and rounds what setValue gives it, so a size outside this range, or with more
    // than one decimal, is changed on its way in.
    box->setRange(BuiltinDocument::MIN_SIDE_MM, MAX_PAGE_SIDE_MM);
    box->setSuffix(QStringLiteral(" mm"));
    box->setSingleStep(1.0);
    return box;
}

}  // namespace

std::span<const PagePreset> page_presets() {
    return PRESETS;
}

// Sorts the sides first, so the orientation of the input does not matter: 297 × 210 with landscape
// false gives 210 × 297. A square comes back as it was.
PageSizeMm oriented(double width_mm, double height_mm, bool landscape) {
    const double shorter = std::min(width_mm, height_mm);
    const double longer = std::max(width_mm, height_mm);
    return landscape ? PageSizeMm{longer, shorter} : PageSizeMm{shorter, longer};
}

NewDocumentDialog::NewDocumentDialog(PageSizeMm current, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("新規ドキュメント"));
    preset_box_ = new QComboBox(this);
    for (const auto& preset : PRESETS)
        preset_box_->addItem(QStringLiteral("%1（%2 × %3 mm）")
                                 .arg(QString::fromUtf8(preset.name))
                                 .arg(preset.width_mm, 0, 'f', 1)
                                 .arg(preset.height_mm, 0, 'f', 1));
    preset_box_->addItem(QStringLiteral("カスタム"));
    width_box_ = side_box(this);
    height_box_ = side_box(this);
    portrait_ = new QRadioButton(QStringLiteral("縦"), this);
    landscape_ = new QRadioButton(QStringLiteral("横"), this);
    auto* orientation_group = new QButtonGroup(this);
    orientation_group->addButton(portrait_);
    orientation_group->addButton(landscape_);

    auto* orientation_row = new QHBoxLayout;
    orientation_row->addWidget(portrait_);
    orientation_row->addWidget(landscape_);
    orientation_row->addStretch();
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("ページサイズ:"), preset_box_);
    form->addRow(QStringLiteral("幅:"), width_box_);
    form->addRow(QStringLiteral("高さ:"), height_box_);
    form->addRow(QStringLiteral("方向:"), orientation_row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("作成"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // The fields always hold the page as it will be made; the orientation follows them, and
    // turning it swaps the two sides.
    width_box_->setValue(current.width_mm);
    height_box_->setValue(current.height_mm);
    (current.width_mm > current.height_mm ? landscape_ : portrait_)->setChecked(true);
    const int preset = preset_of(current.width_mm, current.height_mm);
    preset_box_->setCurrentIndex(preset >= 0 ? preset : static_cast<int>(PRESETS.size()));

    // Connected only after the starting values are in. Otherwise setting the width would already
    // run size_typed while the height still held its initial value.
    connect(preset_box_, &QComboBox::currentIndexChanged, this, &NewDocumentDialog::preset_chosen);
    connect(width_box_, &QDoubleSpinBox::valueChanged, this, &NewDocumentDialog::size_typed);
    connect(height_box_, &QDoubleSpinBox::valueChanged, this, &NewDocumentDialog::size_typed);
    // One button is enough: the two exclude each other, so a change to either toggles this one.
    connect(landscape_, &QRadioButton::toggled, this, &NewDocumentDialog::orientation_chosen);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void NewDocumentDialog::set_sides(PageSizeMm size) {
    // Unblocked, the first setValue would run size_typed on a mix of new and old sides: turning
    // 210 × 297 on its side would pass through 297 × 297, taken for a custom portrait size.
    const QSignalBlocker quiet_width(width_box_);
    const QSignalBlocker quiet_height(height_box_);
    width_box_->setValue(size.width_mm);
    height_box_->setValue(size.height_mm);
}

void NewDocumentDialog::preset_chosen(int index) {
    // The custom entry leaves the sides as they are, and -1 is what the list reports when nothing
    // is selected.
    if (index < 0 || index >= static_cast<int>(PRESETS.size())) return;
    const auto& preset = PRESETS[static_cast<std::size_t>(index)];
    set_sides(oriented(preset.width_mm, preset.height_mm, landscape_->isChecked()));
}

// The preset list needs no update, since preset_of matches a size in either orientation.
void NewDocumentDialog::orientation_chosen() {
    set_sides(oriented(width_box_->value(), height_box_->value(), landscape_->isChecked()));
}

void NewDocumentDialog::size_typed() {
    const int preset = preset_of(width_box_->value(), height_box_->value());
    // Typing the width 420 over A4 portrait gives 420 × 297, which is A3. Without this blocker
    // preset_chosen would run while portrait is still checked and turn the sides back to 297 ×
    // 420.
    const QSignalBlocker quiet_preset(preset_box_);
    preset_box_->setCurrentIndex(preset >= 0 ? preset : static_cast<int>(PRESETS.size()));
    // A square counts as portrait, so typing 200 × 200 while landscape is checked switches the
    // buttons.
    const bool landscape = width_box_->value() > height_box_->value();
    if (landscape != landscape_->isChecked()) {
        const QSignalBlocker quiet_landscape(landscape_);
        const QSignalBlocker quiet_portrait(portrait_);
        (landscape ? landscape_ : portrait_)->setChecked(true);
    }
}

PageSizeMm NewDocumentDialog::page_size() const {
    return {width_box_->value(), height_box_->value()};
}

std::optional<PageSizeMm> NewDocumentDialog::ask(PageSizeMm current, QWidget* parent) {
    NewDocumentDialog dialog(current, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.page_size();
}

}  // namespace tavrelle::host
