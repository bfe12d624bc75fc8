// File stamps through QFileInfo, where there is no stat(2) with nanosecond times (Windows).

#include <QDateTime>
#include <QFileInfo>

#include "imaging/image_probe.h"

namespace tavrelle::imaging {

FileStamp file_stamp(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    if (!info.isFile()) return {};
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

}  // namespace tavrelle::imaging
