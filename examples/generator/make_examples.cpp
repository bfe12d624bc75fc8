// Draws the sample photos of examples/: landscapes, a flower, a city, a poster and a badge in
// several aspect ratios and formats, so that a new user has something to place without hunting for
// images. The pictures are painted (gradients, shapes, a little seeded grain), never downloaded, so
// the folder is reproducible and free of anyone's rights. Usage: tavrelle_make_examples
// OUTPUT_FOLDER

#include <Magick++.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Pixel density written into both the QImages and the PSD. QImage wants dots per metre, so
// canvas() converts it: 150 / 0.0254 is rounded to 5906. A picture 720 pixels wide is therefore
// 4.8 inches wide at its natural size.
constexpr double DOTS_PER_INCH = 150.0;

// The pixels start uninitialised, so each scene has to cover the whole area before it adds
// details. The 32-bit format also matters to grained(), which reads each scan line as QRgb values.
QImage canvas(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(DOTS_PER_INCH / 0.0254));
    image.setDotsPerMeterY(qRound(DOTS_PER_INCH / 0.0254));
    return image;
}

// A faint film grain keeps the photos from looking like flat clip art; seeded so that every run
// writes the same bytes. Only the JPEGs get it: lossless formats would grow tenfold.
QImage grained(QImage image, quint32 seed, int strength) {
    // One random number is drawn per pixel, row by row, so the output depends on the seed and on
    // the loop order.
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The upper bound is exclusive, hence the + 1: strength 4 gives -4 to 4. The same
            // delta goes to all three channels, which changes the brightness and hardly the hue.
            const int delta = random.bounded(-strength, strength + 1);
            const QRgb pixel = line[x];
            // Without the clamp a channel would wrap, because qRgb keeps only the low eight bits:
            // 254 + 4 = 258 would turn into 2.
            line[x] = qRgb(std::clamp(qRed(pixel) + delta, 0, 255),
                           std::clamp(qGreen(pixel) + delta, 0, 255),
                           std::clamp(qBlue(pixel) + delta, 0, 255));
        }
    }
    return image;
}

// The gradient spans exactly the given area, from its top edge to its bottom edge, so stacked
// bands each run through their own two colours. The scenes use it for water and sand too.
void sky(QPainter& painter, const QRectF& area, const QColor& top, const QColor& bottom) {
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillRect(area, gradient);
}

// Fills everything from a wavy line down to the bottom of the picture. y grows downwards, so a
// smaller base means a higher ridge. Whatever must stay visible below the line has to be painted
// afterwards.
void ridge(QPainter& painter, double width, double height, double base, double amplitude,
           double frequency, double phase, const QColor& colour) {
    QPainterPath path(QPointF(0, height));
    // Both ends are included, giving 65 points, so the line reaches the right edge at t = 1 before
    // the path drops to the corner.
    for (int x = 0; x <= 64; ++x) {
        const double t = x / 64.0;
        // The weights 0.6 and 0.4 add up to 1, so y stays within base plus or minus amplitude.
        // With a height of 480, base 0.68 and amplitude 0.06 keep it between 297.6 and 355.2. The
        // frequency is in radians across the full width.
        const double y = base + amplitude * (std::sin(t * frequency + phase) * 0.6 +
                                             std::sin(t * frequency * 2.7 + phase * 1.3) * 0.4);
        path.lineTo(t * width, y);
    }
    path.lineTo(width, height);
    path.closeSubpath();
    painter.fillPath(path, colour);
}

// Painted from back to front. The sun reaches down to 0.74 of the height and the first ridge lies
// between 0.62 and 0.74, so drawing the ridge later hides the sun's lower edge.
QImage sunset(int width, int height) {
    QImage image = canvas(width, height);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    sky(painter, image.rect(), QColor(0x2b, 0x1e, 0x5c), QColor(0xff, 0x9a, 0x4d));
    QRadialGradient sun(width * 0.62, height * 0.58, height * 0.16);
    sun.setColorAt(0, QColor(0xff, 0xf4, 0xc2));
    sun.setColorAt(0.7, QColor(0xff, 0xc8, 0x57));
    // Same colour with zero alpha, at the radius of the ellipse drawn below, so the rim fades into
    // the sky instead of ending in a hard edge.
    sun.setColorAt(1, QColor(0xff, 0xc8, 0x57, 0));
    painter.setBrush(sun);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(width * 0.62, height * 0.58), height * 0.16, height * 0.16);
    ridge(painter, width, height, height * 0.68, height * 0.06, 5.0, 0.4, QColor(0x6b, 0x2f, 0x4a));
    ridge(painter, width, height, height * 0.80, height * 0.05, 8.0, 1.9, QColor(0x2e, 0x16, 0x2c));
    // Painting is finished explicitly because the local painter would otherwise be destroyed only
    // after the return value has been formed.
    painter.end();
    return image;
}

