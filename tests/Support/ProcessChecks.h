#pragma once

// Checks that a test left no descriptor open and no process running or unreaped.
#include "Support/Eventually.h"

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace quorvane::testing {

// The number of descriptors this process has open.
inline std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// The fields of a process's /proc/<pid>/stat from its state (the third) on; none when it is
// gone.
inline std::vector<std::string> statFields(pid_t pid) {
    std::vector<std::string> fields;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (pid <= 0 || !std::getline(stat, line)) {
        return fields;
    }
    auto close = line.rfind(')'); // the command's name may hold spaces and parentheses
    if (close == std::string::npos) {
        return fields;
    }
    std::istringstream rest(line.substr(close + 1));
    for (std::string field; rest >> field;) {
        fields.push_back(field);
    }
    return fields;
}

// Whether a process is still running (a zombie that nobody has reaped yet counts as ended).
inline bool processRuns(pid_t pid) {
    auto fields = statFields(pid);
    return !fields.empty() && fields[0] != "Z" && fields[0] != "X";
}

// Whether a process that was sent SIGKILL, and that this process does not reap, has ended
// within a few seconds (the signal takes effect when the process next runs).
inline bool processEnds(pid_t pid) {
    return eventually([&] { return !processRuns(pid); });
}

// Processes whose parent is this process (zombies included).
inline std::vector<pid_t> childrenOfThisProcess() {
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        auto fields = statFields(std::stoi(name));
        if (fields.size() > 1 && std::stoi(fields[1]) == ::getpid()) {
            children.push_back(std::stoi(name));
        }
    }
    return children;
}

// The process id written in a file, or 0.
inline pid_t pidIn(const std::filesystem::path& file) {
    std::ifstream in(file);
    pid_t pid = 0;
    in >> pid;
    return pid;
}

} // namespace quorvane::testing
