#include "App/Agents.h"

#include "AgentHooks/AgentEvent.h"
#include "AgentHooks/HookSettings.h"
#include "Desktop/ProcessStartTime.h"
#include "HookLine/HookLine.h"
#include "Platform/FileBytes.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "Process/Command.h"
#include "Support/AsyncEventually.h"
#include "Support/FileText.h"
#include "Support/TempHome.h"
#include "Support/TestChild.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

using namespace quorvane;
using namespace std::chrono_literals;

namespace {

// Runs the loop until `body` ends (the object under test keeps tasks of its own running).
template <class T> T runLoop(asio::io_context& io, Awaitable<T> body) {
    // The completion handler writes to these locals by reference. That holds because the function
    // can't return before the handler has set `done`.
    std::exception_ptr error;
    bool done = false;
    // An optional can't hold void, so a bool that is never read takes its place for a body without
    // a result.
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    if constexpr (std::is_void_v<T>) {
        asio::co_spawn(io, std::move(body), [&](std::exception_ptr e) {
            error = e;
            done = true;
        });
    } else {
        asio::co_spawn(io, std::move(body), [&](std::exception_ptr e, T v) {
            error = e;
            value = std::move(v);
            done = true;
        });
    }
    while (!done) {
        // The loop stops by itself whenever it runs out of work: start it again.
        if (io.run_one() == 0) {
            io.restart();
        }
    }
    // A body that throws still hands over a default-made value, so the error has to be looked at
    // before the value is returned. Rethrowing here lets a test catch a coroutine's failure like
    // that of a plain call.
    if (error) {
        std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*value);
    }
}

} // namespace

