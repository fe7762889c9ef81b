/*
 * Turns the name of a program into a path to run. resolveExecutable splits on whether the name
 * holds a slash: such a name goes through expandTilde and is not looked for on disk, while a bare
 * name is tried in the search directories in order until isExecutableFile accepts a candidate.
 */
#include "Process/ExecutableLookup.h"

#include "Platform/Paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

namespace {

std::optional<std::string> homeOfUser(const std::string& name) {
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // The entry's strings are stored in this buffer, so it must live until pw_dir has been copied.
    // 16384 is only a first size, since ERANGE doubles it.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd record{};
    passwd* found = nullptr;
    while (::getpwnam_r(name.c_str(), &record, buffer.data(), buffer.size(), &found) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (found == nullptr || found->pw_dir == nullptr) {
        return std::nullopt;
    }
    return std::string(found->pw_dir);
}

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    // Directories can pass X_OK too, so the regular-file test keeps a folder of the same name from
    // matching.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::string expandTilde(const std::string& path) {
    if (path.empty() || path[0] != '~') {
        return path;
    }
    auto slash = path.find('/');
    // For "~build/bin" the slash is at 6, so user is "build" and rest is "/bin"; a lone "~" leaves
    // both empty.
    std::string user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    std::string rest = slash == std::string::npos ? std::string() : path.substr(slash);
    if (user.empty()) {
        return paths::home().string() + rest;
    }
    if (auto home = homeOfUser(user)) {
        return *home + rest;
    }
    return path;
}

std::optional<std::filesystem::path>
resolveExecutable(const std::string& executable, const std::optional<std::filesystem::path>& folder,
                  const std::vector<std::string>& searchPath) {
    if (executable.find('/') != std::string::npos) {
        std::string expanded = expandTilde(executable);
        // "~name/x" of an unknown user comes back unchanged and so counts as relative here.
        if (folder && expanded[0] != '/') {
            return *folder / expanded;
        }
        return std::filesystem::path(expanded);
    }
    if (executable.empty()) {
        return std::nullopt;
    }
    for (const auto& directory : searchPath) {
        std::string candidate = directory;
        if (candidate.back() != '/') {
            candidate += '/';
        }
        candidate += executable;
        if (isExecutableFile(candidate)) {
            return std::filesystem::path(candidate);
        }
    }
    return std::nullopt;
}

} // namespace quorvane
