#pragma once

#include "HookLine/HookValue.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// The one record that quorvane-hook sends to the app for each hook event an agent runs it on:
// one compact JSON object and a line feed per connection to the app's hook socket.
struct HookLine {
    std::string agent{};               // the agent id of the command line, "generic" without one
    std::optional<std::string> name{}; // the event name of the command line
    std::vector<std::int32_t> pids{};  // the helper's ancestors, its parent first
    std::map<std::string, std::string> env{}; // the kept environment variables that are set
    std::map<std::string, HookValue> event{}; // the kept fields of the hook input
    std::optional<double> time{};             // the helper's start, seconds since 1970

    bool operator==(const HookLine&) const = default;

    // The hook input's keys that a line keeps; every other key is dropped.
    static constexpr std::array<std::string_view, 18> keptEventKeys{"hook_event_name",
                                                                    "session_id",
                                                                    "conversation_id",
                                                                    "sessionId",
                                                                    "cwd",
                                                                    "workspace_roots",
                                                                    "hookEventName",
                                                                    "conversationId",
                                                                    "rootConversationId",
                                                                    "workspacePaths",
                                                                    "terminationReason",
                                                                    "fullyIdle",
                                                                    "transcript_path",
                                                                    "notification_type",
                                                                    "status",
                                                                    "agent",
                                                                    "session",
                                                                    "state"};

    // The environment variables that a line copies when they are set.
    static constexpr std::array<std::string_view, 4> variables{
        "TERM_PROGRAM", "__CFBundleIdentifier", "CLAUDE_CODE_ENTRYPOINT", "CURSOR_VERSION"};

    // The time that quorvane-hook allows for delivering its line, in seconds.
    static constexpr double sendLimit = 0.2;

    struct Input {
        std::string agent{};
        std::optional<std::string> name{};
        std::string_view input{}; // the raw hook input; anything but a JSON object keeps nothing
        std::vector<std::int32_t> pids{};
        std::map<std::string, std::string> environment{};
        std::optional<double> time{};
    };

    // Builds a line from a hook's input: each kept key whose value fits, however the other
    // values read. Never fails.
    static HookLine make(const Input& input);

    // The compact JSON form, without the line feed. Invalid UTF-8 is written as U+FFFD.
    std::string encoded() const;

    // The line of a JSON text, or none when a required key is missing or of the wrong type, or
    // an event value is not a HookValue.
    static std::optional<HookLine> decode(std::string_view bytes);

    // `name` when present (even empty), else the text of "hook_event_name", else of
    // "hookEventName".
    std::optional<std::string> eventName() const;

    // The event field under `key` when it is a text.
    const std::string* text(std::string_view key) const;

    // "agents.sock" in the app's own folder (paths::applicationSupportPath()).
    static std::string socketPath();

    // The process ids from `start` up its parents: at most 64, never 1 or 0.
    static std::vector<std::int32_t> ancestors(std::int32_t start);

    // Delivers `line` and a line feed to the socket at `path` within `timeoutSeconds`; gives up
    // quietly on any failure. Never reads from the socket.
    static void send(std::string_view line, const std::string& path, double timeoutSeconds);

    // What quorvane-hook prints before reading its input: `{"continue":true}` for Cursor's
    // "beforeSubmitPrompt", else none.
    static std::optional<std::string_view> reply(std::string_view agent,
                                                 const std::optional<std::string>& name);
};

} // namespace quorvane
