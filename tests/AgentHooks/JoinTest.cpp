/*
 * Runs Join over hand-built tool reads and hook sessions and checks which terminal a session lands
 * on, what status a workspace gets and what is remembered from one run to the next. Sessions come
 * out of an AgentSessions tracker fed a single event, reads come from nested lists of terminals,
 * and the two meet through the tty text they share. A Join carries memory between runs, so where a
 * test calls run several times on one object the order of the calls is part of the test. A new
 * Join starts an independent case.
 */
#include "AgentHooks/Join.h"

#include "AgentHooks/SessionFixture.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using namespace quorvane::testing;

// The agent half has to equal the default agent of stateEvent, because session() passes none;
// otherwise lookups by this key would miss.
const SessionKey s1{"Claude Code", "s1"};

// Feeds one event to a throwaway tracker and returns a copy of the session it made, so the fields
// follow the tracker's own rules. The process start is 5000 + pid: equal pids give the same
// process, different pids differ in both numbers, as 100 with 5100 and 101 with 5101.
AgentSession session(std::string id, SessionState state, std::string tty, std::int32_t pid,
                     double lastChange) {
    AgentSessions tracker;
    AgentEvent event = stateEvent(state, std::nullopt, std::move(id));
    tracker.apply(event, inTerminal(std::move(tty), pid, 5000 + pid), at(lastChange));
    return tracker.sessions().begin()->second;
}

// Without a tty there is no device for a session to match, so the status of such a terminal rests
// on its records alone.
ToolTerminal terminal(std::string id, std::optional<std::string> tty,
                      std::vector<StatusRecord> records = {}, bool visible = false) {
    return {.id = std::move(id),
            .tty = std::move(tty),
            .visible = visible,
            .screen = std::nullopt,
            .records = std::move(records)};
}

// Builds a successful read with one workspace per inner list. The ids follow the list order and
// start at w1, because the index is raised before use, so index 1 of the result is "w2".
ToolRead online(std::vector<std::vector<ToolTerminal>> workspaces, double when = 100) {
    std::vector<ToolWorkspace> items;
    int index = 0;
    for (auto& terminals : workspaces) {
        std::string id = "w" + std::to_string(++index);
        items.push_back({.id = id,
                         .title = id,
                         .selected = false,
                         .name = std::nullopt,
                         .topic = std::nullopt,
                         .folder = std::nullopt,
                         .terminals = std::move(terminals)});
    }
    return {Reading<ToolWorkspace>::online(std::move(items)), at(when)};
}

// Both at() calls throw when the tool or the workspace is missing, so an absent entry fails the
// test rather than passing as some default status.
AgentStatus statusOf(const Join::Result& result, const std::string& tool, std::size_t index = 0) {
    return result.tools.at(tool).workspaces.at(index).status;
}

TEST(JoinTest, WhichTerminalClaimsADevice) {
    std::vector<AgentSession> sessions{session("s1", SessionState::blocked, "pts/1", 100, 1)};
    // A tool without a failed read claims first, then the tool whose name sorts first.
    Join join;
    std::map<std::string, ToolRead> reads{{"a", online({{terminal("t", "pts/1")}})},
                                          {"b", online({{terminal("t", "pts/1")}})}};
    // The third argument names the tools with a failed read. "a" is named there although its read
    // is online, so "b" comes first in spite of its name. The joined text is the tool, a space and
    // the workspace id.
    auto result = join.run(reads, sessions, {"a"}, at(100));
    EXPECT_EQ(result.joined, (std::map<SessionKey, std::string>{{s1, "b w1"}}));
    EXPECT_EQ(statusOf(result, "b"), AgentStatus::blocked);
    // The tool that lost the claim still has its workspace, but no session counts towards it.
    EXPECT_EQ(statusOf(result, "a"), AgentStatus::noAgent);
    // The same Join runs again with no failed tool: the earlier claim by "b" does not stick, and
    // the name order now gives the device to "a".
    result = join.run(reads, sessions, {}, at(100));
    EXPECT_EQ(result.joined.at(s1), "a w1");

    // Within a tool, the first terminal in workspace and terminal order.
    Join one;
    // "x" stands first but has no device to claim with, so t1 takes pts/1, and t2 in w2 comes too
    // late for it.
    std::map<std::string, ToolRead> twice{
        {"a", online({{terminal("x", std::nullopt), terminal("t1", "pts/1")},
                      {terminal("t2", "pts/1")}})}};
    result = one.run(twice, sessions, {}, at(100));
    EXPECT_EQ(result.joined.at(s1), "a w1");
    EXPECT_EQ(statusOf(result, "a", 0), AgentStatus::blocked);
    EXPECT_EQ(statusOf(result, "a", 1), AgentStatus::noAgent);
    // Both maps lead from workspace id to terminal id. The workspace w2 claimed nothing and is
    // absent from both, and the blocked w1 has a focus, which a working workspace does not get.
    EXPECT_EQ(result.tools.at("a").agent, (std::map<std::string, std::string>{{"w1", "t1"}}));
    EXPECT_EQ(result.tools.at("a").focus, (std::map<std::string, std::string>{{"w1", "t1"}}));
}

