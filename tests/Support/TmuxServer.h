#pragma once

// A private tmux server for one test, and the guard that keeps every tmux test away from the
// user's own server: tmux is only run while TMUX_TMPDIR names a folder that the test made
// inside the temporary directory.
#include "Support/RunProgram.h"
#include "Support/ScopedVariable.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quorvane::testing {

// The prefix of every private tmux folder.
inline constexpr std::string_view tmuxFolderPrefix = "quorvane-tmux-";

// Whether TMUX_TMPDIR names an existing folder of ours directly inside the temporary
// directory, and TMUX and TMUX_PANE (which make tmux reach another server) are unset.
inline bool tmuxIsPrivate() {
    const char* folder = std::getenv("TMUX_TMPDIR");
    if (folder == nullptr || std::getenv("TMUX") != nullptr ||
        std::getenv("TMUX_PANE") != nullptr) {
        return false;
    }
    std::error_code error;
    auto path = std::filesystem::canonical(folder, error);
    auto temporary = std::filesystem::canonical(std::filesystem::temp_directory_path(), error);
    return !error && std::filesystem::is_directory(path) && path.parent_path() == temporary &&
           path.filename().string().starts_with(tmuxFolderPrefix);
}

// Throws unless tmuxIsPrivate(): call it before any tmux command of a test.
inline void requirePrivateTmux() {
    if (!tmuxIsPrivate()) {
        throw std::logic_error("refusing to run tmux: TMUX_TMPDIR is not a private temporary "
                               "folder, so the user's own tmux server could be reached");
    }
}

// Sets TMUX_TMPDIR to a new private folder and unsets TMUX and TMUX_PANE for its lifetime;
// its server (started by the first command) is killed and the folder removed at the end.
// `bin()` is a folder put first on the server's PATH, for stand-in programs.
class TmuxServer {
public:
    TmuxServer() {
        std::filesystem::create_directory(bin());
        requirePrivateTmux();
    }
    ~TmuxServer() {
        if (tmuxIsPrivate()) {
            runProgram({"tmux", "kill-server"});
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    TmuxServer(const TmuxServer&) = delete;
    TmuxServer& operator=(const TmuxServer&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path bin() const { return folder_ / "bin"; }

    // The environment that tmux runs with: PATH with bin() first, a known terminal type.
    std::vector<std::string> environment() const {
        const char* path = std::getenv("PATH");
        return {"PATH=" + bin().string() + ":" + (path ? path : "/usr/bin:/bin"),
                "TERM=xterm-256color"};
    }

    // Runs tmux with `words` (no configuration file is read) and gives its output; throws
    // when it fails.
    std::string tmux(const std::vector<std::string>& words) const {
        requirePrivateTmux();
        std::vector<std::string> arguments{"tmux", "-u", "-f", "/dev/null"};
        arguments.insert(arguments.end(), words.begin(), words.end());
        Ran ran = runProgram(arguments, environment());
        if (ran.ended != "exit 0") {
            std::string line;
            for (const auto& word : words) {
                line += " " + word;
            }
            throw std::runtime_error("tmux" + line + " failed: " + ran.ended);
        }
        return ran.output;
    }

    // The value of a format for a target ("#{pane_id}"), without the line end.
    std::string display(const std::string& target, const std::string& format) const {
        std::string out = tmux({"display-message", "-p", "-t", target, format});
        while (!out.empty() && out.back() == '\n') {
            out.pop_back();
        }
        return out;
    }

    // Writes an executable script into bin().
    std::filesystem::path script(const std::string& name, const std::string& body) const {
        auto path = bin() / name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

private:
    static std::filesystem::path madeFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(tmuxFolderPrefix) + "XXXXXX"))
                .string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a private tmux folder");
        }
        return pattern;
    }

    std::filesystem::path folder_ = madeFolder();
    ScopedVariable tmuxFolder_{"TMUX_TMPDIR", folder_.string()};
    ScopedVariable tmux_{"TMUX", std::nullopt};
    ScopedVariable pane_{"TMUX_PANE", std::nullopt};
};

} // namespace quorvane::testing
