// The cache of scaled copies: sizes in powers of two, least recently used dropped past the budget,
// a changed file read again, and many threads at once.

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <limits>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "imaging/scaled_image_cache.h"

namespace tavrelle::imaging {
namespace {

std::string write_solid_png(const QTemporaryDir& folder, const QString& name, QSize size,
                            const QColor& colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = folder.filePath(name);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path.toStdString();
}

TEST(ScaledImageCacheTest, ServesPowersOfTwoBetweenItsLimits) {
    const struct {
        double needed;
        int side;
    } cases[] = {
        {0, 32},      {-5, 32},     {std::numeric_limits<double>::quiet_NaN(), 32},
        {32, 32},     {32.5, 64},   {160, 256},
        {256, 256},   {4000, 4096}, {std::numeric_limits<double>::infinity(), 4096},
        {1e12, 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.needed);
        EXPECT_EQ(ScaledImageCache::bucket_side(c.needed), c.side);
    }
}

TEST(ScaledImageCacheTest, DropsTheLeastRecentlyUsedPastItsBudget) {
    QTemporaryDir folder;
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i)
        paths.push_back(
            write_solid_png(folder, QStringLiteral("%1.png").arg(i), {64, 64}, Qt::red));
    std::vector<FileStamp> stamps;
    for (const auto& path : paths) stamps.push_back(file_stamp(path));
    const auto image = [&](ScaledImageCache& cache, int i) {
        return cache.image(paths[i], ImageKind::raster, stamps[i], 64);
    };
    const std::size_t one = 64 * 64 * 4;
    ScaledImageCache cache(2 * one);
    image(cache, 0);
    image(cache, 1);
    image(cache, 0);  // 1 is now the oldest
    image(cache, 2);
    EXPECT_EQ(cache.bytes(), 2 * one);
    ASSERT_TRUE(QFile::remove(QString::fromStdString(paths[0])));
    ASSERT_TRUE(QFile::remove(QString::fromStdString(paths[1])));
    EXPECT_FALSE(image(cache, 0).isNull());  // kept
    EXPECT_TRUE(image(cache, 1).isNull());   // dropped, and its file is gone
}

// A stamp names one version of the file: a new version is decoded afresh, while the copy of the
// old one serves whoever still asks for it. find never decodes.
TEST(ScaledImageCacheTest, AChangedFileIsAnotherPicture) {
    QTemporaryDir folder;
    const std::string path = write_solid_png(folder, QStringLiteral("a.png"), {80, 40}, Qt::red);
    const FileStamp before = file_stamp(path);
    ScaledImageCache cache;
    EXPECT_FALSE(cache.find(path, ImageKind::raster, before, 64));
    EXPECT_EQ(cache.image(path, ImageKind::raster, before, 64).pixelColor(5, 5), QColor(Qt::red));
    ASSERT_TRUE(cache.find(path, ImageKind::raster, before, 64));

    write_solid_png(folder, QStringLiteral("a.png"), {100, 50}, Qt::blue);
    const FileStamp after = file_stamp(path);
    ASSERT_NE(after, before);
    EXPECT_FALSE(cache.find(path, ImageKind::raster, after, 64));
    const QImage changed = cache.image(path, ImageKind::raster, after, 64);
    EXPECT_EQ(changed.size(), QSize(64, 32));
    EXPECT_EQ(changed.pixelColor(5, 5), QColor(Qt::blue));
    const auto old = cache.find(path, ImageKind::raster, before, 64);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->pixelColor(5, 5), QColor(Qt::red));

    EXPECT_EQ(file_stamp(folder.filePath(QStringLiteral("none.png")).toStdString()).size, -1);
}

// Threads that read, decode and drop copies at the same time all get the right picture at the
// right size, and the cache ends within its budget (the sanitizer build watches the rest).
TEST(ScaledImageCacheTest, ManyThreadsShareOneCache) {
    QTemporaryDir folder;
    constexpr int FILES = 6;
    std::vector<std::string> paths;
    std::vector<FileStamp> stamps;
    std::vector<QColor> colours;
    for (int i = 0; i < FILES; ++i) {
        colours.push_back(QColor::fromHsv(i * 60, 255, 255));
        paths.push_back(
            write_solid_png(folder, QStringLiteral("%1.png").arg(i), {300, 200}, colours.back()));
        stamps.push_back(file_stamp(paths.back()));
    }
    const std::size_t budget = 4 * 128 * 86 * 4;  // a few of the 128 px copies
    ScaledImageCache cache(budget);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int n = 0; n < 150; ++n) {
                const int file = (n * 7 + t) % FILES;
                const double needed = n % 3 == 0 ? 40 : n % 3 == 1 ? 100 : 128;
                const int side = ScaledImageCache::bucket_side(needed);
                const QImage image =
                    n % 5 == 4 ? cache.find(paths[file], ImageKind::raster, stamps[file], needed)
                                     .value_or(QImage())
                               : cache.image(paths[file], ImageKind::raster, stamps[file], needed);
                if (n % 5 == 4 && image.isNull()) continue;  // not there: find does not decode
                if (image.width() != side || image.pixel(1, 1) != colours[file].rgb()) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_LE(cache.bytes(), budget);
    EXPECT_GT(cache.bytes(), 0u);
}

// A decode that is called off gives no picture and leaves nothing behind: the next request reads
// the file again.
TEST(ScaledImageCacheTest, AStoppedDecodeIsNotRemembered) {
    QTemporaryDir folder;
    const std::string path = write_solid_png(folder, QStringLiteral("a.png"), {600, 400}, Qt::red);
    const FileStamp stamp = file_stamp(path);
    ScaledImageCache cache;
    std::stop_source stop;
    stop.request_stop();
    EXPECT_TRUE(cache.image(path, ImageKind::raster, stamp, 512, stop.get_token()).isNull());
    EXPECT_TRUE(load_scaled_image(path, ImageKind::raster, 512, stop.get_token()).isNull());
    EXPECT_FALSE(cache.find(path, ImageKind::raster, stamp, 512));
    EXPECT_EQ(cache.bytes(), 0u);
    EXPECT_EQ(cache.image(path, ImageKind::raster, stamp, 512).width(), 512);
}

}  // namespace
}  // namespace tavrelle::imaging
