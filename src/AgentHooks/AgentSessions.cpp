/*
 * Folds hook events into one session per key and derives from those sessions the workspaces that
 * run elsewhere. An event goes through applyChange, which drops late or foreign ones, to
 * applyState, which builds the new session and stores it. isElsewhere combines the sessions with
 * the last claim, so a session with a tty becomes elsewhere only once a claim has left it out.
 * apply, tick and claim end in refresh, which keeps places_, the dates that order the workspaces,
 * in step with the sessions.
 */
#include "AgentHooks/AgentSessions.h"

#include <algorithm>

namespace quorvane {

namespace {

bool isBusy(SessionState state) {
    return state == SessionState::working || state == SessionState::blocked;
}

// The event is another process's or another terminal's use of the existing session's key.
bool isRestart(const AgentSession& existing, const AgentSessions::Origin& origin) {
    // Only two known, different values prove a restart. A process or tty missing on either side
    // proves nothing, and advance fills it in later. Equal processes do not settle it: the ttys
    // are still compared.
    if (existing.process && origin.process) {
        if (!(*existing.process == *origin.process)) {
            return true;
        }
    }
    return existing.tty && origin.tty && *existing.tty != *origin.tty;
}

// The session that a state event for a new key starts.
AgentSession newSession(const AgentEvent& event, SessionState state,
                        const AgentSessions::Origin& origin, AgentSessions::Time at) {
    // advance runs on this session next: it finds the state unchanged, so stateSince stays at the
    // start, and it counts the event's own completion on top of the 0.
    return AgentSession{
        .agent = event.agent,
        .id = event.session,
        .state = state,
        .app = origin.app,
        .tty = origin.tty,
        .folder = event.cwd.value_or(""),
        .roots = {},
        .process = origin.process,
        .started = at,
        .lastEvent = at,
        .lastChange = at,
        .stateSince = at,
        .completions = 0,
        .interrupted = false,
        .unseen = false,
        .quietSince = std::nullopt,
    };
}

// A state event's state, times and counters, and what it fills in that was not known yet.
void advance(AgentSession& session, SessionState state, const AgentEvent& event,
             const AgentSessions::Origin& origin, AgentSessions::Time at) {
    // Compared before the state is overwritten, so a repeated working event keeps the time since
    // which the session has been working.
    if (state != session.state) {
        session.stateSince = at;
    }
    session.state = state;
    // An event without a change may already have moved lastEvent past this one. With a change at
    // 10, a plain event at 20 and a change at 15, lastEvent stays 20 while lastChange becomes 15.
    session.lastEvent = std::max(session.lastEvent, at);
    session.lastChange = at;
    if (event.ending == AgentEvent::Ending::completion) {
        ++session.completions;
    }
    session.interrupted =
        state == SessionState::idle && event.ending == AgentEvent::Ending::interrupt;
    // Filling only a gap is enough, since a different tty or process would have been taken as a
    // restart. The app and folder are not filled in here: they stay those of the event that
    // started the session.
    if (!session.tty) {
        session.tty = origin.tty;
    }
    if (!event.roots.empty()) {
        session.roots = event.roots;
    }
    if (!session.process) {
        session.process = origin.process;
    }
}

// A turn ended in idle or error: unseen while the user is not looking (the application is not
// in front, or outside applications a turn that completed or was busy before). A session
// that is unseen, or outside applications has a process, does not time out by quiet.
void endTurn(AgentSession& session, const AgentEvent& event, const AgentSessions::Origin& origin,
             AgentSessions::Time at, bool wasBusy) {
    if (origin.app) {
        // An unknown frontmost application compares unequal to the bundle id, so the session then
        // counts as unseen.
        session.unseen = origin.frontmost != origin.app->bundleID;
        session.quietSince = session.unseen ? std::nullopt : std::optional(at);
        return;
    }
    // An interrupted turn does not set the flag, but an earlier unseen flag is left standing.
    if (event.ending == AgentEvent::Ending::completion || (!event.ending && wasBusy)) {
        session.unseen = true;
    }
    session.quietSince = session.process ? std::nullopt : std::optional(at);
}

AgentSessions::Time earliestStart(const std::vector<const AgentSession*>& sessions) {
    // An empty list would give Time::max(); the callers pass groups, which get a session as soon
    // as they are created.
    AgentSessions::Time earliest = AgentSessions::Time::max();
    for (const AgentSession* session : sessions) {
        earliest = std::min(earliest, session->started);
    }
    return earliest;
}

} // namespace

AgentSessions AgentSessions::restoring(const std::map<std::string, AgentSession>& records, Time now,
                                       const IsAlive& isAlive) {
    AgentSessions tracker;
    for (const auto& [key, record] : records) {
        // A record dated after now is refused too, because its negative age would otherwise pass
        // the limit.
        bool recent = record.lastEvent <= now && now - record.lastEvent <= restorableFor;
        if (key == record.key().text() && record.process && recent) {
            tracker.sessions_.emplace(record.key(), record);
        }
    }
    // With nothing claimed yet, each restored terminal session is unclaimed from now on. That
    // gives the first real claim unclaimedWait to arrive before the session shows as elsewhere,
    // and makes tick measure its quiet time from now instead of from before the restart.
    tracker.claim({}, {}, now);
    tracker.tick(now, isAlive);
    return tracker;
}

void AgentSessions::apply(const AgentEvent& event, const Origin& origin, Time at) {
    applyChange(event, origin, at);
    refresh(at);
}

void AgentSessions::applyChange(const AgentEvent& event, const Origin& origin, Time at) {
    SessionKey key{event.agent, event.session};
    // The end stays remembered when the key is used again, so only times decide: after an end at
    // 100 an event at 100 is dropped, and one at 101 can start a new session.
    if (auto end = ended_.find(key); end != ended_.end() && at <= end->second) {
        return; // a late event of an ended session
    }
    auto existing = sessions_.find(key);
    // An event without a change shows only that the session is active. It never creates a session
    // and leaves the state and quiet time alone.
    if (!event.change) {
        if (existing != sessions_.end() && at > existing->second.lastEvent) {
            existing->second.lastEvent = at;
        }
        return;
    }
    // Compared with lastChange, not lastEvent, so a plain event that overtook a state change does
    // not suppress it. Of two changes with the same time, the one applied later wins.
    if (existing != sessions_.end() && at < existing->second.lastChange) {
        return;
    }
    bool restart = existing != sessions_.end() && isRestart(existing->second, origin);
    if (const auto* state = std::get_if<SessionState>(&*event.change)) {
        const AgentSession* earlier = nullptr;
        if (restart) {
            // The key's session is discarded: the event starts it afresh.
            unclaimed_.erase(key);
        } else if (existing != sessions_.end()) {
            earlier = &existing->second;
        }
        applyState(key, *state, event, origin, at, earlier);
    } else if (!restart) {
        // An end from another process or terminal is not this session's.
        if (existing != sessions_.end()) {
            sessions_.erase(existing);
        }
        // Recorded even when the key has no session, so that a state event delivered after its own
        // session's end does not bring the session to life.
        ended_[key] = at;
    }
}

void AgentSessions::applyState(const SessionKey& key, SessionState state, const AgentEvent& event,
                               const Origin& origin, Time at, const AgentSession* earlier) {
    bool wasBusy = earlier && isBusy(earlier->state);
    // Works on a copy, because earlier points into sessions_ and newTurnOnTerminal may change that
    // entry before the copy replaces it.
    AgentSession session = earlier ? *earlier : newSession(event, state, origin, at);
    advance(session, state, event, origin, at);
    if (isBusy(state)) {
        session.unseen = false;
        session.quietSince = std::nullopt;
        if (!origin.app && session.tty) {
            // Has to run before the session is stored: the terminal is judged as it was before
            // this turn. Stored first, the busy session itself could make the terminal look busy,
            // and the older results would stay unseen.
            newTurnOnTerminal(*session.tty);
        }
    } else {
        endTurn(session, event, origin, at, wasBusy);
    }
    sessions_.insert_or_assign(key, std::move(session));
}

void AgentSessions::newTurnOnTerminal(const std::string& tty) {
    std::vector<AgentSession*> collected;
    for (auto& [otherKey, other] : sessions_) {
        if (!other.app && other.tty == tty) {
            collected.push_back(&other);
        }
    }
    auto byTTY =
        sessionsByTTY(std::vector<const AgentSession*>(collected.begin(), collected.end()));
    // The busy test asks only the sessions that sessionsByTTY keeps for the terminal, while the
    // loop below clears every collected one. A terminal without sessions gives an empty list and
    // counts as not busy.
    const auto& list = byTTY[tty];
    bool busy = std::any_of(list.begin(), list.end(),
                            [](const AgentSession* other) { return isBusy(other->state); });
    if (!busy) {
        for (AgentSession* other : collected) {
            other->unseen = false;
        }
    }
}

bool AgentSessions::isGone(const SessionKey& key, const AgentSession& session, Time now,
                           const IsAlive& isAlive) const {
    // A dead process ends the session at once, even one that is busy or unseen.
    if (session.process && !isAlive(session.process->pid, session.process->started)) {
        return true;
    }
    if (!session.quietSince) {
        return false;
    }
    // Without both a process and a tty, quiet time alone decides. With both, a running process
    // keeps the session for as long as a tool shows its terminal.
    if (!session.process || !session.tty) {
        return now - *session.quietSince >= quietFor;
    }
    auto since = unclaimed_.find(key);
    // Counts from the later of the two moments: quiet since 0 and unclaimed since 1000 means
    // dropped at 2800, not at 1800.
    return since != unclaimed_.end() &&
           now - std::max(*session.quietSince, since->second) >= quietFor;
}

bool AgentSessions::tick(Time now, const IsAlive& isAlive) {
    bool dropped = false;
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        if (isGone(it->first, it->second, now, isAlive)) {
            it = sessions_.erase(it);
            dropped = true;
        } else {
            ++it;
        }
    }
    // An end is kept for less than endedFor: at exactly 600 seconds it goes, and from then on a
    // late event of that session could start it again. Forgetting an end does not count as a drop
    // in the result.
    std::erase_if(ended_, [&](const auto& entry) { return !(now - entry.second < endedFor); });
    refresh(now);
    return dropped;
}

