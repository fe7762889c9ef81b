/*
 * Lets a test spell out just the values it cares about and fills in the rest. An event and an
 * origin go together into AgentSessions::apply with a moment from at. The defaults fit each other:
 * calls without arguments concern session s1 of Claude Code on pts/1 in process 100. The builders
 * hold no state, so their calls can come in any order.
 */
#pragma once

// Builders of hook events, sessions and times for the session tests.
#include "AgentHooks/AgentEvent.h"
#include "AgentHooks/AgentSession.h"
#include "AgentHooks/AgentSessions.h"

#include <chrono>
#include <optional>
#include <string>

namespace quorvane::testing {

using Time = AgentSession::Time;
using Ending = AgentEvent::Ending;

// A moment `seconds` after a fixed origin (2026-01-01), to the microsecond.
inline Time at(double seconds) {
    // Rounds instead of cutting, since a double such as 1.000001 may lie just below its decimal
    // value and would lose a microsecond. Negative seconds work too and give moments before the
    // origin.
    return Time(std::chrono::seconds(1767225600)) +
           std::chrono::round<std::chrono::microseconds>(std::chrono::duration<double>(seconds));
}

inline AgentEvent stateEvent(SessionState state, std::optional<Ending> ending = std::nullopt,
                             std::string session = "s1", std::string agent = "Claude Code") {
    return AgentEvent{.agent = std::move(agent),
                      .session = std::move(session),
                      .change = AgentEvent::Change(state),
                      .cwd = "/work/project",
                      .roots = {},
                      .transcript = std::nullopt,
                      .ending = ending};
}

inline AgentEvent endEvent(std::string session = "s1", std::string agent = "Claude Code") {
    AgentEvent event =
        stateEvent(SessionState::idle, std::nullopt, std::move(session), std::move(agent));
    // The idle state above merely serves to build the event and is replaced here, so the event
    // carries the end of the session and no state.
    event.change = AgentEvent::Change(AgentEvent::Ended{});
    return event;
}

inline AgentEvent quietEvent(std::string session = "s1", std::string agent = "Claude Code") {
    AgentEvent event =
        stateEvent(SessionState::idle, std::nullopt, std::move(session), std::move(agent));
    // Leaves the event with no change at all, which differs from idle: idle is itself a state.
    event.change.reset();
    return event;
}

// Repeated calls with the defaults name one process. A test that needs a second process on the
// same device passes another pid.
inline AgentSessions::Origin inTerminal(std::string tty = "pts/1", std::int32_t pid = 100,
                                        double started = 5000) {
    return {.app = std::nullopt,
            .tty = std::move(tty),
            .process = AgentProcess{pid, started},
            .frontmost = std::nullopt};
}

// A terminal without a known agent process.
inline AgentSessions::Origin ttyOnly(std::string tty) {
    return {.app = std::nullopt,
            .tty = std::move(tty),
            .process = std::nullopt,
            .frontmost = std::nullopt};
}

inline AgentSessions::Origin inApp(std::string bundleID, std::optional<std::string> frontmost,
                                   std::int32_t pid = 200) {
    // bundleID is copied and not moved because the name is built from it as well: "code" gives
    // "code app".
    return {.app = AppRef{bundleID, bundleID + " app"},
            .tty = std::nullopt,
            .process = AgentProcess{pid, 6000},
            .frontmost = std::move(frontmost)};
}

// Fits the check that SessionStore::restore takes, called with a pid and a start time, so that no
// restored session is dropped for a dead process.
inline bool alwaysAlive(std::int32_t, double) {
    return true;
}

} // namespace quorvane::testing
