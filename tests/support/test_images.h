#pragma once

// Small picture files that the built-in document's tests place: one solid colour, so that a pixel
// read back anywhere inside the picture must have that colour, written in the format asked for.

#include <QColor>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

#include <cmath>
#include <cstdlib>

namespace tavrelle::test {

inline const QColor SOLID(200, 30, 40);
inline const QColor PAPER_WHITE(255, 255, 255);

// Writes a width × height picture of one colour to path, at 72 ppi so that a pixel is a point.
// The suffix picks the format; ".pdf" writes a page of that size in points.
inline bool write_solid_image(const QString& path, int width, int height,
                              const QColor& colour = SOLID) {
    if (path.endsWith(QStringLiteral(".pdf"))) {
        QPdfWriter writer(path);
        writer.setPageSize(
            QPageSize(QSizeF(width, height), QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        if (!painter.begin(&writer)) return false;
        painter.fillRect(QRect(0, 0, writer.width(), writer.height()), colour);
        return painter.end();
    }
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    const int dots_per_metre = static_cast<int>(std::lround(72 / 0.0254));
    image.setDotsPerMeterX(dots_per_metre);
    image.setDotsPerMeterY(dots_per_metre);
    return image.save(path, nullptr, 95);
}

// Near enough for lossy compression and resampling of a solid colour.
inline bool close_colour(const QColor& actual, const QColor& expected, int tolerance = 10) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

}  // namespace tavrelle::test
