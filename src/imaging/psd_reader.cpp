#include "imaging/psd_reader.h"

#include <mutex>
#include <string>

#include <Magick++.h>
#include <QFileInfo>

namespace tavrelle::imaging {

namespace {

// ImageMagick reads a file name as a small language ("coder:" prefixes, "|command", "@list",
// "[scene]" suffixes). An absolute path behind an explicit "psd:" prefix leaves none of that to
// the name's contents: the file is opened as a file and decoded by the PSD coder only.
std::string magick_name(const QString& path) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { Magick::InitializeMagick(nullptr); });
    return "psd:" + QFileInfo(path).absoluteFilePath().toStdString();
}

Magick::Image composite_image() {
    Magick::Image image;
    image.quiet(true);
    image.subImage(0);
    image.subRange(1);
    return image;
}

}  // namespace

bool can_read_psd() {
    return true;
}

QImage read_psd_composite(const QString& path, int max_side) {
    if (max_side < 1) return {};
    try {
        Magick::Image image = composite_image();
        image.read(magick_name(path));
        if (image.columns() > static_cast<std::size_t>(max_side) ||
            image.rows() > static_cast<std::size_t>(max_side)) {
            Magick::Geometry box(static_cast<std::size_t>(max_side),
                                 static_cast<std::size_t>(max_side));
            image.resize(box);  // keeps the aspect ratio
        }
        QImage result(static_cast<int>(image.columns()), static_cast<int>(image.rows()),
                      QImage::Format_RGBA8888);
        image.write(0, 0, image.columns(), image.rows(), "RGBA", MagickCore::CharPixel,
                    result.bits());
        return result;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace tavrelle::imaging