void AgentSessions::claim(const std::set<SessionKey>& terminals, const std::set<std::string>& apps,
                          Time now) {
    claimedApps_ = apps;
    // Rebuilt from the present sessions, which also removes keys that are gone. A key that was
    // already unclaimed keeps its first time, or repeated claims would restart the wait forever; a
    // key claimed in between starts anew.
    std::map<SessionKey, Time> rebuilt;
    for (const auto& [key, session] : sessions_) {
        if (session.tty && !terminals.contains(key)) {
            auto earlier = unclaimed_.find(key);
            rebuilt.emplace(key, earlier != unclaimed_.end() ? earlier->second : now);
        }
    }
    unclaimed_ = std::move(rebuilt);
    refresh(now);
}

void AgentSessions::markSeen(const std::function<bool(const AgentSession&)>& matches, Time now) {
    for (auto& [key, session] : sessions_) {
        // Being seen starts the quiet time, also for a terminal session with a process, for which
        // endTurn set none. Sessions already seen keep their earlier time. No refresh is needed,
        // as isElsewhere reads neither field.
        if (session.unseen && matches(session)) {
            session.unseen = false;
            session.quietSince = now;
        }
    }
}

void AgentSessions::appCameToFront(const std::string& bundleID, Time now) {
    markSeen([&](const AgentSession& s) { return s.app && s.app->bundleID == bundleID; }, now);
}

