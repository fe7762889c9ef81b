#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// The status shown for a workspace or an agent session, in order of urgency, lowest first:
// `done` ranks above `working`, and `blocked` above `error`.
enum class AgentStatus { noAgent, idle, working, done, error, blocked };

inline constexpr std::array<AgentStatus, 6> allAgentStatuses{
    AgentStatus::noAgent, AgentStatus::idle,  AgentStatus::working,
    AgentStatus::done,    AgentStatus::error, AgentStatus::blocked};

// The raw value: the case's name ("noAgent", "idle", ...).
std::string_view rawValue(AgentStatus status);

// The status whose raw value is exactly `raw` (case-sensitive), or none.
std::optional<AgentStatus> agentStatusFromRaw(std::string_view raw);

// The enum's order is the urgency order, so <, > and std::max compare by urgency.
constexpr int urgency(AgentStatus status) {
    return static_cast<int>(status);
}

// The most urgent status of the list (the first of equals), or none for an empty list.
std::optional<AgentStatus> maxAgentStatus(const std::vector<AgentStatus>& statuses);

} // namespace quorvane
