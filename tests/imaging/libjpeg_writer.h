#pragma once

// JPEG files written through libjpeg itself, in forms that no other tool here writes: CMYK as
// plain CMYK (not YCCK) with or without Adobe's marker, progressive, or one scan per component.

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>
// jpeglib.h wants FILE and size_t declared first.
#include <jpeglib.h>

namespace tavrelle::test {

enum class JpegScans { one, progressive, one_per_component };

// A JPEG of `samples` (`components` 8-bit samples a pixel, rows in order): 3 components are RGB
// (stored as YCbCr), 4 are CMYK counted as Photoshop counts them (0 no ink in `samples`, stored
// down from 255).
inline QByteArray libjpeg_file(const std::vector<std::uint8_t>& samples, int width, int height,
                               int components, bool adobe_marker = true,
                               JpegScans scans = JpegScans::one) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    if (components == 4) jpeg_set_colorspace(&info, JCS_CMYK);
    jpeg_set_quality(&info, 100, TRUE);
    info.write_Adobe_marker = adobe_marker ? TRUE : FALSE;
    std::vector<jpeg_scan_info> script;
    if (scans == JpegScans::progressive) jpeg_simple_progression(&info);
    if (scans == JpegScans::one_per_component) {
        for (int c = 0; c < components; ++c) {
            jpeg_scan_info scan{};
            scan.comps_in_scan = 1;
            scan.component_index[0] = c;
            scan.Ss = 0;
            scan.Se = 63;
            script.push_back(scan);
        }
        info.scan_info = script.data();
        info.num_scans = components;
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * components);
    for (int y = 0; y < height; ++y) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::uint8_t v = samples[static_cast<std::size_t>(y) * row.size() + i];
            row[i] = static_cast<JSAMPLE>(components == 4 ? 255 - v : v);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray jpeg(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);
    return jpeg;
}

}  // namespace tavrelle::test
