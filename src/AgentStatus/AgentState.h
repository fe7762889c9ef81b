#pragma once

#include <optional>
#include <string_view>

namespace quorvane {

// The state a screen-reading rule reports.
enum class AgentState { idle, working, blocked, unknown };

// "idle", "working", "blocked" or "unknown".
std::string_view agentStateText(AgentState state);

// The state whose word is exactly `text`, or none.
std::optional<AgentState> agentStateFromText(std::string_view text);

} // namespace quorvane
