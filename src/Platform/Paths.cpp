#include "Platform/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane::paths {

std::filesystem::path home() {
    if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') {
        return h;
    }
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        return pw->pw_dir;
    }
    return "/";
}

std::filesystem::path applicationSupport() {
    auto parent = home() / "Library" / "Application Support";
    auto folder = parent / "Quorvane";
    std::error_code ignored;
    std::filesystem::create_directories(parent, ignored);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::runtime_error("Can't create " + folder.string() + ": " + std::strerror(errno));
    }
    return folder;
}

std::filesystem::path deckFolder() {
    return home() / ".config" / "quorvane";
}

std::string tildePath(const std::filesystem::path& path) {
    std::string text = path.string();
    std::string prefix = home().string();
    if (!prefix.ends_with('/')) {
        prefix += '/';
    }
    if (prefix.size() > 1 && text.starts_with(prefix)) {
        return "~/" + text.substr(prefix.size());
    }
    return text;
}

} // namespace quorvane::paths
