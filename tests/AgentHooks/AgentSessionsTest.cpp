/*
 * Drives AgentSessions through made-up events at fixed times and checks what it remembers. apply
 * makes, updates or ends a session; tick drops sessions that went quiet or lost their process, and
 * old ends; claim, appCameToFront and pressed report what is shown or looked at elsewhere.
 * workspaces then groups the sessions by where they run and their folder, with a status and a
 * lasting place in the order. Each outcome depends on the calls before it, so the steps within a
 * test must stay in order, while every test starts with trackers of its own.
 */
#include "AgentHooks/AgentSessions.h"

#include "AgentHooks/SessionFixture.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using namespace quorvane::testing;

// The key of the session that stateEvent and endEvent speak of when they are given no session, so
// the tests can look it up after a bare call.
const SessionKey key{"Claude Code", "s1"};

// Walks one session through late, equal and foreign events. The times are chosen around the
// limits: each check rests on the time of the last event that was accepted before it.
TEST(AgentSessionsTest, EndsAndOrderOfEvents) {
    AgentSessions tracker;
    // An end without a session is remembered; nothing at or before it comes back.
    tracker.apply(endEvent(), inTerminal(), at(10));
    EXPECT_EQ(tracker.ended().at(key), at(10));
    tracker.apply(stateEvent(SessionState::working), inTerminal(), at(10));
    tracker.apply(stateEvent(SessionState::working), inTerminal(), at(9));
    EXPECT_TRUE(tracker.sessions().empty());
    // One second after the end at 10 is late enough for the same key to make a session again.
    tracker.apply(stateEvent(SessionState::working), inTerminal(), at(11));
    ASSERT_TRUE(tracker.sessions().contains(key));

    // Older state events are dropped, equal times applied.
    tracker.apply(stateEvent(SessionState::blocked), inTerminal(), at(10.5));
    // The last change was at 11, so the event from 10.5 came too late to count.
    EXPECT_EQ(tracker.sessions().at(key).state, SessionState::working);
    // Two events may carry the same time; the one applied last then decides the state.
    tracker.apply(stateEvent(SessionState::blocked), inTerminal(), at(11));
    EXPECT_EQ(tracker.sessions().at(key).state, SessionState::blocked);

    // Events without a change only move lastEvent forwards, and make no session.
    tracker.apply(quietEvent(), inTerminal(), at(20));
    tracker.apply(quietEvent(), inTerminal(), at(15));
    EXPECT_EQ(tracker.sessions().at(key).lastEvent, at(20));
    // The quiet events leave lastChange at 11 although lastEvent went to 20, so the two times have
    // to be kept apart.
    EXPECT_EQ(tracker.sessions().at(key).lastChange, at(11));
    tracker.apply(quietEvent("other"), inTerminal(), at(21));
    EXPECT_EQ(tracker.sessions().size(), 1u);

    // An end from another terminal or process is not this session's.
    tracker.apply(endEvent(), inTerminal("pts/9"), at(30));
    tracker.apply(endEvent(), inTerminal("pts/1", 101), at(30));
    EXPECT_TRUE(tracker.sessions().contains(key));
    tracker.apply(endEvent(), inTerminal(), at(30));
    EXPECT_FALSE(tracker.sessions().contains(key));

    // Ends are forgotten after 600 s.
    tracker.tick(at(629), alwaysAlive);
    EXPECT_TRUE(tracker.ended().contains(key));
    tracker.tick(at(630), alwaysAlive);
    EXPECT_FALSE(tracker.ended().contains(key));
}

