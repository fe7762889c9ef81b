#pragma once

#include "Text/EnumTable.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// The status shown for a workspace or an agent session, in order of urgency, lowest first:
// `done` ranks above `working`, and `blocked` above `error`.
enum class AgentStatus { noAgent, idle, working, done, error, blocked };

// The raw values: each case's name ("noAgent", "idle", ...), matched exactly.
inline constexpr auto agentStatusTexts = enumTable<AgentStatus>({
    {AgentStatus::noAgent, "noAgent"},
    {AgentStatus::idle, "idle"},
    {AgentStatus::working, "working"},
    {AgentStatus::done, "done"},
    {AgentStatus::error, "error"},
    {AgentStatus::blocked, "blocked"},
});
static_assert(agentStatusTexts.listsEveryCaseInOrder());

inline constexpr auto allAgentStatuses = agentStatusTexts.values();

// The enum's order is the urgency order, so <, > and std::max compare by urgency.
constexpr int urgency(AgentStatus status) {
    return static_cast<int>(status);
}

// The most urgent status of the list (the first of equals), or none for an empty list.
std::optional<AgentStatus> maxAgentStatus(const std::vector<AgentStatus>& statuses);

} // namespace quorvane
