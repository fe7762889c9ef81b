/*
 * Accepts a path only if it is absolute and stat, which follows links, finds a directory there at
 * that moment.
 */
#include "Workspaces/LocalFolder.h"

#include <sys/stat.h>

namespace quorvane {

std::optional<std::string> localFolder(const std::optional<std::string>& path) {
    if (!path || path->empty() || path->front() != '/') {
        return std::nullopt;
    }
    struct stat info {};
    if (::stat(path->c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return std::nullopt;
    }
    return path;
}

} // namespace quorvane
