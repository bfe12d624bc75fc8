#include "gui/picture_check.h"

#include "core/image_list.h"

namespace tavrelle {

bool is_placeable_picture(const std::string& path, const UndecodableFiles& undecodable) {
    if (!unreadable_files({path}).empty()) return false;
    imaging::ImageProbe probe;
    try {
        probe = imaging::probe_image(path);
    } catch (...) {
        return false;  // gone or closed since it was opened, or a reader that failed
    }
    if (probe.kind == imaging::ImageKind::unreadable) return false;
    const auto found = undecodable.find(path);
    return found == undecodable.end() || found->second != probe.stamp;
}

}  // namespace tavrelle
