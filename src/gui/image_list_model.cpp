#include "gui/image_list_model.h"

#include "core/image_list.h"

#include <utility>

namespace tavrelle {

ImageListModel::ImageListModel(const std::vector<std::string>& images, QObject* parent)
    : QAbstractListModel(parent), images_(images) {}

void ImageListModel::clear() {
    beginResetModel();
    rows_ = 0;
    slot_list_.clear();
    endResetModel();
}

void ImageListModel::rebuild(std::vector<RectDefinition> slot_list) {
    beginResetModel();
    slot_list_ = std::move(slot_list);
    rows_ = static_cast<int>(images_.size());
    endResetModel();
}

int ImageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

QVariant ImageListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows_) return {};
    const auto row = static_cast<std::size_t>(index.row());
    if (row >= images_.size()) return {};
    // Called by the view from the event loop: nothing may escape it.
    try {
        return QString::fromStdString(row_text(images_[row], row, slot_list_));
    } catch (...) {
        return {};
    }
}

}  // namespace tavrelle
