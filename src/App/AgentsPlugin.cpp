/*
 * Turns the recorded agent sessions into what the deck and the status report show. publish()
 * applies the stored claims, builds the value and sends it into the one open stream when it
 * differs from the last one sent; values() opens that stream and forces a first send. focus() goes
 * the other way, from a workspace id on a key to something to open. setJoined() and
 * setClaimedApps() only store claims, so they show on the deck at the next publish().
 */
#include "AgentHooks/Focus.h"
#include "AgentHooks/HookAgent.h"
#include "App/Agents.h"
#include "App/IsoTime.h"
#include "Async/Sleep.h"
#include "DeckEngine/Language/WorkspaceValue.h"
#include "Desktop/DesktopSession.h"
#include "Desktop/ProcessStartTime.h"
#include "Process/Command.h"

#include <algorithm>
#include <ctime>

namespace quorvane {

// Both members are always present: with no workspaces the value still carries an empty array, so a
// reader can tell "nothing to show" from "not listening".
Value Agents::value(Time now) const {
    Value::Array workspaces;
    for (const AgentWorkspace& workspace : sessions_.workspaces(now)) {
        workspaces.push_back(workspaceValue(workspace.workspace));
    }
    Value::Object members;
    members["running"] = Value(listening_);
    members["workspaces"] = Value(std::move(workspaces));
    return Value(std::move(members));
}

// Replaces both sets whole rather than merging. The terminals count as claims in publish() and are
// also saved; the pending completions are used here only by saveSessions().
void Agents::setJoined(std::set<SessionKey> terminals, std::set<SessionKey> pendingCompletions) {
    claimed_.terminals = std::move(terminals);
    pendingCompletions_ = std::move(pendingCompletions);
}

// The strings are bundle ids, since sessionValue() looks them up by session.app->bundleID.
void Agents::setClaimedApps(std::set<std::string> apps) {
    claimed_.apps = std::move(apps);
}

void Agents::publish() {
    Time now = setup_.clock();
    // Claims go in before value() reads the workspaces, with the same time for both, so the value
    // compared and sent reflects the current claims.
    sessions_.claim(claimed_.terminals, claimed_.apps, now);
    Value current = value(now);
    if (published_ && *published_ == current) {
        return;
    }
    // Returning before published_ is set matters: a value nobody received must not count as sent.
    if (!continuation_) {
        return;
    }
    // The copy has to come before the move, which leaves current unusable.
    published_ = current;
    continuation_->replace(std::move(current));
}

// A save is tried on each call, but the log line and changed() come only when the outcome flips.
// Ten failures in a row log one error and notify once; the next success clears the flag and
// notifies once more.
void Agents::saveSessions() {
    try {
        store_.save(sessions_.sessions(), claimed_.terminals, pendingCompletions_, setup_.clock());
        if (storageFailed_) {
            storageFailed_ = false;
            changed();
        }
    } catch (const std::exception&) {
        if (!storageFailed_) {
            log_.error("Couldn't save recent agent sessions");
            storageFailed_ = true;
            changed();
        }
    }
}

// One stream is served at a time: a newer one takes over continuation_, and the older one then
// receives nothing further from publish(). Agents is held weakly, so a stream that starts after
// its end finishes at once.
Stream<Value> Agents::values() {
    return Stream<Value>(executor_,
                         [weak = lifetime_.weak()](Stream<Value>::Sink sink) -> Awaitable<void> {
                             std::uint64_t id = 0;
                             if (Agents* self = weak.get()) {
                                 // The number tells this stream from later ones. If stream 1 is
                                 // replaced by stream 2, continuationId_ is 2 when stream 1 ends,
                                 // so its cleanup leaves stream 2's continuation in place.
                                 id = ++self->continuationId_;
                                 self->continuation_ = sink;
                                 // Forgetting the last sent value makes publish() send even when
                                 // nothing has changed; otherwise a new consumer would wait for
                                 // the next change.
                                 self->published_.reset();
                                 self->publish();
                             } else {
                                 co_return;
                             }
                             // An exception out of the wait is swallowed so that control reaches
                             // the cleanup below.
                             try {
                                 // Nothing ends the stream from this side; the consumer's drop
                                 // cancels the wait.
                                 co_await sleepUntil(std::chrono::steady_clock::time_point::max());
                             } catch (...) {
                             }
                             // The pointer is fetched again because Agents may have ended during
                             // the wait.
                             if (Agents* self = weak.get(); self && self->continuationId_ == id) {
                                 self->continuation_.reset();
                             }
                         });
}

// An argument without an id is a failure for the caller. An id that matches no current workspace,
// or a workspace with no target to open, ends quietly, as a key can outlive its workspace.
Awaitable<void> Agents::focus(Value argument) {
    auto target = argument.focusTarget();
    if (!target) {
        throw Command::Failure("agents.focus needs a workspace's id");
    }
    Time now = setup_.clock();
    // A local list, so found stays valid while pressed() and publish() work on the sessions.
    auto workspaces = sessions_.workspaces(now);
    auto found = std::find_if(workspaces.begin(), workspaces.end(),
                              [&](const AgentWorkspace& w) { return w.id == target->id; });
    if (found == workspaces.end()) {
        co_return;
    }
    sessions_.pressed(found->id, now);
    publish();
    // The callback reports a process as present when its start time can be read.
    auto windows = Focus::editorWindows(Focus::readLockFiles(setup_.home / ".claude/ide"),
                                        [](int pid) { return processStartTime(pid).has_value(); });
    auto chosen = Focus::target(
        *found, windows, [](const std::string& session) { return desktopSessionID(session); });
    if (!chosen) {
        co_return;
    }
    // The local copy lives in the coroutine frame, so the function being awaited doesn't depend on
    // setup_ while this is suspended.
    auto open = setup_.open;
    co_await open(std::move(*chosen));
}

Value Agents::sessionValue(const AgentSession& session,
                           const std::map<SessionKey, std::string>& joined,
                           const std::set<SessionKey>& elsewhere) const {
    const SessionKey key = session.key();
    auto shownBy = joined.find(key);
    Value::Object members;
    members["agent"] = Value(session.agent);
    members["session"] = Value(session.id);
    members["folder"] = Value(session.folder);
    std::string state(sessionStateTexts.text(session.state));
    // An idle session with unseen set reads "done" only while no joined tool has it; once it is in
    // joined it reads as plain idle.
    if (session.state == SessionState::idle && session.unseen && shownBy == joined.end()) {
        state = "done";
    }
    members["state"] = Value(state);
    if (session.app) {
        members["app"] = Value(session.app->name);
    }
    // The terminal wins whenever it is known. A session with an app but no tty gets no "terminal"
    // member, and one with neither says "none".
    if (session.tty) {
        members["terminal"] = Value(*session.tty);
    } else if (!session.app) {
        members["terminal"] = Value("none");
    }
    // The first match wins, from most to least specific. A session that is in both joined and
    // elsewhere names the joined tool, not "agents".
    std::string shown;
    if (shownBy != joined.end()) {
        shown = shownBy->second;
    } else if (elsewhere.count(key) != 0) {
        shown = "agents";
    } else if (session.app && claimed_.apps.count(session.app->bundleID) != 0) {
        shown = session.app->name + ", which shows its own";
    } else {
        shown = "nowhere yet: no terminal Rex, tmux, herdr or your tools show";
    }
    members["shown"] = Value(shown);
    return Value(std::move(members));
}

Value Agents::report(const std::map<SessionKey, std::string>& joined) const {
    Value::Object hooks;
    for (const Connection& row : connections_) {
        Value::Object entry;
        entry["connected"] = Value(row.connected);
        auto reported = reports_.find(row.id);
        if (reported != reports_.end()) {
            entry["lastEvent"] = Value(isoTime(reported->second));
        }
        // A connected hook without any report may simply not be trusted yet, so the note goes away
        // with the first report.
        if (row.id == HookAgent::codex().id && row.connected && reported == reports_.end()) {
            entry["note"] = Value("Codex runs a new hook only once you trust it: /hooks in Codex, "
                                  "or Settings › Hooks in the ChatGPT app.");
        }
        hooks[row.id] = Value(std::move(entry));
    }
    Time now = setup_.clock();
    // Sessions in the workspaces that value() would show now; sessionValue() uses the set to say
    // "agents".
    std::set<SessionKey> elsewhere;
    for (const AgentWorkspace& workspace : sessions_.workspaces(now)) {
        for (const AgentSession& session : workspace.sessions) {
            elsewhere.insert(session.key());
        }
    }
    std::vector<const AgentSession*> all;
    for (const auto& [key, session] : sessions_.sessions()) {
        all.push_back(&session);
    }
    // Oldest first, with the key deciding between equal start times, so the list keeps its order
    // from one report to the next.
    std::stable_sort(all.begin(), all.end(), [](const AgentSession* a, const AgentSession* b) {
        if (a->started != b->started) {
            return a->started < b->started;
        }
        return a->key() < b->key();
    });
    Value::Array list;
    for (const AgentSession* session : all) {
        list.push_back(sessionValue(*session, joined, elsewhere));
    }
    Value::Object report;
    report["hooks"] = Value(std::move(hooks));
    report["sessions"] = Value(std::move(list));
    if (!unplaced_.empty()) {
        Value::Array notes(unplaced_.begin(), unplaced_.end());
        report["unplaced"] = Value(std::move(notes));
    }
    return Value(std::move(report));
}

} // namespace quorvane
