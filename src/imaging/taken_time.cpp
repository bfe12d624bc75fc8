/*
 * Looks for an Exif date first and falls back to the file's modification time, split into calendar
 * and clock fields.
 */
#include "imaging/taken_time.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include "imaging/image_headers.h"

namespace tavrelle::imaging {

std::optional<TakenTime> read_taken_time(const std::string& path) {
    const QString file_name = QString::fromStdString(path);
    QFile file(file_name);
    if (file.open(QIODevice::ReadOnly)) {
        if (const std::optional<TakenTime> taken = read_exif_date_taken(file)) return taken;
    }
    // Reached also when the file exists but cannot be opened, so such a file still gets its
    // modification time.
    const QFileInfo info(file_name);
    const QDateTime modified = info.lastModified();
    if (!info.exists() || !modified.isValid()) return std::nullopt;
    const QDate date = modified.date();
    const QTime time = modified.time();
    return TakenTime{date.year(), date.month(),  date.day(),
                     time.hour(), time.minute(), time.second()};
}

}  // namespace tavrelle::imaging
