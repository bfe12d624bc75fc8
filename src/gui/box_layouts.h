#pragma once

#include <QBoxLayout>
#include <QWidget>
#include <initializer_list>

// Packing helpers: widgets stacked with padding above and below, and plain row and column
// containers without spacing.
namespace tavrelle {

// Adds widget to a vertical layout with above and below pixels of space around it.
void add_stacked(QBoxLayout* layout, QWidget* widget, int above, int below,
                 Qt::Alignment alignment = Qt::AlignLeft);

// A layout that holds widget with horizontal and vertical pixels of padding on each side.
QBoxLayout* padded(QWidget* widget, int horizontal, int vertical);

// A container holding widgets left to right, with no spacing.
QWidget* row_container(std::initializer_list<QWidget*> widgets);

// A container holding widgets top to bottom, each on the left edge, with no spacing.
QWidget* column_container(std::initializer_list<QWidget*> widgets);

}  // namespace tavrelle
