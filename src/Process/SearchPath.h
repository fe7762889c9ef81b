#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// The pieces of a PATH-like text split at ":", empty pieces dropped.
std::vector<std::string> splitSearchPath(std::string_view text);

// The directories of the last line of an environment listing that begins with "PATH=", or none
// when there is no such line or its value has no pieces.
std::optional<std::vector<std::string>> pathFromListing(std::string_view listing);

// The PATH that the login shell at `shellPath` sets up, read from `shell -ilc /usr/bin/env`
// within `limit` (5 seconds by default); none when the shell cannot be started, lists nothing in
// time or lists no PATH. The shell is always reaped before this returns: a shell still running
// when the limit is reached is killed with its process group.
std::optional<std::vector<std::string>> loginShellPath(const std::string& shellPath);
std::optional<std::vector<std::string>> loginShellPath(const std::string& shellPath,
                                                       std::chrono::steady_clock::duration limit);

// What the search path is computed from.
struct SearchPathSources {
    std::optional<std::string> applicationPath; // the application's PATH, when set
    std::string home;
    std::optional<std::string> loginShell; // the account's login shell, when it has one
};

using LoginShellProbe = std::function<std::optional<std::vector<std::string>>(const std::string&)>;

// The login shell's PATH when the probe gives one, else "/usr/local/bin",
// "~/.local/bin" and the pieces of the application's PATH (or of "/usr/bin:/bin:/usr/sbin:/sbin"
// when it has none).
std::vector<std::string> searchPathFrom(const SearchPathSources& sources,
                                        const LoginShellProbe& probe);

// The sources of this process: its PATH, the home folder and the real user's login shell.
SearchPathSources currentSearchPathSources();

} // namespace quorvane
