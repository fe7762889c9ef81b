#pragma once

// The app as a user starts it: a child process under a temporary HOME without a display, and
// the files it keeps there.
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quorvane::testing {

// This process's environment without a display, with HOME set to `home` and tmux's sockets
// inside it, so that the app never reaches the user's own tmux server.
inline std::vector<std::string> appEnvironment(const std::filesystem::path& home) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view variable = *entry;
        std::string_view name = variable.substr(0, variable.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "HOME" && name != "TMUX" &&
            name != "TMUX_TMPDIR" && name != "XDG_DATA_HOME" && name != "XDG_CONFIG_HOME") {
            variables.emplace_back(variable);
        }
    }
    variables.push_back("HOME=" + home.string());
    variables.push_back("TMUX_TMPDIR=" + (home / "tmux").string());
    std::filesystem::create_directories(home / "tmux");
    return variables;
}

// A child process in a process group of its own; killed with its group and reaped when the
// object goes, unless it was reaped before. Its standard error goes to `errors` when given.
class AppProcess {
public:
    AppProcess(const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment,
               const std::optional<std::filesystem::path>& errors = std::nullopt) {
        std::vector<char*> argv, envp;
        for (const auto& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        for (const auto& variable : environment) {
            envp.push_back(const_cast<char*>(variable.c_str()));
        }
        envp.push_back(nullptr);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (errors) {
            posix_spawn_file_actions_addopen(&actions, 2, errors->c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        if (::posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    ~AppProcess() { kill(); }
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    pid_t pid() const { return pid_; }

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

    // How the process ended ("exit N" or "signal N"), once it ended within `limit`.
    std::optional<std::string> wait(std::chrono::milliseconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (pid_ > 0) {
            int status = 0;
            pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                pid_ = -1;
                ::kill(-done, SIGKILL); // what it left running in its group
                return WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                         : "signal " + std::to_string(WTERMSIG(status));
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::nullopt;
    }

    // SIGKILL to the process group, then reaps the process.
    void kill() {
        if (pid_ > 0) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
};

// The files the app keeps under a home folder.
struct AppFiles {
    std::filesystem::path home;

    std::filesystem::path support() const { return home / ".local/share/quorvane"; }
    std::filesystem::path deckFolder() const { return home / ".config/quorvane"; }
    std::filesystem::path socket() const { return support() / "agents.sock"; }
    std::filesystem::path status() const { return deckFolder() / "deck.status.json"; }
    std::filesystem::path deck() const { return deckFolder() / "deck.json"; }
    std::filesystem::path variables() const { return deckFolder() / "variables.json"; }
    std::filesystem::path sessions() const { return support() / "sessions.json"; }
    std::filesystem::path phones() const { return support() / "phones.json"; }
    std::filesystem::path defaults() const { return support() / "defaults.json"; }
};

inline std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Polls `condition` every few milliseconds until it holds or `limit` passes.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

inline bool isSocket(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_socket(std::filesystem::symlink_status(path, error));
}

} // namespace quorvane::testing
