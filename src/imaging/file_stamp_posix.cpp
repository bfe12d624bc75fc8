// File stamps from one stat(2), which gives the kind, the size and the modification time in
// nanoseconds at once; QFileInfo would add a conversion of the time to local time.

#include <sys/stat.h>

#include "imaging/image_probe.h"

namespace tavrelle::imaging {

FileStamp file_stamp(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
    return {static_cast<qint64>(status.st_size),
            static_cast<qint64>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

}  // namespace tavrelle::imaging