// Shows which fields the first event fixes and which later ones may change. The folder stays that
// of the first event, and empty roots or a missing terminal do not wipe out what is known.
TEST(AgentSessionsTest, FieldsOfANewSessionAndItsTurns) {
    AgentSessions tracker;
    AgentEvent first = stateEvent(SessionState::working);
    first.roots = {"/work/a"};
    tracker.apply(first, inTerminal(), at(1));
    AgentEvent second = stateEvent(SessionState::idle, Ending::completion);
    second.cwd = "/elsewhere";
    second.roots = {};
    AgentSessions::Origin later = inTerminal();
    later.tty = std::nullopt; // a later event without a terminal keeps the one known
    tracker.apply(second, later, at(5));
    const AgentSession& session = tracker.sessions().at(key);
    // The second event's "/elsewhere" does not move the session, so it stays in the same workspace
    // when the agent changes directory.
    EXPECT_EQ(session.folder, "/work/project");
    EXPECT_EQ(session.roots, std::vector<std::string>{"/work/a"});
    EXPECT_EQ(session.tty, "pts/1");
    EXPECT_EQ(session.started, at(1));
    // The state went from working to idle at 5, so stateSince moves while started stays at 1.
    EXPECT_EQ(session.stateSince, at(5));
    EXPECT_EQ(session.completions, 1);
    EXPECT_TRUE(session.unseen);
    // An idle session that nobody has looked at yet reads as done.
    EXPECT_EQ(session.status(), AgentStatus::done);
    // A terminal session with a process does not time out by quiet.
    EXPECT_EQ(session.quietSince, std::nullopt);
    EXPECT_EQ(session.key(), key);
    // The part before the colon is the application, empty for a terminal session, and the rest is
    // the folder.
    EXPECT_EQ(session.workspaceID(), ":/work/project");

    tracker.apply(stateEvent(SessionState::idle), inTerminal(), at(6));
    EXPECT_EQ(tracker.sessions().at(key).stateSince, at(5)); // same state, same start
}

