#pragma once

// Picture files that the tests make for themselves: solid colours (a pixel read back anywhere
// inside the picture must have that colour), mid grey at an exact resolution, and a temporary
// folder to write them and raw bytes into.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <string>

namespace tavrelle::test {

inline const QColor SOLID(200, 30, 40);
inline const QColor PAPER_WHITE(255, 255, 255);

inline constexpr int DPM_254_PPI = 10000;  // 254 ppi: one pixel is exactly 0.1 mm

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

// An image of `size` pixels at 254 ppi, mid grey, with a coarse checkerboard (the only detail) in
// `detail` (pixel rectangle; empty for none).
inline QImage grey_image(QSize size, QRect detail = {}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    for (int y = detail.top(); y <= detail.bottom() && !detail.isEmpty(); ++y)
        for (int x = detail.left(); x <= detail.right(); ++x)
            image.setPixel(x, y, ((x / 32 + y / 32) % 2) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    image.setDotsPerMeterX(DPM_254_PPI);
    image.setDotsPerMeterY(DPM_254_PPI);
    return image;
}

// A fresh temporary folder that a test writes its files into (a fixture's base).
class FileFolder {
  protected:
    // Saves image under name (the suffix picks the format); the path.
    std::string write(const QString& name, const QImage& image) {
        const QString path = dir_.filePath(name);
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        return path.toStdString();
    }
    // Writes bytes as they are (a damaged file, a header alone); the path.
    std::string write_bytes(const QString& name, const QByteArray& bytes) {
        QFile file(dir_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName().toStdString();
    }

    QTemporaryDir dir_;
};

}  // namespace tavrelle::test
