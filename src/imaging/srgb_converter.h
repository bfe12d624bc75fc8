#pragma once

// Pixels of any colour space a reader meets, turned into the sRGB that every picture is drawn in:
// with the file's own ICC profile where it brings one (Little CMS), else by the usual rules of an
// untagged file: RGB and grey are taken as sRGB, Lab as CIE L*a*b* under D50, and CMYK goes
// through a press profile built into the program (profiles/README.md: CGATS TR 001, perceptual),
// as prepress tools convert it. A build without Little CMS takes every file as untagged and CMYK
// as ink on white, (1 - C)(1 - K).

#include <QByteArray>
#include <QImage>
#include <QRgb>

#include <cstdint>
#include <memory>

namespace tavrelle::imaging {

enum class ColourModel { grey, rgb, cmyk, lab };
class ProfileTransform;

// The colour channels of a model: 1, 3, 4 or 3.
int colour_channels(ColourModel model);

class SrgbConverter {
  public:
    // `icc` is the file's profile (empty for none; one of another colour space is ignored, and
    // CMYK without a usable one takes the press profile).
    // `cmyk_inverted`: 0 means full ink (Photoshop's CMYK) rather than no ink (TIFF's).
    SrgbConverter(ColourModel model, const QByteArray& icc, bool cmyk_inverted = false);
    ~SrgbConverter();
    SrgbConverter(const SrgbConverter&) = delete;
    SrgbConverter& operator=(const SrgbConverter&) = delete;

    ColourModel model() const { return model_; }
    bool uses_profile() const { return transform_ != nullptr; }

    // One row of `width` pixels, each colour_channels(model) 16-bit samples (0-65535; Lab's a and
    // b centred on 32896 as in ICC's encoding) followed by one alpha sample when `alpha`, written
    // to `out` as ARGB (opaque without alpha).
    void convert(const std::uint16_t* in, int width, bool alpha, QRgb* out) const;

  private:
    ColourModel model_;
    bool cmyk_inverted_;
    // When a profile decides: the file's own, or the press profile's (one for the process:
    // Little CMS takes 20 ms to make it).
    std::shared_ptr<const ProfileTransform> transform_;
};

// A picture decoded by Qt's readers whose profile Qt could not take (grey profiles, profiles of
// tables), converted through that profile; the picture as it is when the profile is of no use.
QImage converted_through_profile(const QImage& picture, const QByteArray& icc);

}  // namespace tavrelle::imaging