QImage mountain_lake(int width, int height) {
    QImage image = canvas(width, height);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    sky(painter, QRectF(0, 0, width, height * 0.6), QColor(0x5d, 0x9c, 0xe6),
        QColor(0xd8, 0xec, 0xff));
    ridge(painter, width, height, height * 0.38, height * 0.12, 4.0, 2.2, QColor(0x8a, 0x9b, 0xb0));
    ridge(painter, width, height, height * 0.50, height * 0.06, 7.0, 0.3, QColor(0x3f, 0x6b, 0x4a));
    // The ridges were filled down to the bottom edge; the water now covers them from 0.6 of the
    // height, which makes the straight shoreline. It has to follow both ridges.
    sky(painter, QRectF(0, height * 0.6, width, height * 0.4), QColor(0x3c, 0x78, 0xa8),
        QColor(0x1b, 0x3a, 0x5a));
    painter.setPen(QPen(QColor(255, 255, 255, 60), 2));
    // Translucent glints, each a fifth of the width long, cycling through three start positions.
    // For i = 4 the line lies at 0.75 of the height and runs from 0.3 to 0.5 of the width.
    for (int i = 0; i < 12; ++i) {
        const double y = height * (0.63 + i * 0.03);
        painter.drawLine(QPointF(width * (0.1 + (i % 3) * 0.2), y),
                         QPointF(width * (0.3 + (i % 3) * 0.2), y));
    }
    painter.end();
    return image;
}

// Three bands share their edges at 0.55 and 0.8 of the height and together cover the canvas. A
// change to one band's height must be matched in its neighbour.
QImage seaside(int width, int height) {
    QImage image = canvas(width, height);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    sky(painter, QRectF(0, 0, width, height * 0.55), QColor(0x8e, 0xd1, 0xfc),
        QColor(0xf0, 0xf8, 0xff));
    sky(painter, QRectF(0, height * 0.55, width, height * 0.25), QColor(0x1c, 0x8a, 0xb8),
        QColor(0x0e, 0x5a, 0x86));
    sky(painter, QRectF(0, height * 0.8, width, height * 0.2), QColor(0xf2, 0xdb, 0xa9),
        QColor(0xd9, 0xb9, 0x7c));
    painter.setBrush(QColor(255, 255, 255, 220));
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 5; ++i) {
        const QPointF centre(width * (0.12 + i * 0.19), height * (0.15 + (i % 2) * 0.1));
        // The puffs are one horizontal radius apart, so neighbours overlap and read as one cloud.
        // At a height of 400 the step is 24 pixels and the cloud is 96 wide.
        for (int puff = 0; puff < 3; ++puff)
            painter.drawEllipse(centre + QPointF(puff * height * 0.06, 0), height * 0.06,
                                height * 0.04);
    }
    painter.end();
    return image;
}

