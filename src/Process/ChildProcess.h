#pragma once

#include "Process/FileDescriptor.h"

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quorvane {

// What to start: the program's path, its arguments (after the program name), the working
// folder, the complete environment ("NAME=value" entries) and whether standard input is a pipe
// (else the null device).
struct ChildSpec {
    std::filesystem::path executable;
    std::vector<std::string> arguments;
    std::optional<std::filesystem::path> folder;
    std::vector<std::string> environment;
    bool pipeInput = false;
};

// A started child and the parent's ends of its pipes. `exitNotice` is a pidfd that becomes
// readable when the child has ended; the child is not reaped yet.
struct ChildProcess {
    pid_t pid = -1;
    FileDescriptor exitNotice;
    FileDescriptor input; // write end of standard input, when piped
    FileDescriptor output;
    FileDescriptor errors;
};

// Starts the child as the leader of a new session (so of a new process group whose id is its
// pid), with SIGPIPE at its default, no blocked signals and no descriptor but its standard
// three. Throws std::system_error when the launch fails; nothing is left running then.
ChildProcess spawnChild(const ChildSpec& spec);

// Opens a pidfd for a child of this process; -1 with errno set when that fails.
int openPidDescriptor(pid_t pid);

} // namespace quorvane
