/*
 * Builds the image list section top to bottom in one vertical layout: heading, column header, list
 * view and button row. Clicks and the delete keys go to the given actions, while a drag goes from
 * the view straight to the model. The layout sits on top_frame, so Qt makes the widgets added to
 * it children of that frame, which then deletes them.
 */
#include "gui/image_list_panel.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/box_layouts.h"
#include "gui/entry_guard.h"
#include "gui/event_hook.h"
#include "gui/widget_style.h"

namespace tavrelle {
namespace {

const QColor SECTION_BACKGROUND(0xf0, 0xf0, 0xf0);

QPushButton* list_button(const QString& text, QObject* callbacks, std::function<void()> action,
                         int characters = 6) {
    auto* button = new QPushButton(text);
    set_size_in_characters(button, characters);
    on_click(button, callbacks, std::move(action));
    return button;
}

}  // namespace

QListView* build_image_list_panel(const ImageListActions& actions, QWidget* top_frame,
                                  QAbstractItemModel* model, QObject* callbacks) {
    auto* section = new QVBoxLayout(top_frame);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(0);

    auto* heading = new QLabel(QStringLiteral("★ 配置順序"));
    heading->setFont(default_font(10, true));
    set_background(heading, SECTION_BACKGROUND);
    add_stacked(section, heading, 5, 2, Qt::AlignHCenter);

    auto* header = new QLabel(QStringLiteral("ファイル名    [ 配置先 ]"));
    header->setFont(family_font(QStringLiteral("Consolas"), 9, true));
    set_background(header, SECTION_BACKGROUND);
    set_foreground(header, QColor(0x55, 0x55, 0x55));
    auto* header_box = padded(header, 5, 0);
    header_box->setAlignment(header, Qt::AlignLeft);
    section->addLayout(header_box);

    auto* list = new QListView;
    list->setFont(family_font(QStringLiteral("Msgothic"), 9, true));
    // The view does not take ownership of model.
    list->setModel(model);
    // One selected row at most, which matches moveRows of ImageListModel: it refuses any count but
    // 1.
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One measured size serves for all rows, so the sideways scroll range depends on the
    // delegate's size hint. No delegate is set here; ImageRowDelegate has to be put on the
    // returned view for long names to count.
    list->setUniformItemSizes(true);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);  // long names scroll, uncut
    list->setTextElideMode(Qt::ElideNone);
    list->setDragDropMode(QAbstractItemView::InternalMove);
    list->setDefaultDropAction(Qt::MoveAction);
    list->setDropIndicatorShown(true);
    // The hook keeps its own copy of remove_item, because actions is only a reference and may be
    // gone when a key is pressed. The cast to QKeyEvent holds because the hook is registered for
    // KeyPress alone.
    new EventHook(list, callbacks, QEvent::KeyPress, [remove = actions.remove_item](QEvent* event) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Delete && key != Qt::Key_Backspace) return false;
        remove();
        return true;
    });
    auto* list_box = padded(list, 5, 2);
    // Stretch 1 gives the list the spare height; the other parts have stretch 0.
    section->addLayout(list_box, 1);

    // Made ahead of the row because its text colour is set separately; it runs the same action as
    // the delete keys.
    auto* remove = list_button(QStringLiteral("× 除外"), callbacks, actions.remove_item);
    set_foreground(remove, Qt::red);
    auto* buttons = row_container({
        list_button(QStringLiteral("▲ 上へ"), callbacks, actions.move_up),
        list_button(QStringLiteral("▼ 下へ"), callbacks, actions.move_down),
        list_button(QStringLiteral("名前順"), callbacks, actions.sort_name),
        list_button(QStringLiteral("自然順"), callbacks, actions.sort_natural),
        list_button(QStringLiteral("撮影日順"), callbacks, actions.sort_taken, 8),
        remove,
    });
    // 2 px of padding on either side of each button.
    buttons->layout()->setContentsMargins(2, 2, 2, 2);
    buttons->layout()->setSpacing(4);
    set_background(buttons, SECTION_BACKGROUND);
    section->addWidget(buttons, 0, Qt::AlignHCenter);
    return list;
}

}  // namespace tavrelle
