// The colour readers of a build that has libtiff, libjpeg or Little CMS as a module of its own
// (tavrelle_colour_readers, with tiff_reader.cpp, jpeg_reader.cpp and profile_transform_lcms.cpp
// inside): loaded at the first TIFF, the first JPEG that Qt's reader would draw in wrong colours
// or the first profile, so that the program starts without those libraries and what they bring.
// Without the module TIFF files are unreadable, Qt reads every JPEG and no profile is used, as with
// the stubs.

#include <memory>

#include "imaging/jpeg_reader.h"
#include "imaging/profile_transform.h"
#include "imaging/reader_module.h"
#include "imaging/tiff_reader.h"

namespace tavrelle::imaging {

namespace {

const ReaderModule<ColourReaderEntries>& module() {
    static const ReaderModule<ColourReaderEntries> loaded("tavrelle_colour_readers",
                                                          "tavrelle_colour_reader_entries");
    return loaded;
}

}  // namespace

std::optional<QSize> tiff_pixel_size(QIODevice& file, const QString& name) {
    if (!module()) return std::nullopt;
    QSize size;
    if (!module()->tiff_pixel_size(file, name, size)) return std::nullopt;
    return size;
}

QImage read_tiff(QIODevice& file, const QString& name, int max_side) {
    QImage image;
    if (module()) module()->read_tiff(file, name, max_side, image);
    return image;
}

std::optional<QImage> read_colour_managed_jpeg(QIODevice& file, int max_side) {
    if (!module()) return std::nullopt;
    QImage image;
    if (!module()->read_colour_managed_jpeg(file, max_side, image)) return std::nullopt;
    return image;
}

std::optional<JpegRegion> read_jpeg_region(QIODevice& file, const QRect& region, QSize wanted,
                                           std::stop_token stop) {
    if (!module()) return std::nullopt;
    JpegRegion part;
    if (!module()->read_jpeg_region(file, region, wanted, std::move(stop), part))
        return std::nullopt;
    return part;
}

QByteArray encode_jpeg(const QImage& picture, int quality, bool full_chroma) {
    QByteArray jpeg;
    if (module()) module()->encode_jpeg(picture, quality, full_chroma, jpeg);
    return jpeg;
}

std::unique_ptr<ProfileTransform> ProfileTransform::make(ColourModel model, const QByteArray& icc,
                                                         bool cmyk_inverted) {
    if (!module()) return nullptr;
    return std::unique_ptr<ProfileTransform>(
        module()->make_profile_transform(model, icc, cmyk_inverted));
}

}  // namespace tavrelle::imaging
