#pragma once

class QAbstractItemModel;
class QListView;
class QObject;
class QWidget;

namespace tavrelle {

class InDesignGridApp;

// Fills top_frame with the heading, the column header, the list view showing model and the row of
// move/sort/remove buttons; Delete and BackSpace on the list remove the selected image. The buttons
// and keys call app's operations, guarded, while callbacks lives. Returns the list view.
QListView* build_image_list_panel(InDesignGridApp& app, QWidget* top_frame,
                                  QAbstractItemModel* model, QObject* callbacks);

}  // namespace tavrelle
