// The entry of the colour readers' module (tavrelle_colour_readers): the TIFF reader, the reader of
// colour-managed JPEGs and the profile transforms, with libtiff, libjpeg and Little CMS, for the
// program, which loads the module at the first file that needs one of them
// (colour_readers_module.cpp). The module is linked -Bsymbolic, so that its own functions are the
// ones it calls, not the program's of the same name.

#include <memory>

#include "imaging/jpeg_reader.h"
#include "imaging/profile_transform.h"
#include "imaging/reader_module.h"
#include "imaging/tiff_reader.h"

extern "C" Q_DECL_EXPORT const tavrelle::imaging::ColourReaderEntries*
tavrelle_colour_reader_entries(tavrelle::imaging::NoteLibraryMessage note) {
    using namespace tavrelle::imaging;
    take_program_note(note);
    static const ColourReaderEntries entries{
        [](QIODevice& file, const QString& name, QSize& size) {
            const auto found = tiff_pixel_size(file, name);
            if (found) size = *found;
            return found.has_value();
        },
        [](QIODevice& file, const QString& name, int max_side, QImage& image) {
            image = read_tiff(file, name, max_side);
        },
        [](QIODevice& file, int max_side, QImage& image) {
            std::optional<QImage> read = read_colour_managed_jpeg(file, max_side);
            if (read) image = std::move(*read);
            return read.has_value();
        },
        [](ColourModel model, const QByteArray& icc, bool cmyk_inverted) {
            return ProfileTransform::make(model, icc, cmyk_inverted).release();
        },
        [](QIODevice& file, const QRect& region, QSize wanted, std::stop_token stop,
           JpegRegion& part) {
            std::optional<JpegRegion> read =
                read_jpeg_region(file, region, wanted, std::move(stop));
            if (read) part = std::move(*read);
            return read.has_value();
        },
        [](const QImage& picture, int quality, bool full_chroma, QByteArray& jpeg) {
            jpeg = encode_jpeg(picture, quality, full_chroma);
        },
    };
    return &entries;
}
