/*
 * Builds a preview section: a header bar with its controls above a graphics view that fills the
 * rest. It draws nothing itself; the view gets an empty scene, and each resize of its viewport
 * calls the redraw action, which is expected to fill it. The check box is tied to a variable of
 * the caller, while the button and the resizes call copies of the given actions.
 */
#include "gui/preview_panel.h"

#include <QCheckBox>
#include <QFrame>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/entry_guard.h"
#include "gui/event_hook.h"
#include "gui/text_variable.h"
#include "gui/widget_style.h"

namespace tavrelle {

PreviewWidgets build_preview_panel(const PreviewVariables& variables, const PreviewActions& actions,
                                   QWidget* bottom_frame, QObject* callbacks) {
    auto* section = new QVBoxLayout(bottom_frame);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(0);

    const QColor header_colour(0xdd, 0xdd, 0xdd);
    auto* header = new QFrame;
    set_background(header, header_colour);
    auto* header_row = new QHBoxLayout(header);
    header_row->setContentsMargins(0, 0, 0, 0);
    header_row->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("簡易プレビュー"));
    title->setFont(family_font(QStringLiteral("Arial"), 8));
    set_background(title, header_colour);
    title->setContentsMargins(5, 0, 5, 0);
    header_row->addWidget(title);
    // The stretch takes the spare width, which keeps the title at the left and pushes the check
    // box and button to the right.
    header_row->addStretch(1);
    auto* pictures = new QCheckBox(QStringLiteral("画像を表示"));
    pictures->setFont(family_font(QStringLiteral("Arial"), 8));
    set_background(pictures, header_colour);
    variables.show_images.bind_check_box(pictures, QStringLiteral("1"), QStringLiteral("0"));
    auto* pictures_box = new QHBoxLayout;
    pictures_box->setContentsMargins(5, 2, 5, 2);
    pictures_box->addWidget(pictures);
    header_row->addLayout(pictures_box);
    auto* sync = new QPushButton(QStringLiteral("🔄サイズ同期"));
    sync->setFont(family_font(QStringLiteral("Arial"), 8));
    on_click(sync, callbacks, actions.sync_page);
    auto* sync_box = new QHBoxLayout;
    sync_box->setContentsMargins(5, 2, 5, 2);
    sync_box->addWidget(sync);
    header_row->addLayout(sync_box);
    section->addWidget(header);

    auto* canvas = new QGraphicsView;
    // The view is made the scene's parent because setScene does not take ownership; the two are
    // thus deleted together.
    auto* scene = new QGraphicsScene(canvas);
    // Every redraw replaces all items; an index would only be rebuilt to be thrown away.
    scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    canvas->setScene(scene);
    canvas->setFrameShape(QFrame::NoFrame);
    // With both bars off, a scene larger than the view cannot make a bar appear, which would
    // shrink the viewport and set off another redraw.
    canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scene smaller than the view would be centred by default; this holds it to the top left
    // corner.
    canvas->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    canvas->setBackgroundBrush(QColor(0xcc, 0xcc, 0xcc));
    canvas->setRenderHint(QPainter::Antialiasing, false);
    // The viewport, not the view, has the canvas's size by the time its resize event arrives.
    new EventHook(canvas->viewport(), callbacks, QEvent::Resize,
                  [redraw = actions.redraw](QEvent*) {
                      // The redraw runs inside the resize event, so it must not itself resize the
                      // canvas. False is returned since the event is only observed.
                      redraw();
                      return false;
                  });
    section->addWidget(canvas, 1);
    // Both pointers are borrowed: the widgets belong to bottom_frame through its layouts and go
    // when it does.
    return {title, canvas};
}

}  // namespace tavrelle