TEST(AgentSessionsTest, ARestartStartsTheSessionAgain) {
    struct Case {
        const char* name;
        AgentSessions::Origin origin;
        bool restart;
    };
    const Case cases[] = {
        {"same process", inTerminal("pts/1", 100, 5000), false},
        {"start read 0.3 s apart", inTerminal("pts/1", 100, 5000.3), false},
        {"start 2 s apart", inTerminal("pts/1", 100, 5002), true},
        {"other pid", inTerminal("pts/1", 101, 5000), true},
        {"other terminal", inTerminal("pts/2", 100, 5000), true},
        {"other terminal, no process", ttyOnly("pts/2"), true},
        {"no terminal, no process", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AgentSessions tracker;
        // Leaves three traces that a restart has to wipe: a start at 1, one completion and an
        // entry among the unclaimed.
        tracker.apply(stateEvent(SessionState::working), inTerminal(), at(1));
        tracker.apply(stateEvent(SessionState::idle, Ending::completion), inTerminal(), at(2));
        tracker.claim({}, {}, at(2));
        ASSERT_TRUE(tracker.unclaimed().contains(key));
        tracker.apply(stateEvent(SessionState::working), c.origin, at(10));
        const AgentSession& session = tracker.sessions().at(key);
        // Without a restart, started is still 1 from the first event.
        EXPECT_EQ(session.started == at(10), c.restart);
        EXPECT_EQ(session.completions, c.restart ? 0 : 1);
        EXPECT_EQ(tracker.unclaimed().contains(key), !c.restart);
    }
}

// inApp takes the application the session runs in and then the one in front. Whether they are the
// same decides if a result counts as seen, and for these sessions the quiet time-out of 1800 s
// begins only once it has been seen.
TEST(AgentSessionsTest, SeenInApplicationsAndQuietTimeOut) {
    AgentSessions tracker;
    const std::string editor = "code";
    // Idle while the application is in front: seen, and quiet from then on.
    tracker.apply(stateEvent(SessionState::working), inApp(editor, editor), at(0));
    tracker.apply(stateEvent(SessionState::idle, Ending::completion), inApp(editor, editor),
                  at(10));
    EXPECT_FALSE(tracker.sessions().at(key).unseen);
    EXPECT_EQ(tracker.sessions().at(key).quietSince, at(10));
    // An event without a change does not put the time-out off. It counts from quietSince, so 10 +
    // 1800 = 1810 is the moment the session goes, not 2800.
    tracker.apply(quietEvent(), inApp(editor, editor), at(1000));
    EXPECT_FALSE(tracker.tick(at(1809), alwaysAlive));
    EXPECT_TRUE(tracker.tick(at(1810), alwaysAlive));
    EXPECT_TRUE(tracker.sessions().empty());

    // Idle while another application is in front: unseen until the application comes to
    // the front, then quiet.
    tracker.apply(stateEvent(SessionState::idle), inApp(editor, "terminal"), at(2000));
    EXPECT_TRUE(tracker.sessions().at(key).unseen);
    EXPECT_EQ(tracker.sessions().at(key).quietSince, std::nullopt);
    // 7000 s have passed, far over the limit, but an unseen session has no quietSince to count
    // from.
    EXPECT_FALSE(tracker.tick(at(9000), alwaysAlive));
    tracker.appCameToFront("other", at(9000));
    EXPECT_TRUE(tracker.sessions().at(key).unseen);
    tracker.appCameToFront(editor, at(9100));
    EXPECT_FALSE(tracker.sessions().at(key).unseen);
    EXPECT_EQ(tracker.sessions().at(key).quietSince, at(9100));
    // Counted from the moment it was seen: 9100 + 1800 = 10900.
    EXPECT_TRUE(tracker.tick(at(10900), alwaysAlive));

    // The deck's focus marks a workspace's sessions seen.
    tracker.apply(stateEvent(SessionState::error), inApp(editor, std::nullopt), at(11000));
    EXPECT_TRUE(tracker.sessions().at(key).unseen);
    tracker.pressed("code:/work/project", at(11001));
    EXPECT_FALSE(tracker.sessions().at(key).unseen);

    // A process that ended drops its session at once.
    EXPECT_TRUE(tracker.tick(at(11002), [](std::int32_t, double) { return false; }));
}

// Outside applications there is no front window to go by, so the change of state decides. A
// completion makes a session unseen whatever came before; without one it takes a step from working
// or blocked to idle or error. An interrupt does not set the flag.
TEST(AgentSessionsTest, UnseenOutsideApplications) {
    struct Case {
        const char* name;
        SessionState before;
        SessionState state;
        std::optional<Ending> ending;
        bool unseen;
    };
    const Case cases[] = {
        {"completion", SessionState::idle, SessionState::idle, Ending::completion, true},
        {"busy, then idle without ending", SessionState::working, SessionState::idle, std::nullopt,
         true},
        {"busy, then error", SessionState::blocked, SessionState::error, std::nullopt, true},
        {"idle, then idle", SessionState::idle, SessionState::idle, std::nullopt, false},
        {"busy, then interrupted", SessionState::working, SessionState::idle, Ending::interrupt,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AgentSessions tracker;
        tracker.apply(stateEvent(c.before), inTerminal(), at(1));
        tracker.apply(stateEvent(c.state, c.ending), inTerminal(), at(2));
        EXPECT_EQ(tracker.sessions().at(key).unseen, c.unseen);
        // The flag follows the latest ending, so it is true in the last row alone.
        EXPECT_EQ(tracker.sessions().at(key).interrupted, c.ending == Ending::interrupt);
    }

    // An interrupt keeps an unseen flag that was set; without a process the quiet time-out
    // counts.
    AgentSessions tracker;
    tracker.apply(stateEvent(SessionState::idle, Ending::completion), ttyOnly("pts/1"), at(1));
    tracker.apply(stateEvent(SessionState::idle, Ending::interrupt), ttyOnly("pts/1"), at(2));
    EXPECT_TRUE(tracker.sessions().at(key).unseen);
    // Here the session is unseen and the clock runs all the same, unlike in an application. There
    // is no process whose end could remove it, so it goes at 2 + 1800 = 1802.
    EXPECT_EQ(tracker.sessions().at(key).quietSince, at(2));
    EXPECT_TRUE(tracker.tick(at(1802), alwaysAlive));
}

// Starting a turn shows that someone is at the terminal, so results left there count as seen. That
// holds only if no other session on the terminal is busy at that moment.
TEST(AgentSessionsTest, ANewTurnOnATerminalClearsWhatEndedThere) {
    AgentSessions tracker;
    // Three processes on one terminal. Each session keeps its own origin throughout, because a
    // changed one would count as a restart.
    auto a = inTerminal("pts/1", 100);
    auto b = inTerminal("pts/1", 101, 5001);
    auto c = inTerminal("pts/1", 102, 5002);
    auto unseen = [&](const char* session) {
        return tracker.sessions().at({"Claude Code", session}).unseen;
    };
    tracker.apply(stateEvent(SessionState::idle, Ending::completion, "a"), a, at(1));
    EXPECT_TRUE(unseen("a"));
    // c starts while nothing is busy on the terminal: a counts as seen.
    tracker.apply(stateEvent(SessionState::working, std::nullopt, "c"), c, at(2));
    EXPECT_FALSE(unseen("a"));
    tracker.apply(stateEvent(SessionState::working, std::nullopt, "a"), a, at(3));
    // c has been working since 2, so a's turn at 3 cleared nothing, and a is unseen once more.
    tracker.apply(stateEvent(SessionState::idle, Ending::completion, "a"), a, at(4));
    // b starts while c works: nothing is cleared.
    tracker.apply(stateEvent(SessionState::working, std::nullopt, "b"), b, at(5));
    EXPECT_TRUE(unseen("a"));
    // c goes from working to idle without an ending, which is enough to make it unseen.
    tracker.apply(stateEvent(SessionState::idle, std::nullopt, "c"), c, at(6));
    tracker.apply(stateEvent(SessionState::idle, Ending::completion, "b"), b, at(7));
    EXPECT_TRUE(unseen("c"));
    // A session on another terminal is not touched.
    tracker.apply(stateEvent(SessionState::idle, Ending::completion, "x"), inTerminal("pts/2", 9),
                  at(7));
    // All three sessions on pts/1 are idle by now, so this turn of b clears both a and c.
    tracker.apply(stateEvent(SessionState::working, std::nullopt, "b"), b, at(8));
    EXPECT_FALSE(unseen("a"));
    EXPECT_FALSE(unseen("c"));
    EXPECT_TRUE(unseen("x"));
}

// Restores at 90000 and keeps a session only if its last event is at most a day old and not in the
// future, it has a process, and that process still runs. A day is 86400 s, so 3600 is the oldest
// time that passes.
TEST(AgentSessionsTest, RestoringKeepsRecentRunningSessionsUnderTheirKeys) {
    AgentSessions source;
    auto add = [&](std::string session, AgentSessions::Origin origin, double when) {
        source.apply(stateEvent(SessionState::idle, std::nullopt, std::move(session)), origin,
                     at(when));
    };
    add("day", inTerminal("pts/1"), 3600); // exactly a day old
    add("old", inTerminal("pts/2"), 3599); // older
    add("future", inTerminal("pts/3"), 90001);
    add("none", ttyOnly("pts/4"), 50000); // no process
    add("dead", inTerminal("pts/5", 7), 50000);
    add("app", inApp("code", "other"), 50000); // unseen, so it does not time out
    // As sessions.json holds them: by the text of their keys.
    std::map<std::string, AgentSession> records;
    for (const auto& [k, session] : source.sessions()) {
        records.emplace(k.text(), session);
    }
    // A copy whose key text does not fit the agent and id inside it. It must be left out, or one
    // session would be there twice.
    records["Claude Code/moved"] = records.at("Claude Code/app");

    auto restored = AgentSessions::restoring(records, at(90000),
                                             [](std::int32_t pid, double) { return pid != 7; });
    std::vector<std::string> keys;
    for (const auto& [k, session] : restored.sessions()) {
        keys.push_back(k.text());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"Claude Code/app", "Claude Code/day"}));
    // A restored terminal session is noted as unclaimed from the time of restoring, not from its
    // old event.
    EXPECT_EQ(restored.unclaimed().at({"Claude Code", "day"}), at(90000));
}

