#pragma once

#include <QColor>
#include <QFont>

class QAbstractButton;
class QLineEdit;
class QWidget;

// Small helpers that give widgets the sizes, fonts and colours the window's tables ask for.
namespace tavrelle {

// The toolkit's default family at size points, bold if asked.
QFont default_font(int points, bool bold = false);

// A named family; monospace_fallback picks a fixed-pitch face where the system lacks the family.
// On Windows the faces of a Japanese Windows follow it, fixed-width ones for monospace_fallback.
QFont family_font(const QString& family, int points, bool monospace_fallback = false);

// Fixes a field's width to chars average characters ("0") of its font, plus the style's frame.
void set_width_in_characters(QLineEdit* field, int chars);

// Fixes a button's size to chars characters and lines lines of its font, plus the style's frame.
void set_size_in_characters(QAbstractButton* button, int chars, int lines = 1);

// Fixes a button's size to that of its text plus the style's frame, with no minimum width.
void set_size_to_text(QAbstractButton* button);

// Paints the widget's own background.
void set_background(QWidget* widget, const QColor& colour);

void set_foreground(QWidget* widget, const QColor& colour);

// On Windows, has the style draw the frame of a group box ("外周の余白") itself, as one line of
// whole device pixels: Qt's Windows style draws it through the system theme into a picture that a
// fractional scale (125 %) shrinks until its side edges are gone. Elsewhere it does nothing. Once,
// after QApplication, before any widget.
void draw_group_box_frames_whole();

// Reads the pictures that Qt's Fusion style draws with from Qt's resources into the pixmap cache,
// through Qt's own PNG reader, before anything is painted. Fusion draws every group box from a PNG
// that it loads by file name, and a reader left to find the format of a file asks each image
// plug-in first: the first paint would load all of them, and the libraries they bring, for a
// picture Qt reads itself. Where this Qt looks the file up under another key, or the style draws
// without it, the style reads it as before. Once, on the window thread, after QApplication.
void cache_style_pictures();

}  // namespace tavrelle