namespace {

// The closures made by setup() capture the fixture itself. An Agents object must therefore end
// before the fixture does, which holds for one that is local to a test's body.
struct AgentsTest : ::testing::Test {
    quorvane::testing::TempHome home;
    asio::io_context io;
    // The clock stands still at 2027-01-15T08:00:00Z, the time that notes about unplaced events
    // are expected to carry.
    Agents::Time now = Agents::Time(std::chrono::seconds(1'800'000'000));
    std::vector<FocusTarget> opened;

    Agents::Setup setup() {
        Agents::Setup setup;
        setup.home = home.path();
        setup.socket = home.path() / "agents.sock";
        setup.sessionsFile = paths::applicationSupportPath() / "sessions.json";
        setup.clock = [this] { return now; };
        // Every process counts as alive, so a session with a made-up pid such as 4242 doesn't
        // depend on what runs on the machine.
        setup.isAlive = [](std::int32_t, double) { return true; };
        setup.frontmost = []() -> Awaitable<std::optional<std::string>> { co_return std::nullopt; };
        // A focus request is only recorded, in order, so a test can compare the targets and no
        // application is touched.
        setup.open = [this](FocusTarget target) -> Awaitable<void> {
            opened.push_back(std::move(target));
            co_return;
        };
        return setup;
    }

    // A hook line of `agent` for `session` with the given ancestors.
    static std::string line(const std::string& agent, nlohmann::json event,
                            std::vector<std::int32_t> pids = {}) {
        // The session's id is part of `event`, not a field of its own. With an empty environment,
        // and no pids unless a test passes them, the line says nothing of where the agent runs.
        return nlohmann::json{{"agent", agent},
                              {"pids", pids},
                              {"env", nlohmann::json::object()},
                              {"event", std::move(event)}}
            .dump();
    }

    // Applies a hook event of Claude Code for `session` placed in `app` or on `tty`.
    void apply(Agents& agents, const std::string& event, const std::string& session,
               std::optional<AppRef> app, std::optional<std::string> tty = std::nullopt,
               std::optional<AgentProcess> process = std::nullopt) {
        // Skips intake and its search for the agent's place: the line is decoded and the event
        // applied at once with the origin given here. Both results are dereferenced unchecked, so
        // `event` must be a name that gives an event for Claude Code.
        auto hook = HookLine::decode(line(
            "claude",
            {{"hook_event_name", event}, {"session_id", session}, {"cwd", home.path().string()}}));
        AgentSessions::Origin origin;
        origin.app = std::move(app);
        origin.tty = std::move(tty);
        origin.process = process;
        agents.apply(*AgentEvent::from(*hook), origin, now);
    }

    // Returns when intake has finished, so its effects can be checked on the next line without
    // waiting.
    void take(Agents& agents, const std::string& bytes) { runLoop(io, agents.intake(bytes)); }

    // Runs the loop until `condition` holds (or a few seconds pass).
    bool eventually(const std::function<bool()>& condition) {
        return runLoop(io, quorvane::testing::eventuallyAsync(condition));
    }
};

} // namespace

TEST_F(AgentsTest, ALineWithoutATableOnlyNotesItsAgent) {
    Agents agents(io.get_executor(), setup());
    // The agent's report is counted although no session comes of the line. Text that isn't JSON
    // must leave no trace and must not throw out of the loop.
    take(agents, line("mystery", {{"session_id", "s1"}}));
    take(agents, "not json");
    EXPECT_EQ(agents.reports().count("mystery"), 1u);
    EXPECT_TRUE(agents.sessions().sessions().empty());
    EXPECT_TRUE(agents.unplaced().empty());
}

// Codex entries written with 5-second time-outs for the events where Codex allows 3 (by earlier
// versions of this app) are out of date: the start rewrites them.
TEST_F(AgentsTest, CodexEntriesWithLongerTimeOutsAreRewrittenAtStart) {
    // The entry is picked by its position, so the check of its id stops the test if the order of
    // the settings changes.
    const HookSettings& codex = HookSettings::all()[1];
    ASSERT_EQ(codex.agent.id, "codex");
    const std::filesystem::path link = HookSettings::link(home.path());
    const std::filesystem::path file = home.path() / codex.file;
    codex.connect({.home = home.path(), .hook = link});
    const std::string written = quorvane::testing::fileText(file);
    std::string earlier = written;
    // Both texts are 12 characters long, so later offsets stay valid. `at` needn't move on,
    // because the replaced text no longer matches and the search goes on to the next entry.
    for (std::size_t at = 0; (at = earlier.find("\"timeout\": 3", at)) != std::string::npos;) {
        earlier.replace(at, 12, "\"timeout\": 5");
    }
    // The temporary stream is closed at the end of this statement, so the whole text is in the
    // file before isCurrent reads it.
    std::ofstream(file) << earlier;
    ASSERT_FALSE(codex.isCurrent({.home = home.path(), .hook = link}));

    Agents::Setup withHelper = setup();
    // setup() names no helper; this test adds one to have the entries rewritten. The loop isn't
    // run before the checks, so the rewriting has to happen inside the constructor.
    withHelper.helper = home.path() / "bin/quorvane-hook";
    Agents agents(io.get_executor(), std::move(withHelper));
    EXPECT_TRUE(codex.isCurrent({.home = home.path(), .hook = link}));
    EXPECT_EQ(quorvane::testing::fileText(file), written);
}

TEST_F(AgentsTest, AnEventPlacedNowhereIsNotedAndTheLastTenKept) {
    Agents agents(io.get_executor(), setup());
    int changes = 0;
    agents.onChange = [&] { ++changes; };
    // Eleven events, s0 to s10, go into a list that keeps ten. The oldest note, that of s0, drops
    // out and s1 is at the front.
    for (int i = 0; i < 11; ++i) {
        take(agents, line("claude", {{"hook_event_name", "UserPromptSubmit"},
                                     {"session_id", "s" + std::to_string(i)},
                                     {"cwd", "/tmp"}}));
    }
    ASSERT_EQ(agents.unplaced().size(), Agents::unplacedKept);
    EXPECT_EQ(agents.unplaced().front(),
              "2027-01-15T08:00:00Z Claude Code s1: in a process without an app");
    EXPECT_TRUE(agents.sessions().sessions().empty());
    // A note alone is no change of the sessions, so onChange stays silent.
    EXPECT_EQ(changes, 0);
}

TEST_F(AgentsTest, CodexInItsSharedDaemonIsNotedAsSuch) {
    auto transcript = home.path() / "rollout.jsonl";
    // The first line of the transcript names the originator. With no ancestors in the hook line,
    // that is what lets the note name the shared daemon instead of a process without an app.
    std::ofstream(transcript) << R"({"payload":{"originator":"codex-tui","cwd":"/x"}})"
                              << "\n{}\n";
    Agents agents(io.get_executor(), setup());
    take(agents, line("codex", {{"hook_event_name", "UserPromptSubmit"},
                                {"session_id", "c1"},
                                {"transcript_path", transcript.string()}}));
    ASSERT_EQ(agents.unplaced().size(), 1u);
    EXPECT_NE(agents.unplaced()[0].find("in Codex's shared daemon"), std::string::npos);
    EXPECT_TRUE(agents.codexInDaemon());
}

TEST_F(AgentsTest, ATranscriptThatIsNoRegularFileGivesNoOriginatorAndNeverBlocks) {
    auto fifo = home.path() / "fifo";
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here: a plain
    // open would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Agents agents(io.get_executor(), setup());
    EXPECT_EQ(runLoop(io, agents.codexOriginator(fifo.string())), std::nullopt);
    EXPECT_EQ(runLoop(io, agents.codexOriginator((home.path() / "missing").string())),
              std::nullopt);
}

TEST_F(AgentsTest, AnAgentOnATerminalIsAppliedWithItsTerminal) {
    // A real process on a pseudo-terminal of its own, since the terminal is looked up from the pid
    // in the hook line.
    quorvane::testing::TestChild agent(
        {.arguments = {"sleep", "30"}, .terminal = quorvane::testing::TestChild::Terminal{}});
    ASSERT_GT(agent.pid(), 0);
    // Waits until the system reports the child's start time, so that the line doesn't name a
    // process that can't be looked up yet.
    ASSERT_TRUE(eventually([&] { return processStartTime(agent.pid()).has_value(); }));
    Agents agents(io.get_executor(), setup());
    int changes = 0;
    agents.onChange = [&] { ++changes; };
    take(agents,
         line("claude",
              {{"hook_event_name", "UserPromptSubmit"}, {"session_id", "s1"}, {"cwd", "/tmp"}},
              {agent.pid()}));
    ASSERT_EQ(agents.sessions().sessions().size(), 1u);
    const AgentSession& session = agents.sessions().sessions().begin()->second;
    EXPECT_EQ(session.state, SessionState::working);
    ASSERT_TRUE(session.tty.has_value());
    // rfind with position 0 tests only the beginning of the text. The number after "pts/" differs
    // from run to run.
    EXPECT_EQ(session.tty->rfind("pts/", 0), 0u);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(agents.sessions().inTerminals().size(), 1u);
}

// A time far outside the clock's range counts as absent: the event takes its arrival time.
TEST_F(AgentsTest, AHookTimeTheClockCannotHoldCountsAsAbsent) {
    quorvane::testing::TestChild agent(
        {.arguments = {"sleep", "30"}, .terminal = quorvane::testing::TestChild::Terminal{}});
    ASSERT_GT(agent.pid(), 0);
    ASSERT_TRUE(eventually([&] { return processStartTime(agent.pid()).has_value(); }));
    Agents agents(io.get_executor(), setup());
    // A signed 64-bit count of nanoseconds ends near 9.22e9 seconds, so 9.3e9 is just beyond it
    // while 1e308 and -1e18 are far out. The last case is the control: its half second is exact in
    // a double and must come through as 500 milliseconds.
    const std::pair<double, Agents::Time> cases[] = {
        {1e308, now},
        {-1e18, now},
        {9.3e9, now},
        {1'799'999'000.5, Agents::Time(std::chrono::milliseconds(1'799'999'000'500))},
    };
    int session = 0;
    for (const auto& [time, expected] : cases) {
        SCOPED_TRACE(time);
        // Each case gets a session of its own, so `started` comes from this line and not from an
        // earlier case.
        std::string id = "s" + std::to_string(++session);
        auto bytes = nlohmann::json::parse(line(
            "claude", {{"hook_event_name", "UserPromptSubmit"}, {"session_id", id}, {"cwd", "/"}},
            {agent.pid()}));
        bytes["time"] = time;
        take(agents, bytes.dump());
        // Sessions are keyed by the agent's display name, "Claude Code", and not by the "claude"
        // that the hook line carries.
        auto found = agents.sessions().sessions().find({"Claude Code", id});
        ASSERT_NE(found, agents.sessions().sessions().end());
        EXPECT_EQ(found->second.lastEvent, expected);
        EXPECT_EQ(found->second.started, expected);
    }
}

TEST_F(AgentsTest, EachStreamGetsTheValueAtOnceAndAChangedValueOnce) {
    Agents agents(io.get_executor(), setup());
    auto first = agents.values();
    // The stream has its first value ready before anything was published.
    auto value = runLoop(io, first.next());
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->jsonText(), R"({"running":true,"workspaces":[]})");
    agents.publish();
    agents.publish();
    auto second = agents.values();
    EXPECT_TRUE(runLoop(io, second.next()).has_value());
    // The first stream gets nothing more: only the newest stream is fed.
    apply(agents, "UserPromptSubmit", "s1", AppRef{"code", "Code"});
    agents.publish();
    // One workspace here shows that no second copy of the empty value was waiting in the stream
    // ahead of the changed one.
    auto changed = runLoop(io, second.next());
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(changed->member("workspaces").elements()->size(), 1u);
}

TEST_F(AgentsTest, FocusNeedsAnIdAndDoesNothingForAWorkspaceThatIsGone) {
    Agents agents(io.get_executor(), setup());
    try {
        // The argument is an object without an "id". runLoop rethrows the failure here, so its
        // text can be checked as well as its type.
        runLoop(io, agents.focus(Value(Value::Object{})));
        FAIL() << "no failure";
    } catch (const Command::Failure& failure) {
        EXPECT_EQ(failure.description(), "agents.focus needs a workspace's id");
    }
    // An id may also be given as bare text. An unknown one must end quietly, because a workspace
    // can vanish between being shown and being pressed.
    runLoop(io, agents.focus(Value("code:/nowhere")));
    EXPECT_TRUE(opened.empty());
}

TEST_F(AgentsTest, FocusOpensTheApplicationOfAnElsewhereWorkspace) {
    Agents agents(io.get_executor(), setup());
    apply(agents, "Stop", "s1", AppRef{"org.example.Editor", "Editor"});
    auto workspaces = agents.sessions().workspaces(now);
    ASSERT_EQ(workspaces.size(), 1u);
    // The id is read from the workspace list rather than spelled out, and is passed as an object's
    // member, the other accepted form.
    Value::Object argument{{"id", Value(workspaces[0].id)}};
    runLoop(io, agents.focus(Value(argument)));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], FocusTarget::app("org.example.Editor"));
}

