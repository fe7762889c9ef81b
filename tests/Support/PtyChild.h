#pragma once

// A program running on a pseudo-terminal of its own (its controlling terminal), as in a
// terminal window: the terminal's output is read and dropped; the program and its process
// group are killed and reaped when the object goes.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quorvane::testing {

class PtyChild {
public:
    // Starts `arguments` (the first looked up on PATH) with `environment` set over this
    // process's variables, on a terminal of `columns` by `rows`.
    PtyChild(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
             unsigned short columns = 160, unsigned short rows = 48) {
        int replica = -1;
        winsize size{rows, columns, 0, 0};
        if (::openpty(&primary_, &replica, nullptr, nullptr, &size) != 0) {
            return;
        }
        std::string replicaName = ::ttyname(replica) ? ::ttyname(replica) : "";
        ::close(replica);
        ::fcntl(primary_, F_SETFD, FD_CLOEXEC);

        // A variable given replaces this process's: exec'd programs read the first of two.
        std::vector<std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            std::string_view variable = *entry;
            std::string_view name = variable.substr(0, variable.find('=') + 1);
            if (std::none_of(environment.begin(), environment.end(),
                             [&](const auto& added) { return added.starts_with(name); })) {
                variables.emplace_back(variable);
            }
        }
        variables.insert(variables.end(), environment.begin(), environment.end());
        std::vector<char*> argv, envp;
        for (const auto& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        for (const auto& variable : variables) {
            envp.push_back(const_cast<char*>(variable.c_str()));
        }
        envp.push_back(nullptr);

        // A new session whose first opened terminal becomes its controlling terminal.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, replicaName.c_str(), O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&actions, 0, 1);
        posix_spawn_file_actions_adddup2(&actions, 0, 2);
        if (::posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        int primary = primary_;
        drain_ = std::thread([primary, stop = &stop_] {
            char buffer[4096];
            while (!stop->load()) {
                pollfd ready{primary, POLLIN, 0};
                if (::poll(&ready, 1, 50) > 0 && ::read(primary, buffer, sizeof buffer) <= 0 &&
                    errno != EINTR && errno != EAGAIN) {
                    return;
                }
            }
        });
    }
    ~PtyChild() {
        if (pid_ > 0) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        stop_ = true;
        if (drain_.joinable()) {
            drain_.join();
        }
        if (primary_ >= 0) {
            ::close(primary_);
        }
    }
    PtyChild(const PtyChild&) = delete;
    PtyChild& operator=(const PtyChild&) = delete;

    pid_t pid() const { return pid_; }

private:
    int primary_ = -1;
    pid_t pid_ = -1;
    std::atomic<bool> stop_{false};
    std::thread drain_;
};

} // namespace quorvane::testing
