#include "imaging/file_detail.h"

#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "imaging/image_detail.h"
#include "imaging/image_headers.h"
#include "imaging/image_probe.h"
#include "imaging/library_messages.h"
#include "imaging/orientation.h"

namespace tavrelle::imaging {

namespace {

// How far the thumbnail's aspect ratio may stray from the picture's: cameras round the
// thumbnail's sides to whole pixels; a thumbnail letterboxed into another shape is no copy.
constexpr double THUMBNAIL_ASPECT_TOLERANCE = 0.03;
// Enough results for several folders of photos; past it the memory is given back all at once.
constexpr std::size_t MAX_REMEMBERED = 16384;

struct Remembered {
    FileStamp stamp;
    std::pair<double, double> centre;
};

std::mutex remembered_mutex;
std::unordered_map<std::string, Remembered> remembered;

double aspect(QSize size) {
    return static_cast<double>(size.width()) / size.height();
}

// The Exif thumbnail of a JPEG when it can stand for the picture: decodable, at least as large as
// the analysis copy and of the same shape.
std::optional<QImage> usable_thumbnail(const QString& name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const std::optional<QByteArray> bytes = read_exif_thumbnail(file);
    if (!bytes || !file.seek(0)) return std::nullopt;
    QImageReader reader(&file, "jpeg");
    reader.setAutoTransform(false);
    const QSize picture = reader.size();
    if (picture.isEmpty()) return std::nullopt;
    QImage thumbnail = QImage::fromData(*bytes, "JPEG");
    if (thumbnail.isNull() ||
        std::max(thumbnail.width(), thumbnail.height()) < DETAIL_ANALYSIS_SIDE)
        return std::nullopt;
    if (std::abs(aspect(thumbnail.size()) / aspect(picture) - 1) > THUMBNAIL_ASPECT_TOLERANCE)
        return std::nullopt;
    // Stored as the picture is stored: turned the same way.
    return oriented(thumbnail, read_orientation(file));
}

std::pair<double, double> analyse(const std::string& path, ImageKind kind) {
    if (kind == ImageKind::raster) {
        if (const auto thumbnail = usable_thumbnail(QString::fromStdString(path)))
            return detail_centre(*thumbnail);
    }
    return detail_centre(load_scaled_image(path, kind, DETAIL_ANALYSIS_SIDE));
}

}  // namespace

std::pair<double, double> file_detail_centre(const std::string& path, ImageKind kind) {
    const FileStamp stamp = file_stamp(path);
    std::string key = path;
    key += '\n';
    key += std::to_string(static_cast<int>(kind));
    {
        const std::lock_guard lock(remembered_mutex);
        if (const auto found = remembered.find(key);
            found != remembered.end() && found->second.stamp == stamp)
            return found->second.centre;
    }
    const std::pair<double, double> centre = [&] {
        const LibraryMessageScope messages(QString::fromStdString(path));
        return analyse(path, kind);
    }();
    if (stamp.size >= 0) {
        const std::lock_guard lock(remembered_mutex);
        if (remembered.size() >= MAX_REMEMBERED) remembered.clear();
        remembered[std::move(key)] = Remembered{stamp, centre};
    }
    return centre;
}

void forget_file_details() {
    const std::lock_guard lock(remembered_mutex);
    remembered.clear();
}

}  // namespace tavrelle::imaging
