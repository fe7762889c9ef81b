#pragma once

// Runs a program to its end and collects its standard output.
#include "Support/TestChild.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace quorvane::testing {

// What a program printed and how it ended ("exit N" or "signal N"; "not started" when it could
// not be).
struct Ran {
    std::string ended;
    std::string output;
};

// Runs `arguments` (the first looked up on PATH) with `environment` set over this process's
// variables, and collects its standard output; standard error is dropped.
inline Ran runProgram(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment = {}) {
    Ran ran{.ended = "not started", .output = ""};
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        return ran;
    }
    TestChild child({.arguments = arguments,
                     .environment = environmentWith(environment),
                     .output = pipe[1],
                     .errors = "/dev/null"});
    ::close(pipe[1]);
    char buffer[4096];
    for (ssize_t got; child.pid() > 0 && (got = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        ran.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe[0]);
    ran.ended = child.wait().value_or(ran.ended);
    return ran;
}

} // namespace quorvane::testing
