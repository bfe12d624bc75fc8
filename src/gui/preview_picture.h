#pragma once

#include <QGraphicsItem>
#include <QImage>
#include <QString>

#include "imaging/picture_fit.h"

class QGraphicsRectItem;

namespace tavrelle {

class PreviewLabel;

// The fit that the host's fit script for fit_mode makes: "fill", "actual_size" and
// "content_aware" their own, any other text (as for the script) "center".
imaging::FitMode preview_fit_mode(const QString& fit_mode);

// A slot's picture: the image drawn over fit.picture, showing only inside fit.clip.
class PreviewPicture : public QGraphicsItem {
  public:
    enum { Type = UserType + 2 };

    PreviewPicture(const QImage& image, const imaging::PictureFit& fit, QGraphicsItem* parent);

    const QImage& image() const { return image_; }
    const imaging::PictureFit& fit() const { return fit_; }

    int type() const override { return Type; }
    QRectF boundingRect() const override { return fit_.clip; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    QImage image_;
    imaging::PictureFit fit_;
};

// The light band behind a label that stands over a picture.
QColor picture_label_band();

// Draws image as fit places it, over the slot's box and under its label: a child of box, which
// thus owns it. Puts the light band behind label so that its text reads over the picture. Nothing
// when the fit shows nothing or the image is null.
void draw_slot_picture(QGraphicsRectItem& box, PreviewLabel& label, const QImage& image,
                       const imaging::PictureFit& fit);

}  // namespace tavrelle
