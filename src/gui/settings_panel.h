#pragma once

class QObject;
class QWidget;

namespace tavrelle {

class InDesignGridApp;

// Fills left_pane with the five settings sections and the run button, each input bound to its
// variable of app; the buttons call app's operations, guarded, while callbacks lives.
void build_settings_panel(InDesignGridApp& app, QWidget* left_pane, QObject* callbacks);

}  // namespace tavrelle
