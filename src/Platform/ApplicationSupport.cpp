// The app's own folder, made on first use: apart from Paths.cpp, so that the hook helper, which
// only computes paths, links neither this nor the log.
#include "Platform/Log.h"
#include "Platform/Paths.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace quorvane::paths {

namespace fs = std::filesystem;

namespace {

// Makes the folder and its missing parents with `mode`.
void makeFolders(const fs::path& folder, mode_t mode) {
    fs::path made;
    for (const auto& part : folder) {
        made /= part;
        if (::mkdir(made.c_str(), mode) != 0 && errno != EEXIST) {
            throw std::runtime_error("Can't create " + made.string() + ": " + std::strerror(errno));
        }
    }
}

// Copies a folder's files, folders and links (a socket is left behind: the app makes it anew)
// into `target`, which must not exist.
void copyFolder(const fs::path& from, const fs::path& target) {
    fs::create_directory(target, from);
    for (auto entry = fs::recursive_directory_iterator(from);
         entry != fs::recursive_directory_iterator(); ++entry) {
        fs::path to = target / fs::relative(entry->path(), from);
        if (entry->is_symlink()) {
            fs::copy_symlink(entry->path(), to);
        } else if (entry->is_directory()) {
            fs::create_directory(to, entry->path());
        } else if (entry->is_regular_file()) {
            fs::copy_file(entry->path(), to);
        }
    }
}

// Moves an earlier build's folder into `folder`'s place; a folder on another file system is
// copied and then removed. On failure the earlier folder stays and the app starts afresh.
void moveEarlierFolder(const fs::path& earlier, const fs::path& folder) {
    static const Log log("app");
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(earlier, error))) {
        return;
    }
    try {
        if (::rename(earlier.c_str(), folder.c_str()) != 0) {
            if (errno != EXDEV) {
                throw fs::filesystem_error("rename", earlier, folder,
                                           std::error_code(errno, std::generic_category()));
            }
            fs::path copy = folder;
            copy += ".moving";
            fs::remove_all(copy);
            copyFolder(earlier, copy);
            fs::rename(copy, folder);
            fs::remove_all(earlier);
        }
        log.notice("Moved %{public}s to %{public}s", tildePath(earlier), tildePath(folder));
    } catch (const std::exception& failure) {
        log.error("Can't move %{public}s to %{public}s: %{public}s", tildePath(earlier),
                  tildePath(folder), std::string(failure.what()));
    }
}

} // namespace

fs::path applicationSupport() {
    static std::mutex moving;
    std::lock_guard lock(moving);
    fs::path folder = applicationSupportPath();
    std::error_code error;
    if (!fs::exists(fs::symlink_status(folder, error))) {
        makeFolders(folder.parent_path(), 0700);
        moveEarlierFolder(earlierApplicationSupport(), folder);
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::runtime_error("Can't create " + folder.string() + ": " + std::strerror(errno));
    }
    return folder;
}

} // namespace quorvane::paths
