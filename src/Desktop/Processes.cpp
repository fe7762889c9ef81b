/*
 * Answers single questions about processes and terminals from /proc, /dev and /sys, and keeps no
 * records between calls. The terminal lookups by device read a fresh Table, which calls back into
 * `arguments` for the foreground lists. characterDevice turns a device file into a number, and
 * findDevice goes the other way by trying the files of a folder. Whatever can't be read becomes
 * none or is left out of the list.
 */
#include "Desktop/Processes.h"

#include "Platform/FileBytes.h"
#include "Platform/ProcessStatus.h"
#include "Text/Utf8.h"

#include <climits>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace quorvane {

namespace {

constexpr std::size_t shortNameBytes = 15;

// Compares the major and minor parts, since one device's number can be encoded in more than one
// way.
bool sameDevice(std::int32_t a, std::int32_t b) {
    return deviceMajor(a) == deviceMajor(b) && deviceMinor(a) == deviceMinor(b);
}

// The device of a character-device file, or none.
std::optional<std::int32_t> characterDevice(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) {
        return std::nullopt;
    }
    // st_rdev is the device that the file stands for; st_dev would be the one holding the file
    // system it lies on.
    return deviceNumber(major(info.st_rdev), minor(info.st_rdev));
}

// The name under /dev of the first character device in `folder` (a folder under /dev, or
// /dev itself) that is `device`.
std::optional<std::string> findDevice(const std::string& folder, const std::string& prefix,
                                      std::int32_t device) {
    for (const auto& name : listFolder(folder)) {
        auto candidate = characterDevice(folder + "/" + name);
        if (candidate && sameDevice(*candidate, device)) {
            return prefix + name;
        }
    }
    return std::nullopt;
}

std::optional<std::string> executableName(std::int32_t pid) {
    auto path = executablePath(pid);
    return path ? std::optional<std::string>(fileName(*path)) : std::nullopt;
}

} // namespace

std::optional<std::vector<std::string>> Processes::arguments(std::int32_t pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    auto data = readProcFile(procPath(pid, "cmdline"));
    if (!data) {
        return std::nullopt;
    }
    // Each argument ends with a zero byte; the last may run to the end of the data.
    std::vector<std::string> arguments;
    std::size_t start = 0;
    // "a\0\0b" gives "a", "" and "b": an empty argument is kept, but a final zero byte adds none.
    // Empty data gives an empty list, which differs from the none of a failed read.
    while (start < data->size()) {
        std::size_t end = data->find('\0', start);
        if (end == std::string::npos) {
            end = data->size();
        }
        arguments.push_back(text::repairUtf8(std::string_view(*data).substr(start, end - start)));
        start = end + 1;
    }
    return arguments;
}

std::vector<std::int32_t> Processes::ttyPIDs(std::int32_t device) {
    return Table::read().ttyPIDs(device);
}

std::vector<std::vector<std::string>> Processes::foregroundArguments(std::int32_t device) {
    return Table::read().foregroundArguments(device);
}

std::optional<std::int32_t> Processes::terminalOf(std::int32_t pid) {
    auto status = ProcessStatus::read(pid);
    // Terminal 0 means that the process has no controlling terminal.
    if (!status || status->terminal == 0) {
        return std::nullopt;
    }
    return status->terminal;
}

std::optional<std::int32_t> Processes::terminalNamed(const std::string& name) {
    if (name.empty()) {
        return std::nullopt;
    }
    std::string path = name.starts_with("/dev/") ? name : "/dev/" + name;
    return characterDevice(path);
}

std::optional<std::string> Processes::nameOfTerminal(std::int32_t device) {
    if (device == 0) {
        return std::nullopt;
    }
    if (auto name = findDevice("/dev/pts", "pts/", device)) {
        return name;
    }
    // Other terminals (tty1, ttyS0, console) are named by sysfs and checked against /dev.
    std::string key =
        std::to_string(deviceMajor(device)) + ":" + std::to_string(deviceMinor(device));
    // Device 4:1 is looked up in /sys/dev/char/4:1/uevent, where a line such as "DEVNAME=tty1"
    // holds the name.
    if (auto uevent = readProcFile("/sys/dev/char/" + key + "/uevent")) {
        std::size_t at = uevent->find("DEVNAME=");
        if (at != std::string::npos) {
            // 8 is the length of "DEVNAME=". The name runs to the end of its line, or to the end
            // of the data when no newline follows.
            std::size_t start = at + 8;
            std::size_t end = uevent->find('\n', start);
            std::string name = uevent->substr(start, end == std::string::npos ? end : end - start);
            auto candidate = characterDevice("/dev/" + name);
            if (!name.empty() && candidate && sameDevice(*candidate, device)) {
                return name;
            }
        }
    }
    // Reached when sysfs gives no name, or one whose file under /dev is missing or is another
    // device.
    return findDevice("/dev", "", device);
}

std::vector<std::int32_t> Processes::pidsNamed(const std::string& name) {
    std::vector<std::int32_t> pids;
    if (name.empty()) {
        return pids;
    }
    // "gnome-terminal-server" is cut to "gnome-terminal-", the form the kernel's short name has. A
    // name of exactly 15 bytes is not cut and needs no second check.
    bool cut = name.size() > shortNameBytes;
    std::string shortName = cut ? name.substr(0, shortNameBytes) : name;
    for (std::int32_t pid : allProcessIds()) {
        auto status = ProcessStatus::read(pid);
        if (!status || status->name != shortName) {
            continue;
        }
        if (cut) {
            // Either source is enough, so a process whose executable path can't be read can still
            // match by its first argument.
            auto executable = executableName(pid);
            auto list = arguments(pid);
            bool matches = (executable && *executable == name) ||
                           (list && !list->empty() && fileName(list->front()) == name);
            if (!matches) {
                continue;
            }
        }
        pids.push_back(pid);
    }
    return pids;
}

std::optional<std::int32_t> Processes::parentOf(std::int32_t pid) {
    auto status = ProcessStatus::read(pid);
    if (!status) {
        return std::nullopt;
    }
    return status->parent;
}

} // namespace quorvane
