#include "Platform/DesktopApps.h"

#include "Platform/ProcessStatus.h"

#include <climits>
#include <sstream>
#include <unistd.h>

namespace quorvane {

namespace {

// The value of `key` in a zero-separated environment block.
std::optional<std::string> environmentValue(const std::string& block, const std::string& key) {
    std::string prefix = key + "=";
    std::size_t start = 0;
    while (start < block.size()) {
        std::size_t end = block.find('\0', start);
        if (end == std::string::npos) {
            end = block.size();
        }
        if (block.compare(start, prefix.size(), prefix) == 0) {
            return block.substr(start + prefix.size(), end - start - prefix.size());
        }
        start = end + 1;
    }
    return std::nullopt;
}

// The unified-hierarchy path of /proc/PID/cgroup ("0::/user.slice/...").
std::optional<std::string> cgroupOf(std::int32_t pid) {
    auto text = readProcFile(procPath(pid, "cgroup"));
    if (!text) {
        return std::nullopt;
    }
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("0::")) {
            return line.substr(3);
        }
    }
    return std::nullopt;
}

std::optional<std::string> firstArgumentOf(std::int32_t pid) {
    auto text = readProcFile(procPath(pid, "cmdline"));
    if (!text || text->empty()) {
        return std::nullopt;
    }
    return text->substr(0, text->find('\0'));
}

// Undoes systemd's unit-name escaping ("\x2d" for "-").
std::string unescapeUnit(const std::string& text) {
    std::string plain;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\\' && at + 3 < text.size() && text[at + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(text[at + 2])) &&
            std::isxdigit(static_cast<unsigned char>(text[at + 3]))) {
            plain.push_back(static_cast<char>(std::stoi(text.substr(at + 2, 2), nullptr, 16)));
            at += 3;
        } else {
            plain.push_back(text[at]);
        }
    }
    return plain;
}

} // namespace

DesktopApps::DesktopApps() : DesktopApps(applicationFolders()) {}

DesktopApps::DesktopApps(std::vector<std::filesystem::path> folders)
    : folders_(std::move(folders)), entries_(readDesktopEntries(folders_)) {}

const DesktopEntry* DesktopApps::entry(const std::string& id) const {
    for (const auto& candidate : entries_) {
        if (candidate.id == id) {
            return &candidate;
        }
    }
    return nullptr;
}

std::optional<std::string> DesktopApps::applicationIdOfCgroup(const std::string& cgroupPath) {
    std::string unit = fileName(cgroupPath);
    if (!unit.starts_with("app-")) {
        return std::nullopt;
    }
    std::string rest = unit.substr(4);
    if (rest.ends_with(".scope")) {
        rest.resize(rest.size() - 6);
        std::size_t dash = rest.rfind('-');
        if (dash == std::string::npos) {
            return std::nullopt;
        }
        rest.resize(dash);
    } else if (rest.ends_with(".service")) {
        rest.resize(rest.size() - 8);
        std::size_t at = rest.find('@');
        if (at != std::string::npos) {
            rest.resize(at);
        }
    } else {
        return std::nullopt;
    }
    // What is left is "[<launcher>-]<id>"; a dash inside the id is escaped.
    std::size_t dash = rest.rfind('-');
    std::string id = unescapeUnit(dash == std::string::npos ? rest : rest.substr(dash + 1));
    if (id.empty()) {
        return std::nullopt;
    }
    return id;
}

std::optional<DesktopApp> DesktopApps::application(std::int32_t pid) const {
    if (pid <= 0) {
        return std::nullopt;
    }
    auto status = ProcessStatus::read(pid);
    auto parent = status ? std::optional<std::int32_t>(status->parent) : std::nullopt;
    if (!parent) {
        return std::nullopt;
    }

    if (auto environment = readProcFile(procPath(pid, "environ"))) {
        auto file = environmentValue(*environment, "GIO_LAUNCHED_DESKTOP_FILE");
        auto launched = environmentValue(*environment, "GIO_LAUNCHED_DESKTOP_FILE_PID");
        if (file && launched && *launched == std::to_string(pid)) {
            std::string id = DesktopEntry::idOf(*file, folders_);
            if (auto known = DesktopEntry::read(*file, id)) {
                return DesktopApp{pid, known->id, known->name};
            }
            const DesktopEntry* listed = entry(id);
            return DesktopApp{pid, id, listed != nullptr ? listed->name : id};
        }
    }

    if (auto cgroup = cgroupOf(pid)) {
        auto id = applicationIdOfCgroup(*cgroup);
        if (id && cgroupOf(*parent) != cgroup) {
            const DesktopEntry* listed = entry(*id);
            return DesktopApp{pid, *id, listed != nullptr ? listed->name : *id};
        }
    }

    auto executable = executablePath(pid);
    if (!executable || executablePath(*parent) == executable) {
        return std::nullopt;
    }
    std::string program = fileName(*executable);
    std::optional<std::string> argument = firstArgumentOf(pid);
    std::string argumentProgram = argument ? fileName(*argument) : "";
    for (const auto& candidate : entries_) {
        if (!candidate.shown) {
            continue;
        }
        for (const auto& name : candidate.programs) {
            if (name == program || (!argumentProgram.empty() && name == argumentProgram)) {
                return DesktopApp{pid, candidate.id, candidate.name};
            }
        }
    }
    return std::nullopt;
}

} // namespace quorvane
