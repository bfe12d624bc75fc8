/*
 * Always returns null from make(), so no profile is applied.
 */
#include "imaging/profile_transform.h"

namespace tavrelle::imaging {

std::unique_ptr<ProfileTransform> ProfileTransform::make(ColourModel, const QByteArray&, bool) {
    return nullptr;
}

}  // namespace tavrelle::imaging
