#pragma once

// An ICC profile's transform into sRGB, for srgb_converter.h: Little CMS in
// profile_transform_lcms.cpp; a build without it compiles profile_transform_none.cpp, where no
// profile is used.

#include <QByteArray>
#include <QRgb>

#include <cstdint>
#include <memory>

#include "imaging/srgb_converter.h"

namespace tavrelle::imaging {

class ProfileTransform {
  public:
    virtual ~ProfileTransform() = default;
    // Null when the profile cannot be read or describes another colour space than `model`.
    static std::unique_ptr<ProfileTransform> make(ColourModel model, const QByteArray& icc,
                                                  bool cmyk_inverted);
    // `width` pixels of colour samples only (16 bits each), to opaque-less ARGB (alpha left 0).
    virtual void apply(const std::uint16_t* colours, int width, QRgb* out) const = 0;
};

}  // namespace tavrelle::imaging
