#include "Platform/Paths.h"

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace quorvane::paths {

namespace fs = std::filesystem;

namespace {

// An XDG base-directory variable: only an absolute path counts.
fs::path baseFolder(const char* variable, const fs::path& fallback) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') {
        return value;
    }
    return fallback;
}

} // namespace

fs::path home() {
    if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') {
        return h;
    }
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        return pw->pw_dir;
    }
    return "/";
}

fs::path dataHome(const fs::path& home) {
    return baseFolder("XDG_DATA_HOME", home / ".local" / "share");
}

fs::path configHome(const fs::path& home) {
    return baseFolder("XDG_CONFIG_HOME", home / ".config");
}

fs::path applicationSupportPath(const fs::path& home) {
    return dataHome(home) / "quorvane";
}

fs::path earlierApplicationSupport(const fs::path& home) {
    return home / "Library" / "Application Support" / "Quorvane";
}

fs::path deckFolder() {
    return configHome() / "quorvane";
}

std::string tildePath(const fs::path& path) {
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
