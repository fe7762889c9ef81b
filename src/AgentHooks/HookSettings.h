#pragma once

#include "AgentHooks/HookAgent.h"
#include "AgentHooks/SettingsJSON.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// One agent's hooks settings file: where it is, how its entries look, and installing,
// checking and removing this app's entries in it while everything else stays as it was.
struct HookSettings {
    // The shape of a file's entries.
    struct Format {
        enum class Kind { groups, cursor, copilot, antigravity };
        Kind kind = Kind::groups;
        int timeoutUnit = 1; // for groups: timeout units per second
    };

    HookAgent agent{};
    std::string folder{}; // relative to the home folder: its presence means the agent is there
    std::string file{};   // relative to the home folder: the file that gets the entries
    Format format{};
    // The events whose entries get less than the usual 5 seconds, in seconds: the agent cuts
    // longer time-outs down and warns about them at every start.
    std::vector<std::pair<std::string, int>> shortTimeouts{};

    // Claude Code, Codex, Cursor, Copilot CLI, Antigravity.
    static const std::vector<HookSettings>& all();
    // Gemini CLI's older entries: offered only for removal, while its file still holds ours.
    static const HookSettings& gemini();

    // The entries of all() whose agent is present, then gemini() when it is connected.
    static std::vector<HookSettings> installed(const std::filesystem::path& home);

    // The helper's stable path that the commands run: "quorvane-hook" in the app's own folder
    // (paths::applicationSupportPath(home)). Entries that run an earlier build's link count as
    // ours too, and are not current.
    static std::filesystem::path link(const std::filesystem::path& home);

    // Replaces the file that `path` leads to, keeping its mode, without a backup.
    static void overwrite(const std::filesystem::path& path, std::string_view bytes);

    // Where this app's entries go, and the helper they run.
    struct Install {
        std::filesystem::path home; // the home folder that `file` is relative to
        std::filesystem::path hook; // the helper program that the entries' commands run
    };

    bool isInstalled(const std::filesystem::path& home) const;
    // The file holds at least one of our entries in its container (false on any failure).
    bool isConnected(const std::filesystem::path& home) const;
    // The file holds exactly one current entry of ours per event of the agent (its command and
    // its time-out), and no other.
    bool isCurrent(const Install& install) const;

    // The seconds that this agent's entry for `event` may run.
    int timeoutSeconds(std::string_view event) const;
    // The command of this agent's entry for `event`, running the helper at `hook`.
    std::string hookCommand(std::string_view event, const std::filesystem::path& hook) const;

    // Writes fresh entries of ours for every event of the agent. Throws
    // SettingsJSON::ParseError for a file it can't edit, or a file error.
    void connect(const Install& install) const;
    // Removes all our entries; writes nothing when there are none. Throws as connect does.
    void disconnect(const std::filesystem::path& home) const;

    // The member of the root that holds the event lists: "hooks", or "quorvane" for Antigravity.
    std::string_view containerKey() const;
};

// Whether a container (the "hooks" object) holds an entry of ours; false for none, a value that
// is not an object, and a group whose first "enabled" member is false.
bool containsOwnHooks(const SettingsJSON* container);

} // namespace quorvane
