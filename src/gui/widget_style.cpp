#include "gui/widget_style.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPixmapCache>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>

#include <cstddef>

namespace tavrelle {

QFont default_font(int points, bool bold) {
    QFont font = QApplication::font();
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

QFont family_font(const QString& family, int points, bool monospace_fallback) {
    QFont font(family, points);
    if (monospace_fallback) font.setStyleHint(QFont::TypeWriter);
#ifdef _WIN32
    // After the family asked for, the faces a Japanese Windows 10 or 11 has: its fixed-width
    // Gothic faces for a fixed-pitch family ("Msgothic" is the file name of MS Gothic, not a face
    // name), its UI faces otherwise (Arial has no Japanese glyphs).
    const QStringList fallbacks =
        monospace_fallback
            ? QStringList{QStringLiteral("MS Gothic"), QStringLiteral("BIZ UDGothic")}
            : QStringList{QStringLiteral("Yu Gothic UI"), QStringLiteral("Meiryo UI"),
                          QStringLiteral("MS UI Gothic")};
    font.setFamilies(QStringList{family} + fallbacks);
#endif
    return font;
}

void set_width_in_characters(QLineEdit* field, int chars) {
    const QFontMetrics metrics(field->font());
    QStyleOptionFrame option;
    option.initFrom(field);
    option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth,
                                                                       &option, field)
                                         : 0;
    const QMargins text = field->textMargins();
    const QSize contents(
        metrics.horizontalAdvance(QLatin1Char('0')) * chars + text.left() + text.right() + 4,
        metrics.height());
    const QSize size =
        field->style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, field);
    field->setFixedWidth(size.width());
}

namespace {

// The option carries no text, so that styles add their frame but not their minimum text width.
void set_button_contents_size(QAbstractButton* button, const QSize& contents) {
    QStyleOptionButton option;
    option.initFrom(button);
    button->setFixedSize(
        button->style()->sizeFromContents(QStyle::CT_PushButton, &option, contents, button));
}

}  // namespace

void set_size_in_characters(QAbstractButton* button, int chars, int lines) {
    const QFontMetrics metrics(button->font());
    set_button_contents_size(button, QSize(metrics.horizontalAdvance(QLatin1Char('0')) * chars,
                                           metrics.lineSpacing() * lines));
}

void set_size_to_text(QAbstractButton* button) {
    const QFontMetrics metrics(button->font());
    const QSize text = metrics.size(Qt::TextShowMnemonic, button->text());
    const int padding = metrics.horizontalAdvance(QLatin1Char('0'));  // a little air either side
    set_button_contents_size(button, QSize(text.width() + 2 * padding, text.height()));
}

namespace {

// A number as QPixmap::load writes it into its cache keys: each byte in memory order, its low
// hexadecimal digit first.
template <class Number>
QString key_digits(Number value) {
    static constexpr char digits[] = "0123456789abcdef";
    QString text;
    const auto* byte = reinterpret_cast<const unsigned char*>(&value);
    for (std::size_t i = 0; i < sizeof value; ++i) {
        text += QLatin1Char(digits[byte[i] & 0xf]);
        text += QLatin1Char(digits[byte[i] >> 4]);
    }
    return text;
}

}  // namespace

void cache_style_pictures() {
    const QFileInfo file(
        QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png"));
    if (!file.exists()) return;
    QImageReader reader(file.filePath(), "png");
    reader.setAutoDetectImageFormat(false);
    const QImage picture = reader.read();
    if (picture.isNull()) return;
    // The key of QPixmap::load: path, modification time, size and the pixmap's type (0: a pixmap).
    const QString key = QStringLiteral("qt_pixmap") + file.absoluteFilePath() +
                        key_digits(static_cast<quint32>(file.lastModified().toSecsSinceEpoch())) +
                        key_digits(static_cast<quint64>(file.size())) +
                        key_digits(static_cast<quint32>(0));
    QPixmapCache::insert(key, QPixmap::fromImage(picture));
}

namespace {

class WholeGroupBoxFrames : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        if (element != PE_FrameGroupBox || frame == nullptr ||
            (frame->features & QStyleOptionFrame::Flat) != 0) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        QPen pen(option->palette.color(QPalette::Mid));
        pen.setCosmetic(true);  // one device pixel wide, whatever the scale
        pen.setWidth(0);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
};

}  // namespace

void draw_group_box_frames_whole() {
#ifdef _WIN32
    QApplication::setStyle(new WholeGroupBoxFrames(QApplication::style()->name()));
#endif
}

void set_background(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    // Only a button's own face; a container's colour must not reach the buttons inside it.
    if (qobject_cast<QAbstractButton*>(widget)) palette.setColor(QPalette::Button, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void set_foreground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

}  // namespace tavrelle
