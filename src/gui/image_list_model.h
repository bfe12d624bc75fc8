#pragma once

#include <QAbstractListModel>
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

  private:
    const std::vector<std::string>& images_;
    std::vector<RectDefinition> slot_list_;
    int rows_ = 0;
};

}  // namespace tavrelle
