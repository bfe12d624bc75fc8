// Files whose headers declare far more than they hold, read within a bounded address space: each
// is refused (unreadable, or a placeholder's null picture) before the readers allocate what it
// declares. Every read runs in a child process whose address space may grow by 256 MB only, so a
// reader that allocates what such a header declares fails there, not in this program.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "exif_jpeg.h"
#include "imaging/image_probe.h"
#include "libjpeg_writer.h"

namespace tavrelle::imaging {
namespace {

constexpr qint64 MEMORY_ALLOWED = qint64{256} << 20;

qint64 address_space_now() {
    std::ifstream statm("/proc/self/statm");
    qint64 pages = 0;
    statm >> pages;
    return pages * sysconf(_SC_PAGESIZE);
}

QByteArray big_endian(std::uint32_t value, int width = 4) {
    QByteArray bytes(width, '\0');
    for (int i = 0; i < width; ++i) bytes[i] = static_cast<char>(value >> (8 * (width - 1 - i)));
    return bytes;
}

// A JPEG whose frame header declares `side` × `side` pixels; its data is that of a 16 × 16 one.
QByteArray declaring_side(QByteArray jpeg, int side) {
    for (qsizetype at = 2; at + 9 <= jpeg.size();) {
        const auto marker = static_cast<std::uint8_t>(jpeg[at + 1]);
        const int length =
            (static_cast<std::uint8_t>(jpeg[at + 2]) << 8) | static_cast<std::uint8_t>(jpeg[at + 3]);
        if (marker >= 0xC0 && marker <= 0xC2) {
            jpeg.replace(at + 5, 2, big_endian(static_cast<std::uint32_t>(side), 2));
            jpeg.replace(at + 7, 2, big_endian(static_cast<std::uint32_t>(side), 2));
            return jpeg;
        }
        at += 2 + length;
    }
    return {};
}

QByteArray small_jpeg(int components, test::JpegScans scans) {
    const std::vector<std::uint8_t> samples(16 * 16 * static_cast<std::size_t>(components), 90);
    return test::libjpeg_file(samples, 16, 16, components, true, scans);
}

// A PNG of 57 bytes: its header, then a chunk of `type` that declares a gigabyte.
QByteArray png_declaring_a_gigabyte(const char* type) {
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header = QByteArray("IHDR") + big_endian(64) + big_endian(64);
    header += QByteArray("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    png += big_endian(13) + header + QByteArray(4, '\0');
    png += big_endian(1u << 30) + QByteArray(type) + QByteArray(16, 'x');
    return png;
}

// A little-endian TIFF of one directory; each entry a SHORT or LONG in its value field.
struct TiffEntry {
    std::uint16_t tag, type;
    std::uint32_t value;
};
QByteArray tiff(const std::vector<TiffEntry>& entries) {
    QByteArray bytes("II*\0", 4);
    bytes += QByteArray(4, '\0');
    test::put_field(bytes, 4, 8);
    QByteArray directory(2 + 12 * static_cast<int>(entries.size()) + 4, '\0');
    directory.prepend("II");  // put_field takes its byte order from the first two bytes
    test::put_field(directory, 2, static_cast<std::uint32_t>(entries.size()), 2);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int at = 4 + 12 * static_cast<int>(i);
        test::put_field(directory, at, entries[i].tag, 2);
        test::put_field(directory, at + 2, entries[i].type, 2);
        test::put_field(directory, at + 4, 1);
        test::put_field(directory, at + 8, entries[i].value, entries[i].type == 3 ? 2 : 4);
    }
    bytes += directory.mid(2);
    bytes += QByteArray(64, '\x55');  // the pixel data there is
    return bytes;
}

constexpr std::uint16_t SHORT = 3, LONG = 4;

// A grey TIFF of side × side pixels whose one strip (or tile) declares `stored` bytes at 8 + 12 *
// 12 + 6 (the data after the directory), compressed by `compression`.
QByteArray tiff_declaring(std::uint32_t side, std::uint32_t stored, bool tiled,
                          std::uint16_t compression = 1) {
    const std::uint32_t data = 8 + 2 + 12 * 11 + 4;
    std::vector<TiffEntry> entries{{256, LONG, side},      {257, LONG, side},
                                   {258, SHORT, 8},        {259, SHORT, compression},
                                   {262, SHORT, 1},        {277, SHORT, 1}};
    if (tiled) {
        entries.insert(entries.end(), {{322, LONG, side}, {323, LONG, side}, {324, LONG, data},
                                       {325, LONG, stored}});
    } else {
        entries.insert(entries.end(), {{273, LONG, data}, {278, LONG, side}, {279, LONG, stored}});
    }
    entries.push_back({284, SHORT, 1});  // PlanarConfiguration: contiguous
    while (entries.size() < 11) entries.push_back({305, SHORT, 0});  // padding entries
    return tiff(entries);
}

// A Photoshop document's header: `version` 1 (PSD) or 2 (PSB), RGB.
QByteArray psd_header(int version, int channels, std::uint32_t side) {
    return QByteArray("8BPS") + big_endian(static_cast<std::uint32_t>(version), 2) +
           QByteArray(6, '\0') + big_endian(static_cast<std::uint32_t>(channels), 2) +
           big_endian(side) + big_endian(side) + big_endian(8, 2) + big_endian(3, 2);
}

struct Hostile {
    const char* name;
    QByteArray bytes;
    ImageKind kind;  // the reader it goes to
};

std::vector<Hostile> hostile_files() {
    using test::JpegScans;
    const QByteArray no_layers = big_endian(0) + big_endian(0);  // colour data, resources
    return {
        // libjpeg keeps the coefficients of every block of these: 12 to 25 GB.
        {"progressive-64250.jpg", declaring_side(small_jpeg(3, JpegScans::progressive), 64250),
         ImageKind::raster},
        {"scan-per-component-64250.jpg",
         declaring_side(small_jpeg(3, JpegScans::one_per_component), 64250), ImageKind::raster},
        {"progressive-cmyk-64250.jpg",
         declaring_side(small_jpeg(4, JpegScans::progressive), 64250), ImageKind::raster},
        // libpng allocates a chunk's declared length before reading it.
        {"text-chunk.png", png_declaring_a_gigabyte("tEXt"), ImageKind::raster},
        {"compressed-text-chunk.png", png_declaring_a_gigabyte("zTXt"), ImageKind::raster},
        {"palette-chunk.png", png_declaring_a_gigabyte("PLTE"), ImageKind::raster},
        {"calibration-chunk.png", png_declaring_a_gigabyte("cHRM"), ImageKind::raster},
        // A strip or tile of 900 MB stored in a file of 250 bytes; one that would decode to 900
        // MB from the bytes there are.
        {"strip.tif", tiff_declaring(30000, 900000000, false), ImageKind::raster},
        {"tile.tif", tiff_declaring(30000, 900000000, true), ImageKind::raster},
        {"lzw-strip.tif", tiff_declaring(30000, 64, false, 5), ImageKind::raster},
        // A large document with no room for its row table (56 channels × 300000 rows); one whose
        // resources section and profile claim 4 GB.
        {"rows.psb", psd_header(2, 56, 300000) + no_layers + QByteArray(8, '\0') + big_endian(1, 2),
         ImageKind::psd},
        {"resources.psd",
         psd_header(1, 3, 1000) + big_endian(0) + big_endian(0xFFFFFFF0u) + QByteArray("8BIM") +
             big_endian(0x040F, 2) + QByteArray(2, '\0') + big_endian(0xF0000000u) +
             QByteArray(64, 'x'),
         ImageKind::psd},
    };
}

// Files of each reader that load what reading takes (Qt's plug-ins, our reader module) before the
// address space is bounded.
std::vector<std::string> warm_up_files(const QTemporaryDir& dir) {
    std::vector<std::string> paths;
    const auto write = [&](const char* name, const QByteArray& bytes) {
        const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
        QFile out(QString::fromStdString(path));
        if (out.open(QIODevice::WriteOnly)) out.write(bytes);
        paths.push_back(path);
    };
    write("warm.jpg", small_jpeg(3, test::JpegScans::progressive));
    write("warm-cmyk.jpg", small_jpeg(4, test::JpegScans::progressive));
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    write("warm.png", png);
    return paths;
}

// In the child: the readers warmed up, the address space bounded, the file probed and read as
// the preview does.
bool refused_within_limit(const std::string& path, const Hostile& file,
                          const std::vector<std::string>& warm_up) {
    for (const std::string& warm : warm_up)
        if (load_scaled_image(warm, probe_image(warm).kind, 16).isNull()) return false;
    const auto bound = static_cast<rlim_t>(address_space_now() + MEMORY_ALLOWED);
    const rlimit limit{bound, bound};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return false;
    const ImageProbe probe = probe_image(path);
    const QImage picture = load_scaled_image(path, file.kind, 256);
    // The LZW strip is refused only when read: its stored bytes are there.
    const bool unreadable =
        probe.kind == ImageKind::unreadable || std::string(file.name) == "lzw-strip.tif";
    return unreadable && picture.isNull();
}

TEST(ReadLimitTest, HeadersThatDeclareMoreThanTheFileHoldsAreRefusedWithinTheLimit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory takes the address space";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir dir;
    const std::vector<std::string> warm_up = warm_up_files(dir);
    for (const Hostile& file : hostile_files()) {
        SCOPED_TRACE(file.name);
        ASSERT_FALSE(file.bytes.isEmpty());
        const std::string path = dir.filePath(QString::fromLatin1(file.name)).toStdString();
        QFile out(QString::fromStdString(path));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file.bytes);
        out.close();
        EXPECT_EXIT(std::_Exit(refused_within_limit(path, file, warm_up) ? 0 : 1),
                    ::testing::ExitedWithCode(0), "");
    }
}

// What the limit leaves readable: the same forms at their real size.
TEST(ReadLimitTest, SmallFilesOfTheSameFormsAreRead) {
    using test::JpegScans;
    QTemporaryDir dir;
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"progressive.jpg", small_jpeg(3, JpegScans::progressive)},
        {"scan-per-component.jpg", small_jpeg(3, JpegScans::one_per_component)},
        {"progressive-cmyk.jpg", small_jpeg(4, JpegScans::progressive)},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const std::string path = dir.filePath(QString::fromLatin1(file.name)).toStdString();
        QFile out(QString::fromStdString(path));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file.bytes);
        out.close();
        const ImageProbe probe = probe_image(path);
        ASSERT_EQ(probe.kind, ImageKind::raster);
        const QImage picture = load_scaled_image(path, probe.kind, 16);
        ASSERT_EQ(picture.size(), QSize(16, 16));
    }
}

}  // namespace
}  // namespace tavrelle::imaging
