#pragma once

#include "AgentHooks/AgentEvent.h"
#include "AgentHooks/AgentSession.h"
#include "AgentHooks/AgentWorkspace.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quorvane {

// The tracker of the agents' sessions, fed by their hook events. A plain value used on the
// main actor; no operation fails: an event that cannot be applied is dropped.
class AgentSessions {
public:
    using Time = AgentSession::Time;
    // Whether a process with this pid runs and started at this time (seconds since 1970).
    using IsAlive = std::function<bool(std::int32_t pid, double started)>;

    // Where a hook event came from.
    struct Origin {
        // The application the event was placed in; none for a terminal tool or nowhere.
        std::optional<AppRef> app;
        std::optional<std::string> tty; // the agent process's terminal device
        std::optional<AgentProcess> process;
        // The frontmost application's bundle id, read when `app` is given.
        std::optional<std::string> frontmost;
    };

    static constexpr std::chrono::seconds endedFor{600};
    static constexpr std::chrono::seconds quietFor{1800};
    static constexpr std::chrono::seconds restorableFor{86400};
    // How long a terminal that no tool shows waits before its sessions count as elsewhere.
    static constexpr std::chrono::seconds unclaimedWait{2};

    bool operator==(const AgentSessions&) const = default;

    const std::map<SessionKey, AgentSession>& sessions() const { return sessions_; }
    // Ended sessions, with the end's time.
    const std::map<SessionKey, Time>& ended() const { return ended_; }
    // Terminal sessions that no tool shows, since when.
    const std::map<SessionKey, Time>& unclaimed() const { return unclaimed_; }
    // Elsewhere workspace id to the date ordering it.
    const std::map<std::string, Time>& places() const { return places_; }

    // The sessions of `records` (by the text of a key, as sessions.json stores them) that are
    // stored under their own key's text, have a process, had an event within a day before
    // `now`, and whose process still runs.
    static AgentSessions restoring(const std::map<std::string, AgentSession>& records, Time now,
                                   const IsAlive& isAlive);

    // Applies one hook event that happened at `at`.
    void apply(const AgentEvent& event, const Origin& origin, Time at);

    // Drops the sessions whose process ended or that stayed quiet too long, and forgets old
    // ends; true when a session was dropped.
    bool tick(Time now, const IsAlive& isAlive);

    // The sessions that the terminal join placed on a tool's terminal (keys), and the
    // applications that show their own agents (bundle ids).
    void claim(const std::set<SessionKey>& terminals, const std::set<std::string>& apps, Time now);

    // The application came to the front: its unseen sessions become seen.
    void appCameToFront(const std::string& bundleID, Time now);

    // The deck focused the elsewhere workspace with this id.
    void pressed(const std::string& workspace, Time now);

    // The sessions that have a tty, in no particular order.
    std::vector<AgentSession> inTerminals() const;

    // The workspaces of the sessions that run elsewhere, in their steady order.
    std::vector<AgentWorkspace> workspaces(Time now) const;

    // Keeps `places` current.
    void refresh(Time now);

    static bool isElsewhere(const AgentSession& session,
                            const std::map<SessionKey, Time>& unclaimed,
                            const std::set<std::string>& claimedApps);

private:
    std::map<SessionKey, AgentSession> sessions_;
    std::map<SessionKey, Time> ended_;
    std::map<SessionKey, Time> unclaimed_;
    std::set<std::string> claimedApps_; // bundle ids of applications showing their own agents
    std::map<std::string, Time> places_;

    struct Group {
        std::string id;
        std::vector<const AgentSession*> sessions;
    };
    std::vector<Group> elsewhereGroups(Time now) const;
    void applyChange(const AgentEvent& event, const Origin& origin, Time at);
    // `earlier`: the key's session that the event goes on with, none when it starts one.
    void applyState(const SessionKey& key, SessionState state, const AgentEvent& event,
                    const Origin& origin, Time at, const AgentSession* earlier);
    // A new turn on a terminal where nothing is busy: what ended there before counts as seen.
    void newTurnOnTerminal(const std::string& tty);
    bool isGone(const SessionKey& key, const AgentSession& session, Time now,
                const IsAlive& isAlive) const;
    void markSeen(const std::function<bool(const AgentSession&)>& matches, Time now);
};

} // namespace quorvane
