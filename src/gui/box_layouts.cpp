/*
 * Composes Qt box layouts from zero margins and zero spacing, so that the gaps come from the
 * spacers and padding passed by the caller.
 */
#include "gui/box_layouts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tavrelle {
namespace {

QWidget* container(QBoxLayout* layout, std::initializer_list<QWidget*> widgets,
                   Qt::Alignment alignment) {
    // Once box has the layout, it becomes the parent of each widget added below. box itself starts
    // without a parent.
    auto* box = new QWidget;
    box->setLayout(layout);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QWidget* widget : widgets) layout->addWidget(widget, 0, alignment);
    return box;
}

}  // namespace

void add_stacked(QBoxLayout* layout, QWidget* widget, int above, int below,
                 Qt::Alignment alignment) {
    // A zero adds no spacer item at all.
    if (above > 0) layout->addSpacing(above);
    layout->addWidget(widget, 0, alignment);
    if (below > 0) layout->addSpacing(below);
}

QBoxLayout* padded(QWidget* widget, int horizontal, int vertical) {
    auto* box = new QHBoxLayout;
    box->setContentsMargins(horizontal, vertical, horizontal, vertical);
    box->setSpacing(0);
    box->addWidget(widget);
    return box;
}

QWidget* row_container(std::initializer_list<QWidget*> widgets) {
    // With no alignment flag, each widget fills its cell.
    return container(new QHBoxLayout, widgets, {});
}

QWidget* column_container(std::initializer_list<QWidget*> widgets) {
    return container(new QVBoxLayout, widgets, Qt::AlignLeft);
}

}  // namespace tavrelle
