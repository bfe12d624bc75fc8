#pragma once

class QGraphicsView;
class QLabel;
class QObject;
class QWidget;

namespace tavrelle {

class InDesignGridApp;

// What the preview section gives the window to keep.
struct PreviewWidgets {
    QLabel* title;
    QGraphicsView* canvas;
};

// Fills bottom_frame with the header bar (title and sync button) and the drawing canvas, whose
// every resize redraws the preview. The button and the resize call app's operations, guarded,
// while callbacks lives.
PreviewWidgets build_preview_panel(InDesignGridApp& app, QWidget* bottom_frame, QObject* callbacks);

}  // namespace tavrelle
