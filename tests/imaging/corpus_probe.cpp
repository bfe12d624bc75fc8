// One file through the readers as the program reads it: probe, then a 256-pixel decode. Prints a
// line "kind width_pt height_pt decoded_width decoded_height mean_red mean_green mean_blue
// milliseconds" (decoded 0 0 when the decode gives nothing). For scripts/corpus-run, which runs
// it once per file under a time limit; not a test.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include <cstdio>
#include <string>

#include "imaging/image_probe.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [SIDE] [OUT.png]\n", argv[0]);
        return 2;
    }
    namespace imaging = tavrelle::imaging;
    const int side = argc > 2 ? std::stoi(argv[2]) : 256;
    QElapsedTimer timer;
    timer.start();
    imaging::ImageProbe probe;
    try {
        probe = imaging::probe_image(argv[1]);
    } catch (const imaging::ImageError& error) {
        std::printf("error\n");
        return 1;
    }
    QImage image = imaging::load_scaled_image(argv[1], probe.kind, side);
    const qint64 ms = timer.elapsed();
    double sums[3] = {0, 0, 0};
    if (!image.isNull()) {
        image = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                sums[0] += qRed(p);
                sums[1] += qGreen(p);
                sums[2] += qBlue(p);
            }
        const double n = static_cast<double>(image.width()) * image.height();
        for (double& s : sums) s /= n;
        if (argc > 3) image.save(QString::fromLocal8Bit(argv[3]));
    }
    static const char* const kinds[] = {"raster", "pdf", "psd", "unreadable"};
    std::printf("%s %.3f %.3f %d %d %.1f %.1f %.1f %lld\n", kinds[static_cast<int>(probe.kind)],
                probe.width_pt, probe.height_pt, image.width(), image.height(), sums[0], sums[1],
                sums[2], static_cast<long long>(ms));
    return 0;
}
