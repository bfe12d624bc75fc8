#pragma once

// Photoshop documents through ImageMagick's Magick++: the composite image that the file keeps
// beside its layers (scene 0), read with the PSD decoder only.

#include <optional>

#include <QImage>
#include <QSize>
#include <QString>

#include "automation/builtin/image_resolution.h"

namespace tavrelle::host {

struct PsdInfo {
    QSize pixels;
    std::optional<Resolution> resolution;  // empty when the file declares none
};

// Size and resolution from the file's header ("ping": no pixels decoded); empty on failure.
std::optional<PsdInfo> ping_psd(const QString& path);

// The composite, scaled so that neither side exceeds max_side pixels; null on failure.
QImage read_psd_composite(const QString& path, int max_side);

}  // namespace tavrelle::host
