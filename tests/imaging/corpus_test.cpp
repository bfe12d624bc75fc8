// Real files that other projects wrote for their own tests, read as the program reads them: the
// kind, the natural size, and how far the decoded picture is from a reference (psd-tools' own
// rendering, the RGB original of a Lab file, or ImageMagick's decode turned by its orientation).
// The copies in corpus/ always run; more of Pillow's files run when its source is in the cache
// (scripts/corpus-run fetches it).

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>

#include <string>
#include <utility>
#include <vector>

#include "imaging/image_probe.h"
#include "picture_compare.h"

namespace tavrelle::imaging {
namespace {

constexpr int SIDE = 256;

struct CorpusFile {
    const char* file;
    ImageKind kind;
    double width_pt, height_pt;  // 0: not checked
    const char* reference;  // a file beside it, "magick" for ImageMagick's decode, "" for none
    double max_difference;
};

void check(const QString& folder, const CorpusFile& c) {
    const std::string path = QDir(folder).filePath(QString::fromLatin1(c.file)).toStdString();
    SCOPED_TRACE(path);
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(path)));
    const ImageProbe probe = probe_image(path);
    EXPECT_EQ(probe.kind, c.kind);
    if (c.width_pt > 0) {
        EXPECT_NEAR(probe.width_pt, c.width_pt, 0.01);
        EXPECT_NEAR(probe.height_pt, c.height_pt, 0.01);
    }
    const QImage picture = load_scaled_image(path, probe.kind, SIDE);
    if (c.kind == ImageKind::unreadable) {
        EXPECT_TRUE(picture.isNull());
        return;
    }
    ASSERT_FALSE(picture.isNull()) << "probed readable, decoded to nothing";
    // The decoded copy has the natural size's shape.
    EXPECT_NEAR(static_cast<double>(picture.width()) / picture.height(),
                probe.width_pt / probe.height_pt, 0.05);
    const std::string reference = c.reference;
    if (reference.empty()) return;
    const QImage expected =
        reference == "magick"
            ? test::magick_pixels(path)
            : QImage(QDir(folder).filePath(QString::fromStdString(reference)));
    EXPECT_LE(test::mean_difference(picture, expected), c.max_difference);
}

QString corpus(const char* name) {
    return QStringLiteral(TAVRELLE_CORPUS_DIR "/") + QLatin1String(name);
}

TEST(CorpusTest, PsdToolsFiles) {
    const CorpusFile files[] = {
        {"levels_cmyk.psd", ImageKind::psd, 200, 200, "levels_cmyk.png", 1.5},
        // ImageMagick's Lab goes to sRGB by another white-point adaptation: a few units off.
        {"4x4_8bit_lab.psd", ImageKind::psd, 4, 4, "magick", 6},
        {"4x4_8bit_index_color.psd", ImageKind::psd, 4, 4, "", 0},
    };
    for (const CorpusFile& c : files) check(corpus("psd-tools"), c);
}

// A CMYK document whose composite is blank paper: its picture, a colour wheel, is in three spot
// colour channels (blue, fluorescent pink and yellow inks, each a transparent ink), drawn over it.
TEST(CorpusTest, SpotColoursAreDrawnOverTheComposite) {
    const std::string path = corpus("psd-tools").toStdString() + "/cmyk-spot.psd";
    const ImageProbe probe = probe_image(path);
    ASSERT_EQ(probe.kind, ImageKind::psd);
    const QImage picture = load_scaled_image(path, probe.kind, 320);
    ASSERT_EQ(picture.size(), QSize(320, 318));
    const struct {
        const char* where;
        QPoint at;
        QColor expected;
    } points[] = {
        // 73 % of the blue ink (0, 120, 191) and 9 % of the yellow: 69, 156, 189 by hand.
        {"left: blue", {40, 159}, QColor(69, 156, 189)},
        {"right: pink and yellow", {280, 159}, QColor(241, 95, 34)},
        {"top: yellow", {160, 20}, QColor(235, 224, 27)},
        {"bottom: blue and pink", {160, 300}, QColor(76, 47, 126)},
        {"centre: paper", {160, 159}, QColor(255, 255, 255)},
    };
    for (const auto& point : points) {
        SCOPED_TRACE(point.where);
        const QColor got = picture.pixelColor(point.at);
        EXPECT_NEAR(got.red(), point.expected.red(), 8);
        EXPECT_NEAR(got.green(), point.expected.green(), 8);
        EXPECT_NEAR(got.blue(), point.expected.blue(), 8);
    }
}

