#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGraphicsItem>
#include <QHash>
#include <QList>
#include <QStaticText>
#include <QStringList>

namespace tavrelle {

// Measures text in one font by the advance of each character, remembered once measured: a redraw
// labels every slot again, mostly with the texts of the redraw before.
class TextMeasure {
  public:
    explicit TextMeasure(const QFont& font);

    const QFont& font() const { return font_; }
    double line_height() const { return metrics_.height(); }
    double width(QStringView text);

    // The lines of text, each line of it that is wider than wrap_width broken at a space, or
    // inside a word that alone is too wide (at least one character per line). No wrapping when
    // wrap_width is zero or less.
    QStringList wrap(const QString& text, double wrap_width);

    // line laid out in this font once and kept, so that painting it again shapes nothing.
    QStaticText laid_out(const QString& line);

  private:
    double advance(QStringView character);

    QFont font_;
    QFontMetricsF metrics_;
    QHash<QString, double> advances_;
    QHash<QString, QStaticText> laid_out_;
};

// A text of left-aligned lines in one font and colour, placed with its bounding box centred on a
// point. Lighter than a text item: its lines and size are known from the measure, so making one
// lays out no text; the text is shaped only when painted.
class PreviewLabel : public QGraphicsItem {
  public:
    enum { Type = UserType + 1 };

    PreviewLabel(const QStringList& lines, TextMeasure& measure, const QColor& colour);

    // The lines joined by line breaks.
    QString text() const { return lines_.join(QLatin1Char('\n')); }
    const QStringList& lines() const { return lines_; }
    const QFont& font() const { return font_; }
    const QColor& colour() const { return colour_; }

    // Paints a band of colour behind the lines, a little wider and taller than they are, so that
    // they read over a picture. The label's centre stays where it is.
    void set_band(const QColor& colour);
    const QColor& band() const { return band_; }  // invalid while there is none

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    QStringList lines_;
    QList<QStaticText> laid_out_;
    QFont font_;
    QColor colour_;
    double line_height_;
    QRectF bounds_;  // of the lines alone
    QColor band_;
};

}  // namespace tavrelle
