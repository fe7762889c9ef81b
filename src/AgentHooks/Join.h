#pragma once

#include "AgentHooks/AgentSession.h"
#include "Workspaces/Reading.h"
#include "Workspaces/Workspace.h"

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// Joins the agent sessions with the terminal tools' terminals by terminal device, gives each
// terminal one agent state from its hook session, screen reading and status records, notices
// finished work ("done") until it is seen, and rolls the terminals up into each tool
// workspace's status. A plain value on the main actor; the caller passes the time.
struct Join {
    using Time = AgentSession::Time;

    // What one terminal remembers between runs.
    struct Memory {
        std::optional<SessionState> agent; // the terminal's own state at the last run
        std::set<std::string> busyWork;    // secondary sources that were working or blocked
        bool done = false;                 // finished work the user has not seen
        Time doneAt = Time::min();
        bool agreed = false; // the screen confirmed the hook session's current state
        std::optional<std::string> hookState;            // "<session key> <stateSince>"
        std::map<SessionKey, std::int64_t> completions;  // accounted for, per session
        std::map<std::string, std::string> acknowledged; // seen done records: key to update text
        std::map<std::string, std::string> doneRecords;  // the done records of the last run

        bool operator==(const Memory&) const = default;
    };

    // One tool's part of a run.
    struct Finished {
        std::vector<Workspace> workspaces;        // in the tool's order
        std::map<std::string, std::string> focus; // workspace id to the terminal to bring forward
        std::map<std::string, std::string> agent; // workspace id to its most urgent agent's
        bool operator==(const Finished&) const = default;
    };

    struct Result {
        std::map<std::string, Finished> tools;
        // Session to "<tool> <workspace id>": where its terminal is shown.
        std::map<SessionKey, std::string> joined;
        // Idle sessions whose completion is still pending.
        std::set<SessionKey> pendingCompletions;
        bool operator==(const Result&) const = default;
    };

    static constexpr std::chrono::seconds staleAfter{600};

    // Per terminal, keyed "<tool>/<terminal id>".
    std::map<std::string, Memory> memory;

    // `reads`: the last good read of every tool that has one; `sessions`: the sessions that
    // have a tty; `failing`: the tools whose latest read failed.
    Result run(const std::map<std::string, ToolRead>& reads,
               const std::vector<AgentSession>& sessions, const std::set<std::string>& failing,
               Time now);

    // A focus action showed this terminal: its done work counts as seen.
    void focused(const std::string& tool, const std::string& terminal);

    // Whether the read of tool `a` claims terminal devices before that of tool `b`.
    static bool readsBeforeFailing(const std::string& a, const std::string& b,
                                   const std::set<std::string>& failing);

private:
    struct Verdict {
        AgentStatus status;
        bool stale;
    };
    static std::optional<Verdict> terminalState(const ToolTerminal& terminal, Time at,
                                                const std::vector<const AgentSession*>& sessions,
                                                Memory& memory, Time now);
};

// "idle" and "done" give idle; "working", "blocked" and "error" those states; else none.
std::optional<SessionState> parseRecordState(std::string_view text);

// The latest of the dates, or none.
std::optional<AgentSession::Time> latestDate(const std::vector<AgentSession::Time>& dates);

} // namespace quorvane