// Elsewhere workspaces.

TEST(AgentSessionsTest, WhichSessionsRunElsewhere) {
    AgentSessions tracker;
    tracker.apply(stateEvent(SessionState::working, std::nullopt, "app"), inApp("code", "code"),
                  at(0));
    tracker.apply(stateEvent(SessionState::working, std::nullopt, "term"), inTerminal(), at(0));
    tracker.apply(stateEvent(SessionState::working, std::nullopt, "none"), {}, at(0));
    tracker.apply(stateEvent(SessionState::working, std::nullopt, "cmux"), inApp("cmux", "x"),
                  at(0));
    // Joins the workspace's id to its first session's, so one comparison covers both the grouping
    // and the order.
    auto ids = [&](double now) {
        std::vector<std::string> result;
        for (const auto& w : tracker.workspaces(at(now))) {
            result.push_back(w.id + "=" + w.sessions.front().id);
        }
        return result;
    };
    EXPECT_EQ(ids(0),
              (std::vector<std::string>{"cmux:/work/project=cmux", "code:/work/project=app"}));
    // Names no sessions but the application cmux, whose workspace disappears. The claim also notes
    // at 10 that term belongs to nobody, so term is still missing at 11.9 and appears at 12.
    tracker.claim({}, {"cmux"}, at(10));
    EXPECT_EQ(ids(11.9), std::vector<std::string>{"code:/work/project=app"});
    // Equal place dates: by id.
    EXPECT_EQ(ids(12), (std::vector<std::string>{":/work/project=term", "code:/work/project=app"}));
    // Claiming term takes it out again, and at 20 it is still gone although the 2 s are long over.
    tracker.claim({{"Claude Code", "term"}}, {"cmux"}, at(13));
    EXPECT_EQ(ids(20), std::vector<std::string>{"code:/work/project=app"});
}

