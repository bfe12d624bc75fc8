#pragma once

#include <functional>

class QGraphicsView;
class QLabel;
class QObject;
class QWidget;

namespace tavrelle {

class TextVariable;

// The state the preview section shows and writes.
struct PreviewVariables {
    TextVariable& show_images;  // the check box "画像を表示": "1" ticked, "0" not
};

// What the preview section may ask of the window. Each is called guarded: what it throws ends
// that call only.
struct PreviewActions {
    std::function<void()> sync_page;  // the sync button "🔄サイズ同期"
    std::function<void()> redraw;     // every resize of the canvas, the first one included
};

// What the preview section gives the window to keep.
struct PreviewWidgets {
    QLabel* title;
    QGraphicsView* canvas;
};

// Fills bottom_frame with the header bar (title, the pictures' check box and the sync button) and
// the drawing canvas; the variables must outlive the widgets. The button and the resizes call the
// actions while callbacks lives.
PreviewWidgets build_preview_panel(const PreviewVariables& variables, const PreviewActions& actions,
                                   QWidget* bottom_frame, QObject* callbacks);

}  // namespace tavrelle
