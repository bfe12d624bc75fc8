// The formats print work is made of, read by this build: every case that make_format_cases.sh made
// into the folder TAVRELLE_FORMAT_CASES (CTest makes it first) probes to its natural size, and its
// thumbnail shows the picture the right way round in the right colours. The same program runs on
// Linux and, cross-built, under Wine.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <map>

#include "imaging/image_probe.h"
#include "imaging/srgb_converter.h"

namespace tavrelle::imaging {
namespace {

// Colour conversions differ in their last digits (CMYK without a profile, 16 to 8 bits, grey);
// the two colours of the picture are far further apart than this.
constexpr int COLOUR_TOLERANCE = 40;
constexpr int THUMBNAIL_SIDE = 64;
// Resolutions are stored as fractions (pixels per metre in PNG, 16.16 fixed point in PSD).
constexpr double SIZE_TOLERANCE_PT = 0.05;

// One line of cases.txt: "file kind width_pt height_pt red green blue".
void check_case(const QString& folder, const QStringList& fields) {
    static const std::map<QString, ImageKind> kinds{{QStringLiteral("raster"), ImageKind::raster},
                                                    {QStringLiteral("pdf"), ImageKind::pdf},
                                                    {QStringLiteral("psd"), ImageKind::psd}};
    ASSERT_EQ(fields.size(), 7);
    const std::string path = QDir(folder).filePath(fields[0]).toStdString();
    const ImageProbe probe = probe_image(path);
    ASSERT_EQ(probe.kind, kinds.at(fields[1]));
    EXPECT_NEAR(probe.width_pt, fields[2].toDouble(), SIZE_TOLERANCE_PT);
    EXPECT_NEAR(probe.height_pt, fields[3].toDouble(), SIZE_TOLERANCE_PT);

    const QImage thumbnail = load_scaled_image(path, probe.kind, THUMBNAIL_SIDE);
    ASSERT_FALSE(thumbnail.isNull());
    const double aspect = fields[2].toDouble() / fields[3].toDouble();
    ASSERT_EQ(thumbnail.width(), THUMBNAIL_SIDE);
    EXPECT_NEAR(thumbnail.height(), THUMBNAIL_SIDE / aspect, 1);
    const QColor colour = thumbnail.pixelColor(thumbnail.width() / 4, thumbnail.height() / 4);
    EXPECT_NEAR(colour.red(), fields[4].toInt(), COLOUR_TOLERANCE);
    EXPECT_NEAR(colour.green(), fields[5].toInt(), COLOUR_TOLERANCE);
    EXPECT_NEAR(colour.blue(), fields[6].toInt(), COLOUR_TOLERANCE);
}

TEST(FormatCases, EachCaseHasItsNaturalSizeAndItsPicture) {
    const QString folder = qEnvironmentVariable("TAVRELLE_FORMAT_CASES");
    ASSERT_FALSE(folder.isEmpty()) << "TAVRELLE_FORMAT_CASES names no folder";
    QFile list(QDir(folder).filePath(QStringLiteral("cases.txt")));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly | QIODevice::Text)) << list.fileName().toStdString();
    int cases = 0;
    while (!list.atEnd()) {
        const QStringList fields =
            QString::fromUtf8(list.readLine()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.isEmpty()) continue;
        ++cases;
        SCOPED_TRACE(fields.join(QLatin1Char(' ')).trimmed().toStdString());
        check_case(folder, fields);
    }
    EXPECT_GT(cases, 0) << "cases.txt lists no case";
}

// The program brings its press profile on every platform (a resource) and converts untagged CMYK
// through it: full cyan and black are the press's (Little CMS: 0, 174, 239 and 35, 31, 32), far
// from the (0, 255, 255) and (0, 0, 0) of (1 - C)(1 - K).
TEST(FormatCases, UntaggedCmykTakesTheBuiltInPressProfile) {
    const SrgbConverter converter(ColourModel::cmyk, {});
    EXPECT_TRUE(converter.uses_profile());
    const std::uint16_t inks[2][4] = {{65535, 0, 0, 0}, {0, 0, 0, 65535}};
    QRgb out[2] = {};
    converter.convert(inks[0], 1, false, &out[0]);
    converter.convert(inks[1], 1, false, &out[1]);
    EXPECT_NEAR(qGreen(out[0]), 174, 4);
    EXPECT_NEAR(qBlue(out[0]), 239, 4);
    EXPECT_NEAR(qRed(out[1]), 35, 4);
}

}  // namespace
}  // namespace tavrelle::imaging