TEST(JoinTest, OneSessionPerProcessOnADeviceTakesPart) {
    // Two sessions of one process: the most recently changed decides, both are joined.
    std::vector<AgentSession> sessions{session("old", SessionState::blocked, "pts/1", 100, 1),
                                       session("new", SessionState::idle, "pts/1", 100, 2)};
    Join join;
    std::map<std::string, ToolRead> reads{{"a", online({{terminal("t", "pts/1")}})}};
    auto result = join.run(reads, sessions, {}, at(100));
    EXPECT_EQ(statusOf(result, "a"), AgentStatus::idle);
    EXPECT_EQ(result.joined.size(), 2u);

    // Two processes: the other session is a secondary source.
    sessions.push_back(session("other", SessionState::working, "pts/1", 101, 3));
    result = join.run(reads, sessions, {}, at(100));
    EXPECT_EQ(statusOf(result, "a"), AgentStatus::working);
    // The working one goes idle: the terminal finished that work.
    sessions.back().state = SessionState::idle;
    result = join.run(reads, sessions, {}, at(100));
    // "old" is missing from the pending set: it shares its process with "new", changed earlier and
    // so takes no part, even though it is joined.
    EXPECT_EQ(statusOf(result, "a"), AgentStatus::done);
    EXPECT_EQ(result.pendingCompletions,
              (std::set<SessionKey>{{"Claude Code", "new"}, {"Claude Code", "other"}}));
}

