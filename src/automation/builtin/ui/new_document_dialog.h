#pragma once

// The dialog "新規ドキュメント…" of the document window: a page size from a preset or typed in
// millimetres, portrait or landscape.

#include <QDialog>

#include <optional>
#include <span>

class QComboBox;
class QDoubleSpinBox;
class QRadioButton;

namespace tavrelle::host {

struct PagePreset {
    const char* name;            // shown in the list, UTF-8
    double width_mm, height_mm;  // portrait
};

// A4, A3, A5, B5 (JIS) and Letter, in this order.
std::span<const PagePreset> page_presets();

// A page size in millimetres.
struct PageSizeMm {
    double width_mm, height_mm;
};

// The size a portrait width × height takes in the chosen orientation: landscape puts the longer
// side across.
PageSizeMm oriented(double width_mm, double height_mm, bool landscape);

class NewDocumentDialog : public QDialog {
    Q_OBJECT

  public:
    // Starts at the preset matching current (either orientation), else at a custom size.
    explicit NewDocumentDialog(PageSizeMm current, QWidget* parent = nullptr);

    // The size in the fields: width × height as the page will be made.
    PageSizeMm page_size() const;

    // Widgets, for tests.
    QComboBox* preset_box() const { return preset_box_; }
    QDoubleSpinBox* width_box() const { return width_box_; }
    QDoubleSpinBox* height_box() const { return height_box_; }
    QRadioButton* landscape_button() const { return landscape_; }

    // Runs the dialog; the size when the user pressed 作成, nothing on cancel.
    static std::optional<PageSizeMm> ask(PageSizeMm current, QWidget* parent);

  private:
    void set_sides(PageSizeMm size);
    void preset_chosen(int index);
    void orientation_chosen();
    void size_typed();

    QComboBox* preset_box_;
    QDoubleSpinBox* width_box_;
    QDoubleSpinBox* height_box_;
    QRadioButton* portrait_;
    QRadioButton* landscape_;
};

}  // namespace tavrelle::host