QImage flower(int size) {
    QImage image = canvas(size, size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient ground(size / 2.0, size / 2.0, size * 0.7);
    ground.setColorAt(0, QColor(0x9c, 0xcc, 0x65));
    ground.setColorAt(1, QColor(0x2e, 0x5e, 0x2a));
    painter.fillRect(image.rect(), ground);
    // Moves the origin to the middle of the flower, so that the rotation below turns the petals
    // around that point.
    painter.translate(size * 0.55, size * 0.45);
    painter.setPen(Qt::NoPen);
    for (int petal = 0; petal < 12; ++petal) {
        QLinearGradient shade(0, 0, size * 0.3, 0);
        shade.setColorAt(0, QColor(0xff, 0xe0, 0xf0));
        shade.setColorAt(1, QColor(0xe9, 0x4f, 0x8a));
        painter.setBrush(shade);
        painter.drawEllipse(QRectF(0, -size * 0.05, size * 0.3, size * 0.1));
        // Twelve steps of 30 degrees make a full turn, so the petal count and the angle must
        // change together. The gradient turns with the painter, which keeps each petal's pale end
        // at the centre.
        painter.rotate(30);
    }
    painter.setBrush(QColor(0xf9, 0xc7, 0x2b));
    painter.drawEllipse(QPointF(0, 0), size * 0.07, size * 0.07);
    painter.end();
    return image;
}

QImage city_night(int width, int height) {
    QImage image = canvas(width, height);
    QPainter painter(&image);
    sky(painter, image.rect(), QColor(0x0b, 0x10, 0x2a), QColor(0x3a, 0x2a, 0x5e));
    // A fixed seed makes the skyline repeatable. Tower widths, tower tops and windows draw from
    // the same sequence, so an extra draw anywhere changes everything after it.
    QRandomGenerator random(5);
    double x = 0;
    // Towers are 5 to 13 percent of the width, 20 to 52 pixels at 400, with a gap of 2. The last
    // one may run past the right edge, where it is clipped.
    while (x < width) {
        const double tower = width * (0.05 + random.bounded(0.08));
        const double top = height * (0.25 + random.bounded(0.45));
        painter.fillRect(QRectF(x, top, tower, height - top), QColor(0x15, 0x18, 0x30));
        // Windows sit on a grid of 8 by 10 pixels, and about one in three is lit. A tower 20
        // pixels wide gets two columns, at offsets 4 and 12.
        for (double wy = top + 6; wy < height - 6; wy += 10)
            for (double wx = x + 4; wx < x + tower - 4; wx += 8)
                if (random.bounded(3) == 0)
                    painter.fillRect(QRectF(wx, wy, 3, 4), QColor(0xff, 0xd8, 0x7a));
        x += tower + 2;
    }
    painter.end();
    return image;
}

QImage tall_tree(int width, int height) {
    QImage image = canvas(width, height);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    sky(painter, image.rect(), QColor(0xc7, 0xe9, 0xfb), QColor(0xf6, 0xf0, 0xd9));
    painter.fillRect(QRectF(width * 0.45, height * 0.35, width * 0.1, height * 0.6),
                     QColor(0x6d, 0x4c, 0x2f));
    painter.setPen(Qt::NoPen);
    // Each ellipse is narrower, lower and lighter than the one before and overlaps it. The lowest
    // ends at 0.54 of the height, covering the top of the trunk, which starts at 0.35.
    for (int i = 0; i < 5; ++i) {
        painter.setBrush(QColor(0x2f + i * 12, 0x7d + i * 8, 0x32));
        const double w = width * (0.9 - i * 0.14);
        painter.drawEllipse(QRectF((width - w) / 2, height * (0.08 + i * 0.07), w, height * 0.18));
    }
    // Drawn last so that the grass hides the foot of the trunk, which reaches down to 0.95 of the
    // height.
    painter.fillRect(QRectF(0, height * 0.93, width, height * 0.07), QColor(0x55, 0x8b, 0x2f));
    painter.end();
    return image;
}

// The file suffix selects the format. A negative quality or compression leaves the writer's
// default in place. A failure is printed and returned, so the caller can go on with other
// pictures.
bool save(const QImage& image, const QString& path, int quality = -1, int compression = -1) {
    QImageWriter writer(path);
    if (quality >= 0) writer.setQuality(quality);
    if (compression >= 0) writer.setCompression(compression);
    if (writer.write(image)) return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
    return false;
}

// PSD goes through ImageMagick, the same library that reads the composite when the file is placed.
bool save_psd(const QImage& image, const QString& path) {
    try {
        // Three bytes per pixel in the order that "RGB" with CharPixel describes. Magick++ reads
        // the rows without gaps while QImage pads them to a multiple of four bytes, so the width
        // times three must be divisible by four: 240 pixels give 720 bytes.
        const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
        Magick::Image psd(rgb.width(), rgb.height(), "RGB", Magick::CharPixel, rgb.constBits());
        psd.density(Magick::Geometry(DOTS_PER_INCH, DOTS_PER_INCH));
        psd.resolutionUnits(Magick::PixelsPerInchResolution);
        psd.compressType(Magick::RLECompression);
        psd.write(path.toStdString());
        return true;
    } catch (const Magick::Exception& error) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), error.what());
        return false;
    }
}