// Which status wins depends on where the sessions run: done goes before working in an application,
// while the two sessions on one terminal show working.
TEST(AgentSessionsTest, WorkspaceStatusStalenessAndTitle) {
    AgentSessions tracker;
    // Two agents in one application and folder: the unseen idle one shows done.
    tracker.apply(stateEvent(SessionState::working, std::nullopt, "w"), inApp("code", "x", 1),
                  at(0));
    tracker.apply(stateEvent(SessionState::idle, std::nullopt, "d"), inApp("code", "x", 2), at(1));
    auto workspaces = tracker.workspaces(at(2));
    ASSERT_EQ(workspaces.size(), 1u);
    EXPECT_EQ(workspaces[0].workspace.status, AgentStatus::done);
    // The session that gave the workspace its status is put first.
    EXPECT_EQ(workspaces[0].sessions.front().id, "d");
    EXPECT_EQ(workspaces[0].workspace.title, "project");
    EXPECT_EQ(workspaces[0].workspace.app, "code app");

    // Terminal sessions without an application: a working and an unseen idle session on one
    // terminal show working; stale once the working one is silent for 600 s.
    AgentSessions terminals;
    terminals.apply(stateEvent(SessionState::idle, Ending::completion, "a"),
                    inTerminal("pts/1", 100), at(0));
    terminals.apply(stateEvent(SessionState::working, std::nullopt, "b"),
                    inTerminal("pts/1", 101, 5001), at(0));
    // Without this claim the terminal sessions would not be listed at all. By 599 they have been
    // unclaimed for more than 2 s.
    terminals.claim({}, {}, at(0));
    auto shown = terminals.workspaces(at(599));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].workspace.status, AgentStatus::working);
    EXPECT_FALSE(shown[0].workspace.stale);
    // The limit itself counts: 599 s of silence is not stale yet, 600 s is.
    EXPECT_TRUE(terminals.workspaces(at(600))[0].workspace.stale);

    // Titles without a folder.
    AgentEvent noFolder = stateEvent(SessionState::idle);
    noFolder.cwd.reset();
    AgentSessions titles;
    titles.apply(noFolder, inApp("code", "code"), at(0));
    // With no folder to name it, the workspace takes the application's name.
    EXPECT_EQ(titles.workspaces(at(0))[0].workspace.title, "code app");
    AgentEvent trailing = stateEvent(SessionState::idle, std::nullopt, "t");
    trailing.cwd = "/work/other/";
    // The slash at the end must not give an empty title. Both places date from 0, so the order
    // falls back to the id and this workspace is second.
    titles.apply(trailing, inApp("code", "code"), at(0));
    EXPECT_EQ(titles.workspaces(at(0))[1].workspace.title, "other");
}

// A workspace's place is the date of its earliest session, kept for as long as the workspace
// exists, so that entries do not jump about when sessions come and go.
TEST(AgentSessionsTest, WorkspacesKeepTheirPlaces) {
    AgentSessions tracker;
    auto event = [](std::string session, std::string folder) {
        AgentEvent e = stateEvent(SessionState::working, std::nullopt, std::move(session));
        e.cwd = std::move(folder);
        return e;
    };
    auto order = [&](double now) {
        std::vector<std::string> ids;
        for (const auto& w : tracker.workspaces(at(now))) {
            ids.push_back(w.workspace.title);
        }
        return ids;
    };
    tracker.apply(event("1", "/b"), inApp("code", "x", 1), at(10));
    tracker.apply(event("2", "/a"), inApp("code", "x", 2), at(20));
    // A third session joins /b at 30. The place stays at 10, ahead of /a at 20.
    tracker.apply(event("3", "/b"), inApp("code", "x", 3), at(30));
    EXPECT_EQ(order(30), (std::vector<std::string>{"b", "a"}));
    // The session that gave /b its place leaves; /b keeps it.
    tracker.apply(endEvent("1"), inApp("code", "x", 1), at(40));
    EXPECT_EQ(order(40), (std::vector<std::string>{"b", "a"}));
    // Only session 3 is left, and it started at 30, so the 10 must come from the remembered place.
    EXPECT_EQ(tracker.places().at("code:/b"), at(10));
    // Gone and made again: the earliest start of its current sessions.
    tracker.apply(endEvent("3"), inApp("code", "x", 3), at(50));
    tracker.apply(event("4", "/b"), inApp("code", "x", 4), at(60));
    EXPECT_EQ(order(60), (std::vector<std::string>{"a", "b"}));
    // Equal dates go by id.
    tracker.apply(event("5", "/c"), inApp("code", "x", 5), at(20));
    EXPECT_EQ(order(60), (std::vector<std::string>{"a", "c", "b"}));
}

} // namespace
} // namespace quorvane