TEST_F(AgentsTest, TheReportTellsWhereEachSessionShows) {
    Agents agents(io.get_executor(), setup());
    // Session "b" is applied before "a", yet the report is expected to list "a" first: its order
    // is not that of arrival.
    apply(agents, "Stop", "b", AppRef{"org.example.Editor", "Editor"});
    apply(agents, "Stop", "a", std::nullopt, "pts/7", AgentProcess{4242, 1.0});
    // The argument maps a session to the place that shows it. "a" is in the map and reports "tmux
    // @1"; "b" is not and falls back to "agents".
    Value report = agents.report({{{"Claude Code", "a"}, "tmux @1"}});
    const Value::Array& sessions = *report.member("sessions").elements();
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].member("session").text(), "a");
    EXPECT_EQ(sessions[0].member("shown").text(), "tmux @1");
    EXPECT_EQ(sessions[0].member("terminal").text(), "pts/7");
    EXPECT_EQ(sessions[0].member("state").text(), "idle");
    EXPECT_EQ(sessions[1].member("shown").text(), "agents");
    EXPECT_TRUE(sessions[1].member("terminal").isNull());
    EXPECT_EQ(sessions[1].member("app").text(), "Editor");
    // With nothing unplaced the member is absent or null, not an empty list.
    EXPECT_TRUE(report.member("unplaced").isNull());
}

