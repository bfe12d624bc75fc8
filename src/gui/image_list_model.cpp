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

std::optional<int> ImageListModel::longest_name_row() const {
    std::optional<int> longest;
    std::size_t most = 0;
    for (int row = 0; row < rows_ && static_cast<std::size_t>(row) < images_.size(); ++row) {
        const std::size_t length = code_point_count(base_name(images_[row]));
        if (!longest || length > most) {
            longest = row;
            most = length;
        }
    }
    return longest;
}

ImageRowDelegate::ImageRowDelegate(const ImageListModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

QSize ImageRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (const std::optional<int> row = model_.longest_name_row();
        row && *row != index.row() && index.model() == &model_) {
        size = size.expandedTo(QStyledItemDelegate::sizeHint(option, model_.index(*row)));
    }
    return size;
}

}  // namespace tavrelle
