/*
 * Presents a borrowed vector of image paths as rows of a Qt list view and lets the view reorder
 * them. A rebuild or a clear changes the row count inside a model reset, row text is made on
 * request, and a drop arrives in moveRows, which leaves the actual reordering to the mover. The
 * vector can change between rebuilds, so code that indexes it checks both rows_ and the vector's
 * size.
 */
#include "gui/image_list_model.h"

#include <algorithm>
#include <utility>

#include "core/image_list.h"
#include "gui/entry_guard.h"

namespace tavrelle {

ImageListModel::ImageListModel(const std::vector<std::string>& images, QObject* parent)
    : QAbstractListModel(parent), images_(images) {}

void ImageListModel::clear() {
    beginResetModel();
    // The caller's images_ keeps its entries; they stay out of the view until the next rebuild.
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

void ImageListModel::set_row_mover(RowMover mover) {
    mover_ = std::move(mover);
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
        return QString::fromStdString(
            row_text_named(name_below(images_[row], folder_), row, slot_list_));
    } catch (...) {
        return {};
    }
}

std::optional<int> ImageListModel::longest_name_row() const {
    std::optional<int> longest;
    std::size_t most = 0;
    for (int row = 0; row < rows_ && static_cast<std::size_t>(row) < images_.size(); ++row) {
        const std::size_t length = code_point_count(name_below(images_[row], folder_));
        // The strict comparison keeps the first of equals: lengths 4, 9, 9 give row 1.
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
    // The longest row already has its own size from the base call. An index of another model, such
    // as a proxy, is left alone because its row numbers need not match.
    if (const std::optional<int> row = model_.longest_name_row();
        row && *row != index.row() && index.model() == &model_) {
        size = size.expandedTo(QStyledItemDelegate::sizeHint(option, model_.index(*row)));
    }
    return size;
}

Qt::ItemFlags ImageListModel::flags(const QModelIndex& index) const {
    // Drops land between rows (the root takes them), never onto a row.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    return QAbstractListModel::flags(index) | Qt::ItemIsDragEnabled;
}

Qt::DropActions ImageListModel::supportedDropActions() const {
    return Qt::MoveAction;
}

bool ImageListModel::moveRows(const QModelIndex& source_parent, int source_row, int count,
                              const QModelIndex& destination_parent, int destination_child) {
    if (source_parent.isValid() || destination_parent.isValid() || count != 1 || !mover_ ||
        (move_allowed_ && !move_allowed_())) {
        return false;
    }
    const int rows = std::min(rows_, static_cast<int>(images_.size()));
    // destination_child may equal rows, meaning behind the last row; source_row may not.
    if (source_row < 0 || source_row >= rows || destination_child < 0 || destination_child > rows) {
        return false;
    }
    // With five rows, row 1 dropped at destination 4 ends at 3, since taking it out shifts the
    // rows behind it; destinations 1 and 2 both give 1, where it already stands.
    const int to = moved_to(source_row, destination_child);
    if (to == source_row) return false;
    bool moved = false;
    // Called by the view's drop from the event loop: nothing may escape it.
    call_guarded([&] {
        // Qt wants the destination counted before the move, the mover wants the final index.
        if (!beginMoveRows({}, source_row, source_row, {}, destination_child)) return;
        mover_(static_cast<std::size_t>(source_row), static_cast<std::size_t>(to));
        endMoveRows();
        moved = true;
        // Every row between the two places now lands somewhere else.
        dataChanged(index(std::min(source_row, to)), index(std::max(source_row, to)),
                    {Qt::DisplayRole});
    });
    return moved;
}

}  // namespace tavrelle
