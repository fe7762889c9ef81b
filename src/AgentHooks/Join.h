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

    static constexpr std::chrono::seconds staleAfter{600};

    // One run's sighting of a terminal: as its tool's read shows it, with the sessions on its
    // device that take part in its state (the hook session first).
    struct Sighting {
        const ToolTerminal& terminal;
        const std::vector<const AgentSession*>& sessions;
        Time readAt; // when the tool's read was taken
        Time now;
    };

    // The state of a terminal with an agent on it; only a working one is ever stale.
    struct Verdict {
        AgentStatus status;
        bool stale;
    };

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

        // The terminal's verdict at this sighting, none when no agent is on it; remembers what
        // the next run needs to notice finished work and whether it was seen.
        std::optional<Verdict> update(const Sighting& sighting);

        // The completions of the session already accounted for (0 when none).
        std::int64_t accounted(const SessionKey& session) const;

    private:
        // Follows the hook session's current state and whether the screen confirmed it.
        void followHook(const AgentSession* hook, const ScreenReading* screen);
        // Accounts for the sessions' completions; true when one is new on an idle terminal.
        bool accountCompletions(const std::vector<const AgentSession*>& sessions, bool idle);
        // Takes the done records shown now; true when one is new or changed since seen.
        bool takeDoneRecords(std::map<std::string, std::string> current);
        // Sets `done` when an idle terminal has newly done work, clears it otherwise and once
        // the terminal was looked at.
        void settleDone(bool idle, bool newlyDone, const Sighting& sighting);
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
};

// "idle" and "done" give idle; "working", "blocked" and "error" those states; else none.
std::optional<SessionState> parseRecordState(std::string_view text);

// The latest of the dates, or none.
std::optional<AgentSession::Time> latestDate(const std::vector<AgentSession::Time>& dates);

} // namespace quorvane
