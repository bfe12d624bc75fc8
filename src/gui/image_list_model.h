#pragma once

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/layout_calculator.h"

namespace tavrelle {

// The rows of the image list view. A rebuild only takes the slots and the number of images;
// each row's text is made when the view asks for it, so a rebuild costs the same for ten images or
// ten thousand.
class ImageListModel : public QAbstractListModel {
  public:
    // Moves the image at from so that it stands at index to; must not throw.
    using RowMover = std::function<void(std::size_t from, std::size_t to)>;

    // images must outlive the model; the model reads it and writes it only through the mover.
    explicit ImageListModel(const std::vector<std::string>& images, QObject* parent = nullptr);

    // Deletes every row.
    void clear();

    // The folder the images were read from (UTF-8, native): a row names its image by the part of
    // its path below it (name_below). Takes effect at the next rebuild.
    void set_folder(std::string folder) { folder_ = std::move(folder); }

    // One row per image, describing where it lands under the slots.
    void rebuild(std::vector<RectDefinition> slot_list);

    // Lets rows be dragged to another place: a move the view asks for (moveRows) calls mover
    // between rowsAboutToBeMoved and rowsMoved. Without a mover no row moves.
    void set_row_mover(RowMover mover);
    // Asked before each such move; no row moves while it says no.
    void set_move_allowed(std::function<bool()> allowed) { move_allowed_ = std::move(allowed); }

    // The index a row moved from source_row stands at, given Qt's destination (the row before
    // which it went, counted before the move).
    static int moved_to(int source_row, int destination_child) {
        return destination_child > source_row ? destination_child - 1 : destination_child;
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    // One row at a time, within the list; false when nothing moved (onto itself, out of range).
    bool moveRows(const QModelIndex& source_parent, int source_row, int count,
                  const QModelIndex& destination_parent, int destination_child) override;

    // The row whose image name has the most code points (the first of equals); none without rows.
    std::optional<int> longest_name_row() const;

  private:
    const std::vector<std::string>& images_;
    std::string folder_;
    std::vector<RectDefinition> slot_list_;
    int rows_ = 0;
    RowMover mover_;
    std::function<bool()> move_allowed_;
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
