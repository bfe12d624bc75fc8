#pragma once

// The export benchmarks' photos: noisy gradients with a disc, as hard to decode as photos are,
// made on all cores the first time into a folder under the build tree and kept there; and the
// peak resident size of the process, for the children that export them.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QRunnable>
#include <QString>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace tavrelle::bench {

// Photo `index` of `size`: its colours, and where its disc lies, vary with the index.
inline QImage make_photo(int index, QSize size) {
    QImage photo(size, QImage::Format_RGB32);
    const double w = size.width(), h = size.height();
    {
        QPainter painter(&photo);
        QLinearGradient gradient(0, 0, w, h);
        gradient.setColorAt(0, QColor::fromHsv((index * 37) % 360, 170, 230));
        gradient.setColorAt(1, QColor::fromHsv((index * 37 + 140) % 360, 200, 70));
        painter.fillRect(photo.rect(), gradient);
        painter.setBrush(QColor::fromHsv((index * 53) % 360, 120, 250));
        painter.drawEllipse(QPointF(w / 5 + (index % 9) * w / 15, h / 2), w * 0.15, h * 0.19);
    }
    // Grain, so that the files are as hard to decode as photos are.
    QRandomGenerator random(static_cast<quint32>(index));
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            const int grain = static_cast<int>(random.bounded(25u)) - 12;
            const QRgb p = line[x];
            line[x] =
                qRgb(std::clamp(qRed(p) + grain, 0, 255), std::clamp(qGreen(p) + grain, 0, 255),
                     std::clamp(qBlue(p) + grain, 0, 255));
        }
    }
    return photo;
}

// The paths of `count` photos of `size` at JPEG `quality` in `folder`, made there the first time.
inline std::vector<std::string> photos(const QString& folder_path, int count, QSize size,
                                       int quality) {
    const QDir folder(folder_path);
    const QString done = folder.filePath(QStringLiteral("complete"));
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i)
        paths.push_back(
            folder.filePath(QStringLiteral("photo_%1.jpg").arg(i, 3, 10, QLatin1Char('0')))
                .toStdString());
    if (QFile::exists(done)) return paths;
    std::fprintf(stderr, "making %d photos in %s\n", count, qPrintable(folder.path()));
    QDir().mkpath(folder.path());
    QThreadPool pool;
    for (int i = 0; i < count; ++i)
        pool.start(QRunnable::create([i, size, quality, path = QString::fromStdString(paths[i])] {
            make_photo(i, size).save(path, "jpeg", quality);
        }));
    pool.waitForDone();
    QFile(done).open(QIODevice::WriteOnly);
    return paths;
}

// VmHWM of this process, in KB; -1 where it cannot be read.
inline long peak_resident_kb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

}  // namespace tavrelle::bench
