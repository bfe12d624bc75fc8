#pragma once

// A PNG too large to make through QImage: 8-bit RGB, deflated row by row as it is written, so that
// neither the picture nor the file is ever held whole.

#include <zlib.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>
#include <functional>

namespace tavrelle::testing {

inline void write_png_chunk(QFile& file, const char* type, const QByteArray& data) {
    char length[4];
    qToBigEndian(static_cast<quint32>(data.size()), length);
    file.write(length, 4);
    const QByteArray body = QByteArray(type, 4) + data;
    file.write(body);
    char crc[4];
    qToBigEndian(static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(body.constData()),
                                            static_cast<uInt>(body.size()))),
                 crc);
    file.write(crc, 4);
}

// Writes a PNG of width × height to path, row y's pixels (three bytes each) filled by fill(y,
// pixels); false when the file cannot be written.
inline bool write_rgb_png_by_rows(const QString& path, int width, int height,
                                  const std::function<void(int y, unsigned char* pixels)>& fill) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write("\x89PNG\r\n\x1a\n", 8);
    QByteArray header(13, '\0');
    qToBigEndian(static_cast<quint32>(width), header.data());
    qToBigEndian(static_cast<quint32>(height), header.data() + 4);
    header[8] = 8;  // bits per channel
    header[9] = 2;  // RGB
    write_png_chunk(file, "IHDR", header);
    z_stream stream{};
    deflateInit(&stream, 1);
    QByteArray row(1 + 3 * width, '\0');  // filter byte 0, then the pixels
    QByteArray out(1 << 20, '\0');
    for (int y = 0; y <= height; ++y) {
        const bool last = y == height;
        if (!last) fill(y, reinterpret_cast<unsigned char*>(row.data()) + 1);
        stream.next_in = reinterpret_cast<Bytef*>(row.data());
        stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            const qsizetype produced = out.size() - static_cast<qsizetype>(stream.avail_out);
            if (produced > 0) write_png_chunk(file, "IDAT", out.left(produced));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    write_png_chunk(file, "IEND", {});
    return file.error() == QFileDevice::NoError;
}

}  // namespace tavrelle::testing