// The helper is linked in the app's data folder, and hook entries that run an earlier build's
// link (in ~/Library) are rewritten at start to run the new one.
TEST_F(AgentsTest, TheHookLinkLivesInTheDataFolderAndEarlierEntriesMoveToIt) {
    const HookSettings& claude = HookSettings::all().front();
    ASSERT_EQ(claude.agent.id, "claude");
    std::filesystem::create_directories(home.path() / claude.folder);
    // This path only goes into the hook entries. Nothing may create the folder, which the last
    // expectation of the test checks.
    const auto earlier = paths::earlierApplicationSupport(home.path()) / "quorvane-hook";
    claude.connect({.home = home.path(), .hook = earlier});
    ASSERT_TRUE(claude.isConnected(home.path()));

    auto withHelper = setup();
    // No such file is needed: read_symlink returns the link's target as text and doesn't follow
    // it.
    withHelper.helper = "/opt/quorvane/quorvane-hook";
    Agents agents(io.get_executor(), withHelper);
    const auto link = home.path() / ".local/share/quorvane/quorvane-hook";
    EXPECT_EQ(HookSettings::link(home.path()), link);
    EXPECT_EQ(std::filesystem::read_symlink(link), "/opt/quorvane/quorvane-hook");
    EXPECT_TRUE(claude.isCurrent({.home = home.path(), .hook = link}));
    std::string text = readFileBytes(home.path() / claude.file).value_or("");
    EXPECT_NE(text.find(link.string()), std::string::npos) << text;
    EXPECT_EQ(text.find("Library"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(home.path() / "Library"));
}

TEST_F(AgentsTest, WithoutItsSocketTheAppRunsOnAndSaysWhy) {
    // The observer holds its own share of the list, so the list lives as long as any copy of the
    // observer. It has to be set before the constructor runs, since that is where the message is
    // logged.
    auto logged = std::make_shared<std::vector<std::string>>();
    auto previous =
        Log::setObserver([logged](const Log::Entry& entry) { logged->push_back(entry.message); });
    auto broken = setup();
    // A Unix socket's address holds 108 bytes on Linux. A file name of 120 is too long in any
    // folder, so listening must fail whatever the temporary home is called.
    broken.socket = home.path() / std::string(120, 's');
    Agents agents(io.get_executor(), broken);
    Log::setObserver(previous);
    EXPECT_FALSE(agents.listening());
    auto value = runLoop(io, agents.values().next());
    EXPECT_EQ(value->member("running"), Value(false));
    EXPECT_EQ(std::count_if(logged->begin(), logged->end(),
                            [](const std::string& m) {
                                return m.rfind("Agents' hooks can't reach Quorvane: ", 0) == 0;
                            }),
              1);
}

TEST_F(AgentsTest, LinesFromTheSocketReachTheSessions) {
    Agents agents(io.get_executor(), setup());
    ASSERT_TRUE(agents.listening());
    // The loop stands still while the line is sent, so the connection waits at the listening
    // socket until `eventually` turns the loop. The line has no ancestors and makes no session,
    // which is why the report is what gets checked.
    HookLine::send(line("claude", {{"hook_event_name", "UserPromptSubmit"}, {"session_id", "s9"}}),
                   (home.path() / "agents.sock").string(), 1.0);
    EXPECT_TRUE(eventually([&] { return agents.reports().count("claude") == 1; }));
}

// Lines beyond the bound of the queue are dropped, and how many is logged once the queue has run
// empty; those within it are all taken, in order.
TEST_F(AgentsTest, AFloodOfLinesIsBoundedAndTheDroppedOnesCounted) {
    Agents agents(io.get_executor(), setup());
    std::vector<std::string> logged;
    auto previous = Log::setObserver([&](const Log::Entry& entry) {
        // Only errors are collected, so messages of other levels can't upset the exact comparison
        // below.
        if (entry.level == Log::Level::error) {
            logged.push_back(entry.message);
        }
    });
    const std::size_t sent = HookLineQueue::maxLines + 500;
    // The loop doesn't run between these calls, so nothing leaves the queue and exactly the last
    // 500 lines are beyond its bound. Each line names another agent, which makes the number of
    // reports the number of lines taken.
    for (std::size_t i = 0; i < sent; ++i) {
        agents.receiveLine(line("agent" + std::to_string(i), nlohmann::json::object()));
    }
    EXPECT_TRUE(eventually([&] { return agents.reports().size() == HookLineQueue::maxLines; }));
    // Waited for separately, as the message may come after the last report has been counted.
    EXPECT_TRUE(eventually([&] { return !logged.empty(); }));
    Log::setObserver(std::move(previous));
    EXPECT_EQ(agents.reports().count("agent0"), 1u);
    // The first and the last line within the bound are both there. Together with the exact count
    // this shows that the newest lines were dropped, not the oldest.
    EXPECT_EQ(agents.reports().count("agent" + std::to_string(HookLineQueue::maxLines - 1)), 1u);
    EXPECT_EQ(logged, std::vector<std::string>{
                          "Dropped 500 hook lines that came faster than the app could take them"});
    // Once the queue has run empty, new lines are taken again.
    agents.receiveLine(line("late", nlohmann::json::object()));
    EXPECT_TRUE(eventually([&] { return agents.reports().count("late") == 1; }));
}

// Applied lines change the sessions and the "agents" value at once, but sessions.json is
// written only when asked (once per main-loop pass) and at the end.
TEST_F(AgentsTest, ABurstOfLinesIsSavedOnceWhenAskedAndAtTheEnd) {
    quorvane::testing::TestChild agent(
        {.arguments = {"sleep", "30"}, .terminal = quorvane::testing::TestChild::Terminal{}});
    ASSERT_GT(agent.pid(), 0);
    ASSERT_TRUE(eventually([&] { return processStartTime(agent.pid()).has_value(); }));
    const auto file = setup().sessionsFile;
    // Counts the records in sessions.json. Parsing without exceptions turns a missing or broken
    // file into a discarded value, which is no object and counts as 0.
    auto records = [&] {
        std::ifstream in(file);
        auto json = nlohmann::json::parse(in, nullptr, false);
        return json.is_object() ? json.size() : 0;
    };
    // Queues `count` lines for new sessions numbered from `first` and waits for the total. It
    // relies on the earlier numbers being there already: after 0 to 199, burst(agents, 200, 50)
    // waits for 250.
    auto burst = [&](Agents& agents, int first, int count) {
        for (int i = first; i < first + count; ++i) {
            agents.receiveLine(line("claude",
                                    {{"hook_event_name", "UserPromptSubmit"},
                                     {"session_id", "s" + std::to_string(i)},
                                     {"cwd", "/tmp"}},
                                    {agent.pid()}));
        }
        return eventually([&] {
            return agents.sessions().sessions().size() == static_cast<std::size_t>(first + count);
        });
    };
    {
        // The inner block ends this object before the last check, because its destructor makes the
        // final save.
        Agents agents(io.get_executor(), setup());
        agents.onChange = [&] { agents.publish(); };
        ASSERT_TRUE(burst(agents, 0, 200));
        EXPECT_FALSE(std::filesystem::exists(file)) << "saved before it was asked to";
        agents.saveSessions();
        EXPECT_EQ(records(), 200u);
        ASSERT_TRUE(burst(agents, 200, 50));
        // The 50 new sessions are only in memory at this point, so the file still holds the 200 of
        // the save before.
        EXPECT_EQ(records(), 200u);
    }
    EXPECT_EQ(records(), 250u) << "the end lost what came after the last save";
}
