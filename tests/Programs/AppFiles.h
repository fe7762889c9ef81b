#pragma once

// The app as a user starts it: its environment under a temporary HOME without a display, and
// the files it keeps there.
#include "Support/TestChild.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace quorvane::testing {

// This process's environment without a display, with HOME set to `home` and tmux's sockets
// inside it, so that the app never reaches the user's own tmux server.
inline std::vector<std::string> appEnvironment(const std::filesystem::path& home) {
    std::filesystem::create_directories(home / "tmux");
    return environmentWith(
        {"HOME=" + home.string(), "TMUX_TMPDIR=" + (home / "tmux").string()},
        {"DISPLAY", "WAYLAND_DISPLAY", "TMUX", "XDG_DATA_HOME", "XDG_CONFIG_HOME"});
}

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

inline bool isSocket(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_socket(std::filesystem::symlink_status(path, error));
}

} // namespace quorvane::testing
