#pragma once

#include "AgentHooks/AgentProcess.h"
#include "AgentHooks/SessionKey.h"
#include "AgentHooks/SessionState.h"
#include "Desktop/AppRef.h"
#include "Workspaces/AgentStatus.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// One tracked agent session; also its record in sessions.json.
struct AgentSession {
    using Time = std::chrono::system_clock::time_point;

    std::string agent; // the agent's display name
    std::string id;    // the agent's session id
    SessionState state = SessionState::idle;
    std::optional<AppRef> app;           // as placed by the first state event
    std::optional<std::string> tty;      // "pts/3"; filled in once
    std::string folder;                  // the first state event's cwd, or empty
    std::vector<std::string> roots;      // the last non-empty list of workspace roots
    std::optional<AgentProcess> process; // filled in once
    Time started;                        // the event that created the session
    Time lastEvent;                      // the newest event; never moves backwards
    Time lastChange;                     // the last state event applied
    Time stateSince;                     // when the current state began
    std::int64_t completions = 0;        // finished turns
    bool interrupted = false;            // the last state event was an interrupted idle
    bool unseen = false;                 // a turn ended and the user has not looked yet
    // Where the quiet time-out counts from; none while working, blocked or unseen.
    std::optional<Time> quietSince;

    bool operator==(const AgentSession&) const = default;

    // Its agent and id.
    SessionKey key() const;

    // working, blocked and error as such; idle is done while unseen.
    AgentStatus status() const;

    // "<bundle id>:<folder>" (no bundle id without an application).
    std::string workspaceID() const;
};

// Per terminal device, one session per agent process (the most recently changed), ordered
// by process start (none last), then by start, then by key. Sessions without a tty are left
// out.
std::map<std::string, std::vector<const AgentSession*>>
sessionsByTTY(const std::vector<const AgentSession*>& sessions);

} // namespace quorvane
