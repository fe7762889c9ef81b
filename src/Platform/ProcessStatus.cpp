#include "Platform/ProcessStatus.h"

#include "Platform/FileBytes.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace quorvane {

std::optional<std::string> readProcFile(const std::string& path) {
    return readFileBytes(path);
}

std::string procPath(std::int32_t pid, const char* file) {
    return "/proc/" + std::to_string(pid) + "/" + file;
}

std::optional<std::string> executablePath(std::int32_t pid) {
    char target[PATH_MAX];
    ssize_t length = ::readlink(procPath(pid, "exe").c_str(), target, sizeof target - 1);
    if (length <= 0) {
        return std::nullopt;
    }
    std::string path(target, static_cast<std::size_t>(length));
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.ends_with(deleted)) {
        path.resize(path.size() - deleted.size());
    }
    return path;
}

std::string fileName(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<ProcessStatus> ProcessStatus::parse(const std::string& text) {
    // "pid (name) state ppid pgrp session tty_nr tpgid ..."; the name may hold any bytes,
    // so it ends at the last parenthesis.
    std::size_t open = text.find('(');
    std::size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return std::nullopt;
    }
    ProcessStatus status;
    std::string_view head(text.data(), open);
    while (!head.empty() && head.back() == ' ') {
        head.remove_suffix(1);
    }
    auto [end, error] = std::from_chars(head.data(), head.data() + head.size(), status.pid);
    if (error != std::errc() || end != head.data() + head.size()) {
        return std::nullopt;
    }
    status.name = text.substr(open + 1, close - open - 1);
    std::istringstream rest(text.substr(close + 1));
    std::string state;
    long session = 0;
    long parent = 0, group = 0, tty = 0, foreground = 0;
    if (!(rest >> state >> parent >> group >> session >> tty >> foreground)) {
        return std::nullopt;
    }
    status.parent = static_cast<std::int32_t>(parent);
    status.group = static_cast<std::int32_t>(group);
    status.terminal = static_cast<std::int32_t>(tty);
    status.foregroundGroup = static_cast<std::int32_t>(foreground);
    // flags, minflt, cminflt, majflt, cmajflt, utime, stime, cutime, cstime, priority, nice,
    // num_threads, itrealvalue, then starttime.
    std::string skipped;
    int field = 0;
    while (field < 13 && rest >> skipped) {
        ++field;
    }
    std::uint64_t ticks = 0;
    if (field == 13 && rest >> ticks) {
        status.startTicks = ticks;
    }
    return status;
}

std::optional<ProcessStatus> ProcessStatus::read(std::int32_t pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    auto text = readProcFile(procPath(pid, "stat"));
    if (!text) {
        return std::nullopt;
    }
    return parse(*text);
}

std::vector<ProcessFolder> processFolders() {
    std::vector<ProcessFolder> folders;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return folders;
    }
    while (dirent* entry = ::readdir(proc)) {
        std::string_view name(entry->d_name);
        std::int32_t pid = 0;
        auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (error == std::errc() && end == name.data() + name.size() && pid > 0) {
            folders.push_back({pid, entry->d_ino});
        }
    }
    ::closedir(proc);
    return folders;
}

std::vector<std::int32_t> allProcessIds() {
    std::vector<std::int32_t> ids;
    for (const auto& folder : processFolders()) {
        ids.push_back(folder.pid);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::int32_t deviceNumber(unsigned major, unsigned minor) {
    return static_cast<std::int32_t>((minor & 0xffu) | ((major & 0xfffu) << 8) |
                                     ((minor & ~0xffu) << 12));
}

unsigned deviceMajor(std::int32_t device) {
    return (static_cast<std::uint32_t>(device) >> 8) & 0xfffu;
}

unsigned deviceMinor(std::int32_t device) {
    auto bits = static_cast<std::uint32_t>(device);
    return (bits & 0xffu) | ((bits >> 12) & 0xfff00u);
}

} // namespace quorvane
