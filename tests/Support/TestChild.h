#pragma once

// A child process for tests: started in a process group of its own, or on a pseudo-terminal
// as a terminal window starts one, and killed with its group and reaped when the object goes.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <optional>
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

// This process's environment without the variables named in `removed`, and with each
// "NAME=value" of `changes` set over it.
inline std::vector<std::string> environmentWith(const std::vector<std::string>& changes,
                                                const std::vector<std::string>& removed = {}) {
    auto nameOf = [](std::string_view variable) { return variable.substr(0, variable.find('=')); };
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view name = nameOf(*entry);
        bool replaced = std::find(removed.begin(), removed.end(), name) != removed.end() ||
                        std::any_of(changes.begin(), changes.end(), [&](const std::string& change) {
                            return nameOf(change) == name;
                        });
        if (!replaced) {
            variables.emplace_back(*entry);
        }
    }
    variables.insert(variables.end(), changes.begin(), changes.end());
    return variables;
}

// `texts` as the array of C strings, ended by a null pointer, that exec takes; it points into
// `texts`.
inline std::vector<char*> cStrings(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const auto& text : texts) {
        pointers.push_back(const_cast<char*>(text.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

class TestChild {
public:
    struct Terminal {
        unsigned short columns = 160;
        unsigned short rows = 48;
    };

    struct Spec {
        // The program (looked up on PATH unless it names a path), then its arguments.
        std::vector<std::string> arguments;
        // Its whole environment; none: this process's.
        std::optional<std::vector<std::string>> environment = std::nullopt;
        // A pseudo-terminal of this size as its standard input, output and error and, in a
        // session of its own, its controlling terminal; what it writes there is read and
        // dropped. Without one its standard input is /dev/null.
        std::optional<Terminal> terminal = std::nullopt;
        // Without a terminal: its standard output into this descriptor, and its standard error
        // into this file (created or emptied); this process's where none is given.
        std::optional<int> output = std::nullopt;
        std::optional<std::filesystem::path> errors = std::nullopt;
    };

    // pid() is -1 when the program could not be started.
    explicit TestChild(const Spec& spec) {
        std::vector<char*> argv = cStrings(spec.arguments);
        std::vector<char*> envp =
            spec.environment ? cStrings(*spec.environment) : std::vector<char*>{};
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!spec.terminal || openTerminal(*spec.terminal, attributes, actions)) {
            if (!spec.terminal) {
                posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
                posix_spawnattr_setpgroup(&attributes, 0);
                posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
                if (spec.output) {
                    posix_spawn_file_actions_adddup2(&actions, *spec.output, 1);
                }
                if (spec.errors) {
                    posix_spawn_file_actions_addopen(&actions, 2, spec.errors->c_str(),
                                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
                }
            }
            if (::posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(),
                               spec.environment ? envp.data() : environ) != 0) {
                pid_ = -1;
            }
        }
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (primary_ >= 0) {
            drainTerminal();
        }
    }
    ~TestChild() {
        kill();
        draining_ = false;
        if (drain_.joinable()) {
            drain_.join();
        }
        if (primary_ >= 0) {
            ::close(primary_);
        }
    }
    TestChild(const TestChild&) = delete;
    TestChild& operator=(const TestChild&) = delete;

    pid_t pid() const { return pid_; }

    // The path of its pseudo-terminal ("/dev/pts/N"); empty without one.
    const std::string& terminalPath() const { return replicaName_; }
    // Writes `text` to its pseudo-terminal, as if typed; whether all of it was taken.
    bool type(std::string_view text) const {
        return primary_ >= 0 &&
               ::write(primary_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    void signal(int number) const {
        if (pid_ > 0) {
            ::kill(pid_, number);
        }
    }
    // Stops the process and whatever it started in its group, and returns once it stopped.
    void pause() const {
        if (pid_ > 0) {
            ::kill(-pid_, SIGSTOP);
            int status = 0;
            ::waitpid(pid_, &status, WUNTRACED);
        }
    }
    void resume() const {
        if (pid_ > 0) {
            ::kill(-pid_, SIGCONT);
        }
    }

    // How the process ended ("exit N" or "signal N"), once it ended within `limit`; what it
    // left running in its group is killed then.
    std::optional<std::string> wait(std::chrono::milliseconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (pid_ > 0) {
            if (auto ended = reap(WNOHANG)) {
                return ended;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::nullopt;
    }
    // The same, however long it takes; none when it never started.
    std::optional<std::string> wait() { return pid_ > 0 ? reap(0) : std::nullopt; }

    // SIGKILL to the process group, then reaps the process.
    void kill() {
        if (pid_ > 0) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    std::optional<std::string> reap(int options) {
        int status = 0;
        pid_t done = -1;
        while ((done = ::waitpid(pid_, &status, options)) < 0 && errno == EINTR) {
        }
        if (done != pid_) {
            return std::nullopt;
        }
        ::kill(-pid_, SIGKILL);
        pid_ = -1;
        return WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                 : "signal " + std::to_string(WTERMSIG(status));
    }

    // Opens the pseudo-terminal and has the child start a session on it.
    bool openTerminal(const Terminal& terminal, posix_spawnattr_t& attributes,
                      posix_spawn_file_actions_t& actions) {
        int replica = -1;
        winsize size{terminal.rows, terminal.columns, 0, 0};
        if (::openpty(&primary_, &replica, nullptr, nullptr, &size) != 0) {
            primary_ = -1;
            return false;
        }
        replicaName_ = ::ttyname(replica) ? ::ttyname(replica) : "";
        ::close(replica);
        ::fcntl(primary_, F_SETFD, FD_CLOEXEC);
        // The first terminal that a session leader opens becomes its controlling terminal.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        posix_spawn_file_actions_addopen(&actions, 0, replicaName_.c_str(), O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&actions, 0, 1);
        posix_spawn_file_actions_adddup2(&actions, 0, 2);
        return true;
    }

    void drainTerminal() {
        draining_ = true;
        drain_ = std::thread([primary = primary_, draining = &draining_] {
            char buffer[4096];
            while (draining->load()) {
                pollfd ready{primary, POLLIN, 0};
                if (::poll(&ready, 1, 50) > 0 && ::read(primary, buffer, sizeof buffer) <= 0 &&
                    errno != EINTR && errno != EAGAIN) {
                    return;
                }
            }
        });
    }

    pid_t pid_ = -1;
    int primary_ = -1;
    std::string replicaName_;
    std::atomic<bool> draining_{false};
    std::thread drain_;
};

} // namespace quorvane::testing