// A vector page, as a designer's file would come: `paint` draws on a page of `size` in points.
bool save_vector_page(const QString& path, const QSizeF& size,
                      const std::function<void(QPainter&, const QRectF&)>& paint) {
    QPdfWriter writer(path);
    // ExactMatch keeps the given size from being replaced by a standard size that is merely close
    // to it.
    writer.setPageSize(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // At 72 dots per inch one painter unit is one point, so with the margins at zero the rectangle
    // passed to `paint` has the page size in points.
    writer.setResolution(72);
    writer.setCreator(QStringLiteral("tavrelle_make_examples"));
    QPainter painter;
    // If the writer cannot be opened, `paint` is not called.
    if (!painter.begin(&writer)) return false;
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(0, 0, writer.width(), writer.height()));
    return painter.end();
}

// An A5 flyer.
void poster(QPainter& painter, const QRectF& page) {
    QLinearGradient background(page.topLeft(), page.bottomRight());
    background.setColorAt(0, QColor(0xff, 0x6f, 0x61));
    background.setColorAt(1, QColor(0x6a, 0x4c, 0x93));
    painter.fillRect(page, background);
    painter.setPen(Qt::NoPen);
    const QColor circles[] = {QColor(0xff, 0xd1, 0x66), QColor(0x06, 0xd6, 0xa0),
                              QColor(0x11, 0x8a, 0xb2)};
    for (int i = 0; i < 3; ++i) {
        painter.setBrush(circles[i]);
        // Both radii come from the page width, which keeps the shapes round on a page that is not
        // square.
        painter.drawEllipse(
            QPointF(page.width() * (0.3 + i * 0.2), page.height() * (0.3 + i * 0.18)),
            page.width() * 0.18, page.width() * 0.18);
    }
    painter.setBrush(Qt::white);
    painter.drawRect(
        QRectF(page.width() * 0.1, page.height() * 0.85, page.width() * 0.8, page.height() * 0.04));
}

// A wide logo badge, as an illustration file saved with PDF content would hold it.
void badge(QPainter& painter, const QRectF& page) {
    painter.fillRect(page, QColor(0xf4, 0xf1, 0xe8));
    painter.setPen(QPen(QColor(0x1d, 0x3c, 0x6e), page.height() * 0.06));
    painter.setBrush(QColor(0xe6, 0x39, 0x46));
    painter.drawEllipse(page.center(), page.height() * 0.35, page.height() * 0.35);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1d, 0x3c, 0x6e));
    // The factor -1 or 1 mirrors the wing. On a page 200 points high the ring ends 76 points from
    // the centre, half its 12-point pen included, and the wings begin at 90.
    for (int side : {-1, 1}) {
        QPainterPath wing;
        const double x = page.center().x() + side * page.height() * 0.45;
        wing.moveTo(x, page.height() * 0.35);
        wing.lineTo(x + side * page.width() * 0.3, page.height() * 0.5);
        wing.lineTo(x, page.height() * 0.65);
        wing.closeSubpath();
        painter.drawPath(wing);
    }
}

}  // namespace

// Returns 2 for wrong usage, 1 if the folder or any picture could not be written, and 0 otherwise.
int main(int argc, char** argv) {
    // Painting needs no screen; this lets the generator run on a build machine without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    Magick::InitializeMagick(argv[0]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.exists() && !QDir().mkpath(out.path())) return 1;
    const auto at = [&](const char* name) { return out.filePath(QString::fromLatin1(name)); };

    // &= evaluates its right side even when ok is already false, so one failed picture does not
    // stop the rest; && would skip them.
    bool ok = true;
    ok &= save(grained(sunset(720, 480), 1, 4), at("01_sunset_3x2.jpg"), 82);
    ok &= save(grained(mountain_lake(420, 630), 2, 3), at("02_mountain_lake_2x3.jpg"), 82);
    ok &= save(grained(seaside(800, 400), 3, 3), at("03_seaside_2x1.jpg"), 82);
    ok &= save(flower(420), at("04_flower_1x1.png"));
    ok &= save(city_night(400, 300), at("05_city_night_4x3.tif"), -1, 1);
    ok &= save(tall_tree(240, 720), at("06_tall_tree_1x3.png"));
    ok &= save_vector_page(at("07_poster_a5.pdf"), QSizeF(420, 595), poster);
    // The lake scene again, smaller and flipped left to right. Its shapes are placed by fractions
    // of the size, so the composition adapts to the new ratio.
    ok &= save_psd(mountain_lake(240, 320).mirrored(true, false), at("08_lake_3x4.psd"));
    ok &= save_vector_page(at("09_badge_2x1.ai"), QSizeF(400, 200), badge);
    return ok ? 0 : 1;
}
