#pragma once

#include "AgentHooks/AgentSession.h"
#include "Workspaces/Workspace.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// The sessions that run outside the terminal tools with one application and one folder.
struct AgentWorkspace {
    std::string id; // the sessions' workspaceID
    std::optional<AppRef> app;
    std::string folder;
    std::vector<AgentSession> sessions; // most urgent first
    Workspace workspace;                // what the "agents" plugin publishes

    bool operator==(const AgentWorkspace&) const = default;

    // The workspace of one group of sessions (not empty) with this id: its sessions by the
    // session order, its status, staleness and title.
    static AgentWorkspace make(std::string id, std::vector<AgentSession> sessions,
                               AgentSession::Time now);

    // Working sessions that have sent nothing for this long make a working workspace stale.
    static constexpr std::chrono::seconds staleAfter{600};
};

} // namespace quorvane
