#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quorvane {

// $XDG_CONFIG_HOME/Claude/claude-code-sessions: the desktop agent application's own session
// records, where it keeps them on Linux.
std::filesystem::path desktopSessionsFolder();

// The desktop application's session that continues the command-line session `sessionID`:
// the name without ".json" of the first file (in path order, at any depth) named
// "local_*.json" whose text key "cliSessionId" equals it. Files that do not read as such a
// record are skipped; none when the folder is missing or nothing matches.
std::optional<std::string> desktopSessionID(const std::string& sessionID);
std::optional<std::string> desktopSessionID(const std::string& sessionID,
                                            const std::filesystem::path& folder);

} // namespace quorvane
