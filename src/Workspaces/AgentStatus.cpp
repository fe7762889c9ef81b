#include "Workspaces/AgentStatus.h"

namespace quorvane {

std::string_view rawValue(AgentStatus status) {
    switch (status) {
    case AgentStatus::noAgent:
        return "noAgent";
    case AgentStatus::idle:
        return "idle";
    case AgentStatus::working:
        return "working";
    case AgentStatus::done:
        return "done";
    case AgentStatus::error:
        return "error";
    case AgentStatus::blocked:
        return "blocked";
    }
    return "noAgent";
}

std::optional<AgentStatus> agentStatusFromRaw(std::string_view raw) {
    for (AgentStatus status : allAgentStatuses) {
        if (rawValue(status) == raw) {
            return status;
        }
    }
    return std::nullopt;
}

std::optional<AgentStatus> maxAgentStatus(const std::vector<AgentStatus>& statuses) {
    std::optional<AgentStatus> highest;
    for (AgentStatus status : statuses) {
        if (!highest || status > *highest) {
            highest = status;
        }
    }
    return highest;
}

} // namespace quorvane
