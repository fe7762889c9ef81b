#include "Desktop/InstalledApps.h"

#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace quorvane {

namespace {

namespace fs = std::filesystem;

// A folder's modification time, or none when it is not a folder.
using Modified = std::optional<std::pair<std::time_t, long>>;

Modified modified(const fs::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return std::nullopt;
    }
    return std::pair{info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

struct Read {
    std::vector<fs::path> folders{};
    // Each applications folder and every folder below it, as they were before the read.
    std::vector<std::pair<fs::path, Modified>> stamps{};
    // A folder changed within the last second: a change in the same clock tick would leave its
    // time as it is, so the next lookup reads again.
    bool recent = false;
    std::shared_ptr<const DesktopApps> apps{};

    bool changed() const {
        if (recent || folders != applicationFolders()) {
            return true;
        }
        for (const auto& [folder, time] : stamps) {
            if (modified(folder) != time) {
                return true;
            }
        }
        return false;
    }

    static Read now() {
        Read read{.folders = applicationFolders()};
        std::time_t second = std::time(nullptr);
        auto stamp = [&](const fs::path& folder) {
            Modified time = modified(folder);
            read.recent = read.recent || (time && time->first >= second - 1);
            read.stamps.emplace_back(folder, time);
        };
        for (const auto& folder : read.folders) {
            stamp(folder);
            std::error_code error;
            fs::recursive_directory_iterator walk(folder, error), end;
            for (; !error && walk != end; walk.increment(error)) {
                if (walk->is_directory(error)) {
                    stamp(walk->path());
                }
            }
        }
        read.apps = std::make_shared<const DesktopApps>(read.folders);
        return read;
    }
};

} // namespace

std::shared_ptr<const DesktopApps> InstalledApps::current() {
    static std::mutex mutex;
    static std::optional<Read> last;
    std::lock_guard lock(mutex);
    if (!last || last->changed()) {
        last = Read::now();
    }
    return last->apps;
}

} // namespace quorvane
