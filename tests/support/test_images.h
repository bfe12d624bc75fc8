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

// The peak signal-to-noise ratio of `a` against `b` (the same size), in dB over red, green and
// blue; 99 for identical pictures.
inline double psnr(const QImage& a, const QImage& b) {
    double squares = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int dr = qRed(p) - qRed(q), dg = qGreen(p) - qGreen(q), db = qBlue(p) - qBlue(q);
            squares += dr * dr + dg * dg + db * db;
        }
    const double mse = squares / (3.0 * a.width() * a.height());
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

// A picture of `size` with detail as photos have it: a gradient, thin light lines, a disc and a
// block, drawn at a quarter of the size and enlarged smoothly, so that every edge is soft.
inline QImage soft_detail_picture(QSize size) {
    const QSize small = size / 4;
    QImage drawn(small, QImage::Format_RGB32);
    QPainter painter(&drawn);
    QLinearGradient gradient(0, 0, small.width(), small.height());
    gradient.setColorAt(0, QColor(230, 120, 40));
    gradient.setColorAt(1, QColor(30, 60, 200));
    painter.fillRect(drawn.rect(), gradient);
    for (int x = 0; x < small.width(); x += 10)
        painter.fillRect(x, 0, 1 + 3 * x / small.width(), small.height(), Qt::white);
    painter.setBrush(QColor(20, 160, 60));
    painter.drawEllipse(QPoint(small.width() / 4, small.height() / 3), small.width() * 3 / 20,
                        small.height() * 3 / 20);
    painter.fillRect(small.width() * 3 / 4, small.height() * 3 / 4, small.width() / 6,
                     small.height() / 7, Qt::black);
    painter.end();
    return drawn.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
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