void AgentSessions::pressed(const std::string& workspace, Time now) {
    markSeen([&](const AgentSession& s) { return s.workspaceID() == workspace; }, now);
}

std::vector<AgentSession> AgentSessions::inTerminals() const {
    std::vector<AgentSession> result;
    for (const auto& [key, session] : sessions_) {
        if (session.tty) {
            result.push_back(session);
        }
    }
    return result;
}

bool AgentSessions::isElsewhere(const AgentSession& session,
                                const std::map<SessionKey, Time>& unclaimed,
                                const std::set<std::string>& claimedApps) {
    // A claimed application wins over the tty: its sessions are not elsewhere even when their
    // terminal is unclaimed.
    if (session.app && claimedApps.contains(session.app->bundleID)) {
        return false;
    }
    if (!session.tty) {
        // A session with neither tty nor application has no place to show, so it is not elsewhere.
        return session.app.has_value();
    }
    return unclaimed.contains(session.key());
}

std::vector<AgentSessions::Group> AgentSessions::elsewhereGroups(Time now) const {
    std::vector<const AgentSession*> list;
    std::vector<const AgentSession*> inTerminals;
    for (const auto& [key, session] : sessions_) {
        if (!isElsewhere(session, unclaimed_, claimedApps_)) {
            continue;
        }
        if (!session.tty) {
            list.push_back(&session);
        } else if (now - unclaimed_.at(key) >= unclaimedWait) {
            inTerminals.push_back(&session);
        }
    }
    for (const auto& [tty, reduced] : sessionsByTTY(inTerminals)) {
        list.insert(list.end(), reduced.begin(), reduced.end());
    }

    std::vector<Group> groups;
    std::map<std::string, std::size_t> indexOf;
    for (const AgentSession* session : list) {
        std::string id = session->workspaceID();
        // The group's index is its position at first sight; for a known id emplace changes nothing
        // and returns the earlier index. The groups hold pointers into sessions_, so they must be
        // used before that map changes.
        auto [at, added] = indexOf.emplace(id, groups.size());
        if (added) {
            groups.push_back(Group{id, {}});
        }
        groups[at->second].sessions.push_back(session);
    }
    return groups;
}

