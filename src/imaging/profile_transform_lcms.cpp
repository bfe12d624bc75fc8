/*
 * Opens an ICC profile from memory and builds a Little CMS transform from it to 8-bit sRGB. make()
 * turns away a profile whose colour space differs from the model's, then picks the matching 16-bit
 * sample layout. The object it returns owns just the transform handle, which apply() runs over
 * `width` pixels.
 */
#include "imaging/profile_transform.h"

#include <lcms2.h>

#include <mutex>

namespace tavrelle::imaging {

namespace {

cmsColorSpaceSignature signature_of(ColourModel model) {
    switch (model) {
        case ColourModel::grey:
            return cmsSigGrayData;
        case ColourModel::cmyk:
            return cmsSigCmykData;
        case ColourModel::lab:
            return cmsSigLabData;
        default:
            return cmsSigRgbData;
    }
}

cmsUInt32Number input_format(ColourModel model, bool inverted) {
    switch (model) {
        case ColourModel::grey:
            return TYPE_GRAY_16;
        case ColourModel::cmyk:
            // Reversed samples count ink down: 65535 is no ink, 0 is full ink.
            return inverted ? TYPE_CMYK_16_REV : TYPE_CMYK_16;
        case ColourModel::lab:
            return TYPE_Lab_16;
        default:
            return TYPE_RGB_16;
    }
}

class LcmsTransform final : public ProfileTransform {
  public:
    explicit LcmsTransform(cmsHTRANSFORM transform) : transform_(transform) {}
    ~LcmsTransform() override { cmsDeleteTransform(transform_); }
    void apply(const std::uint16_t* colours, int width, QRgb* out) const override {
        // TYPE_BGRA_8 is QRgb's layout in memory on the little-endian machines we build for.
        cmsDoTransform(transform_, colours, out, static_cast<cmsUInt32Number>(width));
    }

  private:
    cmsHTRANSFORM transform_;
};

}  // namespace

std::unique_ptr<ProfileTransform> ProfileTransform::make(ColourModel model, const QByteArray& icc,
                                                         bool cmyk_inverted) {
    // A damaged profile is reported through Little CMS's one global handler; the file then
    // simply takes the untagged rules.
    static std::once_flag quiet;
    std::call_once(quiet,
                   [] { cmsSetLogErrorHandler([](cmsContext, cmsUInt32Number, const char*) {}); });
    cmsHPROFILE source =
        cmsOpenProfileFromMem(icc.constData(), static_cast<cmsUInt32Number>(icc.size()));
    if (!source) return nullptr;
    // The input format fixes the samples per pixel, 4 for CMYK but 3 for RGB, so profile and model
    // must agree.
    if (cmsGetColorSpace(source) != signature_of(model)) {
        cmsCloseProfile(source);
        return nullptr;
    }
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // Without cmsFLAGS_COPY_ALPHA the fourth output byte is skipped, so alpha keeps what `out`
    // held before.
    cmsHTRANSFORM transform =
        cmsCreateTransform(source, input_format(model, cmyk_inverted), srgb, TYPE_BGRA_8,
                           INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    // The finished transform needs neither profile; closing both before the null check frees them
    // on failure too.
    cmsCloseProfile(srgb);
    cmsCloseProfile(source);
    if (!transform) return nullptr;
    return std::make_unique<LcmsTransform>(transform);
}

}  // namespace tavrelle::imaging
