/*
 * Starts an Xvfb server as a child process and reads the display number it chose through a pipe,
 * so that name() gives a string such as ":42". The constructor does all of this and does not throw
 * when the program, the pipe or the start fails: name() then stays empty, which is how a caller
 * can tell.
 */
#pragma once

// A private Xvfb server for tests, ended when the object goes.
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quorvane::testing {

// A private Xvfb server on a display number it picks itself.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::string& screen = "320x240x24") {
        const char* program = "/usr/bin/Xvfb";
        if (!std::filesystem::exists(program)) {
            return;
        }
        int channel[2];
        if (::pipe(channel) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptor 3 in the child is the pipe's write end, matching the "3" after -displayfd.
        posix_spawn_file_actions_adddup2(&actions, channel[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {program, "-displayfd",   "3",    "-nolisten", "tcp", "-screen",
                              "0",     screen.c_str(), nullptr};
        if (::posix_spawn(&pid_, program, &actions, nullptr, const_cast<char**>(argv), environ) !=
            0) {
            // With -1 both the read loop and the destructor skip the process.
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(channel[1]);
        std::string number;
        pollfd wait{channel[0], POLLIN, 0};
        char byte;
        // The parent's own write end is closed by now, so a server that exits early ends the loop
        // with a read of 0 bytes. Each byte may take up to ten seconds.
        while (pid_ > 0 && ::poll(&wait, 1, 10000) == 1 && ::read(channel[0], &byte, 1) == 1 &&
               byte != '\n') {
            number.push_back(byte);
        }
        ::close(channel[0]);
        if (!number.empty()) {
            name_ = ":" + number;
        }
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

} // namespace quorvane::testing