TEST(JoinTest, StatusRecordsAndMerging) {
    std::vector<AgentSession> sessions{session("s1", SessionState::working, "pts/1", 100, 1)};
    struct Case {
        const char* name;
        std::vector<StatusRecord> records;
        AgentStatus expected;
    };
    // The hook session is working in each case, so the expected status shows what the records
    // alone bring about. The last two cases hold the same two states in opposite order, so the
    // ranking can't come from position.
    const Case cases[] = {
        {"a record without id overrides the hook", {{.state = "idle"}}, AgentStatus::idle},
        {"unknown record states are ignored", {{.state = "sleeping"}}, AgentStatus::working},
        {"records with an id are secondary: working and error give error",
         {{.state = "error", .id = "r1"}},
         AgentStatus::error},
        {"blocked over error, error first",
         {{.state = "error", .id = "r1"}, {.state = "blocked", .id = "r2"}},
         AgentStatus::blocked},
        {"blocked over error, blocked first",
         {{.state = "blocked", .id = "r1"}, {.state = "error", .id = "r2"}},
         AgentStatus::blocked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Join per case keeps the status remembered for one case from colouring the next.
        Join join;
        std::map<std::string, ToolRead> reads{{"a", online({{terminal("t", "pts/1", c.records)}})}};
        EXPECT_EQ(statusOf(join.run(reads, sessions, {}, at(100)), "a"), c.expected);
    }

    // A done record with a new update text makes an idle terminal done once; seen while the
    // terminal is visible, it does not come back.
    Join join;
    // Captures join by reference, so the calls below form one history of the same terminal. There
    // are no sessions and no tty, which leaves the done record as the sole source.
    auto read = [&](const char* updated, bool visible) {
        std::map<std::string, ToolRead> reads{
            {"a",
             online({{terminal("t", std::nullopt,
                               {{.state = "done", .id = "r", .updatedAt = updated}}, visible)}})}};
        return statusOf(join.run(reads, {}, {}, at(100)), "a");
    };
    EXPECT_EQ(read("1", false), AgentStatus::done);
    // Reading the same text again while hidden does not use it up. The visible read after it does,
    // and from then on "1" counts as seen.
    EXPECT_EQ(read("1", false), AgentStatus::done);
    EXPECT_EQ(read("1", true), AgentStatus::idle);
    EXPECT_EQ(read("1", false), AgentStatus::idle);
    EXPECT_EQ(read("2", false), AgentStatus::done);
    // Has the effect of a visible read between two runs: "2" is used up although the terminal was
    // hidden each time it was read with that text.
    join.focused("a", "t");
    EXPECT_EQ(read("2", false), AgentStatus::idle);
}

TEST(JoinTest, OfflineAndFailedReadsAndRollUp) {
    std::vector<AgentSession> sessions{session("s1", SessionState::working, "pts/1", 100, 1)};
    Join join;
    std::map<std::string, ToolRead> reads{
        {"a", online({{terminal("t1", "pts/1"), terminal("t2", "pts/2")}})}};
    auto result = join.run(reads, sessions, {}, at(100));
    // One memory entry per terminal, keyed by tool and terminal id as in "a/t1". The terminal t2
    // gets one too, although no session is on its device.
    EXPECT_EQ(join.memory.size(), 2u);
    // No verdict on t2: the workspace is t1's, and no focus for a working workspace.
    EXPECT_EQ(statusOf(result, "a"), AgentStatus::working);
    EXPECT_TRUE(result.tools.at("a").focus.empty());
    EXPECT_EQ(result.tools.at("a").agent.at("w1"), "t1");

    // A failed read keeps the memory, claims nothing and gives no entry.
    std::map<std::string, ToolRead> failed{{"a", {Reading<ToolWorkspace>::failed("no"), at(101)}},
                                           {"b", online({{terminal("t", "pts/1")}})}};
    result = join.run(failed, sessions, {"a"}, at(101));
    EXPECT_FALSE(result.tools.contains("a"));
    EXPECT_EQ(result.joined.at(s1), "b w1");
    EXPECT_EQ(join.memory.count("a/t1"), 1u);

    // Offline: no workspaces and no memory.
    std::map<std::string, ToolRead> offline{{"a", {Reading<ToolWorkspace>::offline(), at(102)}}};
    result = join.run(offline, sessions, {}, at(102));
    // An offline tool does get an entry, an empty one, whereas the failed tool above had none at
    // all.
    EXPECT_EQ(result.tools.at("a"), Join::Finished{});
    EXPECT_EQ(join.memory.count("a/t1"), 0u);
}

TEST(JoinTest, AgentTerminalPrefersTheVisibleOfEquals) {
    // Two processes on two devices, both working, so neither status outranks the other. The
    // visible t2 is chosen although t1 stands first.
    std::vector<AgentSession> sessions{session("s1", SessionState::working, "pts/1", 100, 1),
                                       session("s2", SessionState::working, "pts/2", 101, 1)};
    Join join;
    std::map<std::string, ToolRead> reads{
        {"a", online({{terminal("t1", "pts/1"), terminal("t2", "pts/2", {}, true)}})}};
    auto result = join.run(reads, sessions, {}, at(100));
    EXPECT_EQ(result.tools.at("a").agent.at("w1"), "t2");
    // Stale only when every working terminal is stale.
    sessions[0].lastEvent = at(100 - 600);
    EXPECT_FALSE(join.run(reads, sessions, {}, at(100)).tools.at("a").workspaces[0].stale);
    sessions[1].lastEvent = at(100 - 600);
    EXPECT_TRUE(join.run(reads, sessions, {}, at(100)).tools.at("a").workspaces[0].stale);
}

TEST(JoinTest, RecordStatesAndLatestDate) {
    // The text has to match exactly: a capital letter or a trailing space gives no state. A done
    // record parses to idle, as its done status is worked out separately from the update text.
    const std::pair<const char*, std::optional<SessionState>> cases[] = {
        {"idle", SessionState::idle},
        {"done", SessionState::idle},
        {"working", SessionState::working},
        {"blocked", SessionState::blocked},
        {"error", SessionState::error},
        {"Idle", std::nullopt},
        {"", std::nullopt},
        {"done ", std::nullopt}};
    for (const auto& [text, state] : cases) {
        EXPECT_EQ(parseRecordState(text), state) << text;
    }
    // An empty list gives no date. The latest one stands in the middle of the next list, so
    // neither the first nor the last element would pass.
    EXPECT_EQ(latestDate({}), std::nullopt);
    EXPECT_EQ(latestDate({at(3), at(5), at(1)}), at(5));
}

} // namespace
} // namespace quorvane
