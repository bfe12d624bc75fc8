// When a photo was taken: Exif DateTimeOriginal in JPEG and TIFF files, else the file's time.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "exif_jpeg.h"
#include "imaging/image_headers.h"
#include "imaging/taken_time.h"

namespace tavrelle::imaging {
namespace {

using test::put_field;
using test::tiff_with_date;

// QBuffer works on a QByteArray it can point to and may write to, so the const input is copied
// first. The copy is declared before the buffer and therefore outlives it.
std::optional<TakenTime> date_of(const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return read_exif_date_taken(buffer);
}

// The base picture for the JPEG rows. Used bare it must yield no date, so a date found after
// with_exif can only come from the structure put in.
const QByteArray JPEG = test::jpeg_bytes(QImage(8, 8, QImage::Format_RGB32));

TEST(TakenTime, ExifDatesTable) {
    const struct {
        const char* what;
        QByteArray file;
        std::optional<TakenTime> taken;
    } cases[] = {
        {"JPEG, little-endian", test::with_exif(JPEG, tiff_with_date("2024:05:01 12:34:56")),
         TakenTime{2024, 5, 1, 12, 34, 56}},
        {"JPEG, big-endian", test::with_exif(JPEG, tiff_with_date("1999:12:31 23:59:00", false)),
         TakenTime{1999, 12, 31, 23, 59, 0}},
        {"TIFF file", tiff_with_date("2020:02:29 06:07:08"), TakenTime{2020, 2, 29, 6, 7, 8}},
        {"dashes and no seconds", test::with_exif(JPEG, tiff_with_date("2021-03-04 05:06")),
         TakenTime{2021, 3, 4, 5, 6, 0}},
        {"no Exif at all", JPEG, std::nullopt},
        {"blank date", test::with_exif(JPEG, tiff_with_date("    :  :     :  :  ")), std::nullopt},
        {"zero date", test::with_exif(JPEG, tiff_with_date("0000:00:00 00:00:00")), std::nullopt},
        {"month 13", test::with_exif(JPEG, tiff_with_date("2024:13:01 00:00:00")), std::nullopt},
        {"hour 24", test::with_exif(JPEG, tiff_with_date("2024:01:01 24:00:00")), std::nullopt},
        {"cut off", test::with_exif(JPEG, tiff_with_date("2024:01:01 1")), std::nullopt},
        {"Exif without a date", test::with_exif(JPEG, test::exif_tiff(JPEG)), std::nullopt},
        {"a PNG", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(32, '\0'), std::nullopt},
        {"empty", QByteArray(), std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(date_of(row.file), row.taken);
    }
}

TEST(TakenTime, DamagedOffsetsAreSafe) {
    const QByteArray good = tiff_with_date("2024:05:01 12:34:56");
    // Every field of the structure in turn set to a large value: no crash, a date or none.
    for (int at = 4; at + 4 <= 44; at += 2) {
        // A fresh copy each round keeps exactly one field damaged at a time. The offsets run from
        // 4 to 40 in steps of 2, past the four bytes of byte order mark and magic number, so
        // values on any two-byte boundary are hit.
        QByteArray damaged = good;
        put_field(damaged, at, 0xFFFFFFF0u);
        SCOPED_TRACE(at);
        const std::optional<TakenTime> taken = date_of(test::with_exif(JPEG, damaged));
        // Losing the date is acceptable, but a date that is reported must be the original one:
        // damage must not turn into a different, plausible time.
        if (taken) {
            EXPECT_EQ(*taken, (TakenTime{2024, 5, 1, 12, 34, 56}));
        }
    }
}

TEST(TakenTime, FileTimeWhenNoExifNothingWhenNoFile) {
    QTemporaryDir dir;
    const QString with_date = dir.filePath(QStringLiteral("dated.jpg"));
    const QString plain = dir.filePath(QStringLiteral("plain.png"));
    // Each QFile closes at the end of its round, so the bytes are on disk before the time is set
    // or the file is read.
    for (const auto& [name, bytes] :
         {std::pair{with_date, test::with_exif(JPEG, tiff_with_date("2010:01:02 03:04:05"))},
          std::pair{plain, QByteArray("not a picture")}}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A QDateTime built from a date and a time alone is in local time. The expected result repeats
    // the same digits, so the file time must come back as local time and not as UTC.
    const QDateTime stamp(QDate(2015, 6, 7), QTime(8, 9, 10));
    {
        // setFileTime needs an open file, and ReadWrite keeps the contents where WriteOnly would
        // truncate them. The block closes the file before it is read below.
        QFile file(plain);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    // This file was modified just now, so an answer in 2010 shows that Exif takes precedence over
    // the file's time.
    EXPECT_EQ(read_taken_time(with_date.toStdString()), (TakenTime{2010, 1, 2, 3, 4, 5}));
    EXPECT_EQ(read_taken_time(plain.toStdString()), (TakenTime{2015, 6, 7, 8, 9, 10}));
    EXPECT_EQ(read_taken_time(dir.filePath(QStringLiteral("gone.jpg")).toStdString()),
              std::nullopt);
}

}  // namespace
}  // namespace tavrelle::imaging