std::vector<AgentWorkspace> AgentSessions::workspaces(Time now) const {
    std::vector<std::pair<Time, AgentWorkspace>> placed;
    for (const auto& group : elsewhereGroups(now)) {
        auto place = places_.find(group.id);
        // The wait of a terminal may have passed since the last refresh, so a group can lack a
        // place; this const method then uses the date that refresh would store.
        Time date = place != places_.end() ? place->second : earliestStart(group.sessions);
        std::vector<AgentSession> copies;
        for (const AgentSession* session : group.sessions) {
            copies.push_back(*session);
        }
        placed.emplace_back(date, AgentWorkspace::make(group.id, std::move(copies), now));
    }
    // The id breaks ties, so workspaces with equal dates do not swap between calls.
    std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) {
            return a.first < b.first;
        }
        return a.second.id < b.second.id;
    });
    std::vector<AgentWorkspace> result;
    result.reserve(placed.size());
    for (auto& [date, workspace] : placed) {
        result.push_back(std::move(workspace));
    }
    return result;
}

void AgentSessions::refresh(Time now) {
    std::set<std::string> elsewhere;
    for (const auto& [key, session] : sessions_) {
        // Ignores unclaimedWait, unlike elsewhereGroups below, so an existing place survives while
        // its only sessions are still waiting.
        if (isElsewhere(session, unclaimed_, claimedApps_)) {
            elsewhere.insert(session.workspaceID());
        }
    }
    std::erase_if(places_, [&](const auto& entry) { return !elsewhere.contains(entry.first); });
    for (const auto& group : elsewhereGroups(now)) {
        // An existing date is never replaced. If sessions started at 10 and 20 share a workspace
        // and the first ends, the date stays 10 and the workspace keeps its position.
        places_.try_emplace(group.id, earliestStart(group.sessions));
    }
}

} // namespace quorvane
