#pragma once

#include "Workspaces/AgentStatus.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// An agent state for one terminal, read from its screen or reported by the tool itself.
struct ScreenReading {
    enum class State { idle, working, blocked };

    State state;
    // How many successive reads gave this reading, counting stops at 2 (2 when the tool
    // reports the state itself).
    std::int64_t streak;
    // Whether the state rests on positive evidence rather than on a fallback.
    bool positive;
    // Whether the tool reported the agent as done; never set by a screen reading.
    bool done;

    bool operator==(const ScreenReading&) const = default;
};

// One program-status record that a tool reports for a terminal.
struct StatusRecord {
    std::string state{};
    std::optional<std::string> id{};
    std::optional<std::string> updatedAt{};

    bool operator==(const StatusRecord&) const = default;
};

// The status that a status record's state text gives: "idle" and "done" give idle;
// "working", "blocked" and "error" those statuses; any other text none. Matched exactly.
std::optional<AgentStatus> recordStatus(std::string_view state);

// Reads {"state": "...", "id": ..., "updated_at": ...}; other keys are ignored. Throws
// nlohmann::json::exception when "state" is missing or a key holds something other than a
// string ("id" and "updated_at" may be null).
StatusRecord statusRecordFromJson(const nlohmann::json& json);

// One terminal (pane) of a tool workspace.
struct ToolTerminal {
    std::string id;
    // The terminal device without "/dev/" (such as "pts/3").
    std::optional<std::string> tty;
    bool visible = false;
    std::optional<ScreenReading> screen;
    std::vector<StatusRecord> records;

    bool operator==(const ToolTerminal&) const = default;
};

// One workspace of a terminal tool (a tmux window, a herdr workspace, ...).
struct ToolWorkspace {
    std::string id;
    std::string title;
    bool selected = false;
    std::optional<std::string> name;
    std::optional<std::string> topic;
    std::optional<std::string> folder;
    std::vector<ToolTerminal> terminals;

    bool operator==(const ToolWorkspace&) const = default;
};

} // namespace quorvane
