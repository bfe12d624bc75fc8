/*
 * Turns a fit-mode name into its enum value and puts a slot's image into the scene. The image
 * becomes a child item of the slot's box and paints itself from the rectangles already worked out
 * in its PictureFit.
 */
#include "gui/preview_picture.h"

#include <QGraphicsRectItem>
#include <QPainter>

#include "gui/preview_label.h"

namespace tavrelle {

imaging::FitMode preview_fit_mode(const QString& fit_mode) {
    if (fit_mode == u"fill") return imaging::FitMode::fill;
    if (fit_mode == u"actual_size") return imaging::FitMode::actual_size;
    if (fit_mode == u"content_aware") return imaging::FitMode::content_aware;
    return imaging::FitMode::center;
}

PreviewPicture::PreviewPicture(const QImage& image, const imaging::PictureFit& fit,
                               QGraphicsItem* parent)
    : QGraphicsItem(parent), image_(image), fit_(fit) {}

void PreviewPicture::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->save();
    // Narrows the clip the view has already set instead of replacing it.
    painter->setClipRect(fit_.clip, Qt::IntersectClip);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    imaging::draw_turned_image(*painter, fit_.picture, image_, fit_.turned ? 1 : 0);
    painter->restore();
}

QColor picture_label_band() {
    return QColor(255, 255, 255, 200);
}

void draw_slot_picture(QGraphicsRectItem& box, PreviewLabel& label, const QImage& image,
                       const imaging::PictureFit& fit) {
    if (fit.empty() || image.isNull()) return;
    // The label joined the scene after the box, so it stacks above the box and this new child.
    new PreviewPicture(image, fit, &box);
    label.set_band(picture_label_band());
}

}  // namespace tavrelle
