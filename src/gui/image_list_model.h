#pragma once

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <optional>
#include <string>
#include <vector>

#include "core/layout_calculator.h"

namespace tavrelle {

// The rows of the image list view. A rebuild only takes the slots and the number of images;
// each row's text is made when the view asks for it, so a rebuild costs the same for ten images or
// ten thousand.
class ImageListModel : public QAbstractListModel {
  public:
    // images must outlive the model; it is read, never written.
    explicit ImageListModel(const std::vector<std::string>& images, QObject* parent = nullptr);

    // Deletes every row.
    void clear();

    // One row per image, describing where it lands under the slots.
    void rebuild(std::vector<RectDefinition> slot_list);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The row whose image name has the most code points (the first of equals); none without rows.
    std::optional<int> longest_name_row() const;

  private:
    const std::vector<std::string>& images_;
    std::vector<RectDefinition> slot_list_;
    int rows_ = 0;
};

// Gives a view's rows the size of its widest row, so that a view with uniform item sizes (which
// measures its last row only) scrolls sideways to the end of a long name instead of cutting it.
// The widest row is the one with the longest name or the last one (the highest page number).
class ImageRowDelegate : public QStyledItemDelegate {
  public:
    // model must outlive the delegate.
    ImageRowDelegate(const ImageListModel& model, QObject* parent);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    const ImageListModel& model_;
};

}  // namespace tavrelle