TEST(CorpusTest, PillowFiles) {
    const CorpusFile files[] = {
        {"tiff_strip_planar_16bit_RGB.tiff", ImageKind::raster, 100, 40, "magick", 1.5},
        {"tiff_tiled_planar_16bit_RGB.tiff", ImageKind::raster, 100, 40, "magick", 1.5},
        {"hopper.Lab.tif", ImageKind::raster, 96, 96, "hopper.tif", 3},
        {"hopper_orientation_6.jpg", ImageKind::raster, 128, 128, "magick", 3},
        // Black text on white: every edge pixel counts, so a turned page differs by tens.
        {"g4_orientation_6.tif", ImageKind::raster, 442.5, 66, "magick", 8},
        // Broken Exif resolutions: 72 ppi.
        {"exif-72dpi-int.jpg", ImageKind::raster, 500, 450, "magick", 3},
        {"broken_exif_dpi.jpg", ImageKind::raster, 100, 100, "magick", 3},
        {"invalid-exif-without-x-resolution.jpg", ImageKind::raster, 300, 200, "magick", 3},
        {"12bit.cropped.tif", ImageKind::unreadable, 0, 0, "", 0},
    };
    for (const CorpusFile& c : files) check(corpus("pillow"), c);
}

// Pillow's whole Tests/images, where scripts/corpus-run (or a developer) has fetched it.
QString cached_pillow_images() {
    QString cache = qEnvironmentVariable("TAVRELLE_CACHE");
    if (cache.isEmpty()) {
        const QString xdg = qEnvironmentVariable("XDG_CACHE_HOME");
        cache = (xdg.isEmpty() ? QDir::homePath() + QStringLiteral("/.cache") : xdg) +
                QStringLiteral("/tavrelle");
    }
    return cache + QStringLiteral("/pillow-src/pillow-9.4.0/Tests/images");
}

TEST(CorpusTest, CachedPillowFiles) {
    const QString folder = cached_pillow_images();
    if (!QFileInfo::exists(folder)) GTEST_SKIP() << "no Pillow source in " << folder.toStdString();
    // Each with ImageMagick's decode as the reference, or Pillow's own rendering where
    // ImageMagick's is wrong.
    std::vector<std::pair<std::string, std::string>> names;
    for (int o = 2; o <= 8; ++o) {
        names.emplace_back("hopper_orientation_" + std::to_string(o) + ".jpg", "magick");
        names.emplace_back("g4_orientation_" + std::to_string(o) + ".tif", "magick");
    }
    for (const char* name :
         {"tiff_16bit_RGB.tiff", "tiff_strip_planar_16bit_RGBa.tiff", "tiff_16bit_RGBa.tiff",
          "tiff_strip_cmyk_jpeg.tif", "hopper.iccprofile.tif", "hopper_gray_4bpp.tif",
          "photoshop-200dpi.jpg", "exif-200dpcm.jpg", "hopper.psd", "hopper_merged.psd",
          "tiff_tiled_planar_16bit_RGBa.tiff", "exif_imagemagick_orientation.png",
          "hopper_bw_500.png"})
        names.emplace_back(name, "magick");
    names.emplace_back("old-style-jpeg-compression.tif", "old-style-jpeg-compression.png");
    for (const auto& [name, reference] : names) {
        const bool psd = name.ends_with(".psd");
        // Bilevel pictures: every edge pixel counts.
        const double tolerance = name.starts_with("g4_") || name.ends_with("bw_500.png") ? 8 : 4;
        check(folder, {name.c_str(), psd ? ImageKind::psd : ImageKind::raster, 0, 0,
                       reference.c_str(), tolerance});
    }
}

}  // namespace
}  // namespace tavrelle::imaging
