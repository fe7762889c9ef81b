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

// Whether a process is still running (a zombie that nobody has reaped yet counts as ended).
inline bool processRuns(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (pid <= 0 || !std::getline(stat, line) || line.rfind(')') == std::string::npos) {
        return false;
    }
    char state = line[line.rfind(')') + 2];
    return state != 'Z' && state != 'X';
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
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        auto close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid()) {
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
