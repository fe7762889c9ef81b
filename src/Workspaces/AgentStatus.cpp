/*
 * Finds the highest status in one pass, comparing by the order in which the enum declares its
 * cases.
 */
#include "Workspaces/AgentStatus.h"

namespace quorvane {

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
