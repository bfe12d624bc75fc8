#pragma once

#include <functional>

class QAbstractItemModel;
class QListView;
class QObject;
class QWidget;

namespace tavrelle {

// What the image list's buttons and keys may ask of the window. Each is called guarded: what it
// throws ends that call only.
struct ImageListActions {
    std::function<void()> move_up;      // "▲ 上へ"
    std::function<void()> move_down;    // "▼ 下へ"
    std::function<void()> sort_name;    // "名前順"
    std::function<void()> sort_natural;  // "自然順"
    std::function<void()> sort_taken;    // "撮影日順"
    std::function<void()> remove_item;  // "× 除外", Delete and BackSpace on the list
};

// Fills top_frame with the heading, the column header, the list view showing model and the row of
// move/sort/remove buttons. A row can be dragged to another place: the view asks model to move it
// (moveRows). The buttons and keys call the actions while callbacks lives. Returns the list view.
QListView* build_image_list_panel(const ImageListActions& actions, QWidget* top_frame,
                                  QAbstractItemModel* model, QObject* callbacks);

}  // namespace tavrelle
