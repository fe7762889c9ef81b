/*
 * Checks HerdrAdapter in two ways: its static functions on snapshots built by hand, and the
 * running adapter against a fake herdr that answers on a socket in a temporary home. The fixture
 * also starts a child process that passes for a herdr client, and hands the adapter desktop
 * callbacks that read the fixture's own fields. A test scripts the fake's replies, builds the
 * adapter, then collects polls in a coroutine on the fixture's io context and compares the
 * readings, the requests the fake received and the lines logged. Replies and fields may change
 * between polls, so a test waits until a later poll shows the change.
 */
#include "Adapters/Herdr/HerdrAdapter.h"

#include "Async/Task.h"
#include "Support/AdapterRuns.h"
#include "Support/AsyncEventually.h"
#include "Support/FakeHerdr.h"
#include "Support/RunLoop.h"
#include "Support/TempHome.h"
#include "Support/TestChild.h"

#include <cstring>
#include <gtest/gtest.h>

// g++ 12 at -O2 takes asio's coroutine frame allocator for a mismatched new/delete pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::eventuallyAsync;
using testing::FakeHerdr;
using testing::runLoop;
using testing::TempHome;
using testing::TestChild;
using Snapshot = HerdrAdapter::Snapshot;

// The terminal id gets a prefix so that it differs from the pane id. The expected values below use
// plain "a" and "b", which shows that a ToolTerminal carries the pane's id.
Snapshot::Pane pane(std::string id, std::string workspace, std::string tab,
                    std::string status = "idle", std::optional<std::string> foreground = {},
                    std::optional<std::string> cwd = {}) {
    // The values are matched by position, so foreground has to stay before cwd. Both may be text,
    // and a swap would still compile.
    return {id, "term-" + id, workspace, tab, status, foreground, cwd};
}

// The visible flags of every terminal, workspace by workspace.
std::vector<std::vector<bool>> visibility(const std::vector<ToolWorkspace>& workspaces) {
    // A workspace without terminals still adds an empty list, so index i here is workspace i of
    // the input.
    std::vector<std::vector<bool>> result;
    for (const auto& w : workspaces) {
        result.emplace_back();
        for (const auto& t : w.terminals) {
            result.back().push_back(t.visible);
        }
    }
    return result;
}

TEST(HerdrWorkspaces, Visibility) {
    // Workspace w1 is focused with tab t1 active, which holds a and b, while c sits in its hidden
    // tab t2. Pane d is in the active tab of w2, but w2 is not focused, so d stays hidden in every
    // case below.
    Snapshot snapshot{
        .workspaces = {{"w1", "One", true, "t1"}, {"w2", "Two", false, "t3"}},
        .panes = {pane("a", "w1", "t1"), pane("b", "w1", "t1"), pane("c", "w1", "t2"),
                  pane("d", "w2", "t3")},
        .layouts = {{"t1", false, "b"}, {"t3", false, std::nullopt}},
    };
    // The second argument says whether herdr's application is frontmost. When it is false nothing
    // is visible, whatever the tabs and layouts say.
    EXPECT_EQ(visibility(HerdrAdapter::herdrWorkspaces({}, false, snapshot)),
              (std::vector<std::vector<bool>>{{false, false, false}, {false}}));
    // An unzoomed layout shows every pane of the active tab, so a and b are visible and c is not.
    EXPECT_EQ(visibility(HerdrAdapter::herdrWorkspaces({}, true, snapshot)),
              (std::vector<std::vector<bool>>{{true, true, false}, {false}}));

    snapshot.layouts[0].zoomed = true;
    // A zoomed tab shows just its focused pane, which is b.
    EXPECT_EQ(visibility(HerdrAdapter::herdrWorkspaces({}, true, snapshot)),
              (std::vector<std::vector<bool>>{{false, true, false}, {false}}));
    snapshot.layouts[0].focusedPaneID.reset();
    // Zoomed with no focused pane known means no pane can be named as the one on screen, so none
    // is visible. This differs from a missing layout, which shows them all.
    EXPECT_EQ(visibility(HerdrAdapter::herdrWorkspaces({}, true, snapshot)),
              (std::vector<std::vector<bool>>{{false, false, false}, {false}}));
    // No layout for the active tab: all of its panes show.
    snapshot.layouts.erase(snapshot.layouts.begin());
    EXPECT_EQ(visibility(HerdrAdapter::herdrWorkspaces({}, true, snapshot)),
              (std::vector<std::vector<bool>>{{true, true, false}, {false}}));
    snapshot.workspaces[0].activeTabID.reset();
    // With no active tab no pane's tab can match, although w1 is still the focused workspace.
    EXPECT_EQ(visibility(HerdrAdapter::herdrWorkspaces({}, true, snapshot)),
              (std::vector<std::vector<bool>>{{false, false, false}, {false}}));
}

TEST(HerdrWorkspaces, FoldersTerminalsAndStates) {
    // The workspaces differ in where a folder can come from: w1 has a layout focused on its second
    // pane, w2 has no layout, w3 has a zoomed layout focused on its second pane, and w4 has
    // neither tab nor panes. The statuses mix known words with an unknown and an empty one.
    Snapshot snapshot{
        .workspaces = {{"w1", "One", true, "t1"},
                       {"w2", "Two", false, "t2"},
                       {"w3", "Three", false, "t3"},
                       {"w4", "Empty", false, std::nullopt}},
        .panes = {pane("a", "w1", "t1", "working", "/fg", "/cwd"),
                  pane("b", "w1", "t1", "done", std::nullopt, "/b"),
                  pane("c", "w2", "t2", "Working", std::nullopt, std::nullopt),
                  pane("d", "w2", "t2", "blocked", "/d"), pane("e", "w3", "t3", "", "/e1"),
                  pane("f", "w3", "t3", "idle", std::nullopt, "/f")},
        .layouts = {{"t1", false, "b"}, {"t3", true, "f"}},
    };
    // The first argument maps pane ids to terminal devices. Only a is in it, so b has to come out
    // without a tty.
    auto workspaces = HerdrAdapter::herdrWorkspaces({{"a", "pts/7"}}, false, snapshot);
    ASSERT_EQ(workspaces.size(), 4u);
    // The layout's focused pane gives the folder; without a layout, the tab's first pane.
    EXPECT_EQ(workspaces[0].folder, "/b");
    // The first pane of t2 is c, which has no folder. The "/d" of the next pane is not taken in
    // its place.
    EXPECT_EQ(workspaces[1].folder, std::nullopt);
    // Pane e comes first and has "/e1", but the layout's focus on f decides.
    EXPECT_EQ(workspaces[2].folder, "/f");
    EXPECT_EQ(workspaces[3].folder, std::nullopt);
    EXPECT_TRUE(workspaces[3].terminals.empty());
    // The whole value is compared, so a new or changed field shows up here. Status "working" gives
    // a working screen, while "done" gives an idle one that differs from it in the last flag too.
    EXPECT_EQ(
        workspaces[0],
        (ToolWorkspace{.id = "w1",
                       .title = "One",
                       .selected = true,
                       .name = std::nullopt,
                       .topic = std::nullopt,
                       .folder = "/b",
                       .terminals = {
                           {.id = "a",
                            .tty = "pts/7",
                            .visible = false,
                            .screen = ScreenReading{ScreenReading::State::working, 2, true, false},
                            .records = {}},
                           {.id = "b",
                            .tty = std::nullopt,
                            .visible = false,
                            .screen = ScreenReading{ScreenReading::State::idle, 2, true, true},
                            .records = {}},
                       }}));
    // Status words are matched with their case: "Working" is not "working" and gives no screen at
    // all, rather than a guessed state.
    EXPECT_EQ(workspaces[1].terminals[0].screen, std::nullopt);
    EXPECT_EQ(workspaces[1].terminals[1].screen->state, ScreenReading::State::blocked);
    // The empty status of e gives no screen either.
    EXPECT_EQ(workspaces[2].terminals[0].screen, std::nullopt);

    // foreground_cwd wins over cwd.
    snapshot.layouts[0].focusedPaneID = "a";
    // Pane a has both "/fg" and "/cwd", so this result depends on the order of preference. Pane b,
    // used above, has only a cwd.
    EXPECT_EQ(HerdrAdapter::herdrWorkspaces({}, false, snapshot)[0].folder, "/fg");
}

TEST(HerdrWorkspaces, HerdrClientArguments) {
    struct Case {
        std::vector<std::string> arguments;
        bool client;
    };
    // The last part of the program's path must be exactly "herdr", with doubled and trailing
    // slashes tolerated. Of the arguments tried, "-v" still leaves a client, while a subcommand or
    // one of the three long options does not. An empty argument list must be handled without
    // reading a first element.
    std::vector<Case> cases = {
        {{"/usr/local/bin/herdr"}, true},
        {{"herdr", "-v"}, true},
        {{"/opt//herdr/"}, true},
        {{"herdr", "--session", "x"}, false},
        {{"herdr", "--machine"}, false},
        {{"herdr", "--remote"}, false},
        {{"herdr", "attach"}, false},
        {{"/usr/bin/herdr-server"}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        EXPECT_EQ(HerdrAdapter::isHerdrClient(c.arguments), c.client);
    }
}

// Builds the reply body for one workspace "w" whose active tab "t" holds all the given panes. The
// layouts stay empty, so whether a pane is visible depends only on the focus and on the frontmost
// application.
json snapshotJson(std::vector<std::string> panes, bool focused = true) {
    json result = {
        {"workspaces",
         {{{"workspace_id", "w"}, {"label", "W"}, {"focused", focused}, {"active_tab_id", "t"}}}},
        {"panes", json::array()},
        {"layouts", json::array()}};
    for (const auto& id : panes) {
        result["panes"].push_back({{"pane_id", id},
                                   {"terminal_id", "term-" + id},
                                   {"workspace_id", "w"},
                                   {"tab_id", "t"},
                                   {"agent_status", "idle"},
                                   {"cwd", "/tmp"}});
    }
    return result;
}

// Each test gets its own socket, fake server, client process and log list. The adapter is not
// built here, because some tests must script or stop the server before the first poll.
class HerdrAdapterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only entries of the "herdr" category are kept, so lines from other parts can't upset the
        // exact comparisons of logged. The earlier observer is saved to be put back in TearDown.
        previousObserver = Log::setObserver([this](const Log::Entry& entry) {
            if (entry.category == "herdr") {
                logged.push_back(entry.message);
            }
        });
        // A herdr client on a terminal of its own: a copy of cat named herdr.
        std::filesystem::copy_file("/bin/cat", home.path() / "herdr");
        // The path is the only argument, which is the form isHerdrClient accepts. Without
        // arguments cat waits for input on its terminal, so the process stays alive until the test
        // drops it.
        client = std::make_unique<TestChild>(TestChild::Spec{
            .arguments = {(home.path() / "herdr").string()}, .terminal = TestChild::Terminal{}});
    }
    // The observer captures this fixture, so it must be replaced before the fixture's members are
    // destroyed.
    void TearDown() override { Log::setObserver(previousObserver); }

    // The callbacks capture this and read the fields when they are called. A test can therefore
    // flip frontmost or drop client after the adapter is built, and the adapter must not outlive
    // the fixture.
    std::unique_ptr<HerdrAdapter> makeAdapter() {
        HerdrAdapter::Desktop desktop{
            .frontmost = [this]() -> std::optional<std::int32_t> {
                // With no client there is no pid to report, so the pointer is checked before it is
                // used.
                return frontmost && client ? std::optional<std::int32_t>(client->pid())
                                           : std::nullopt;
            },
            .application = [this](std::int32_t pid) -> std::optional<DesktopApp> {
                // Only the client's pid belongs to an application. Any other pid gives none.
                if (client && pid == client->pid()) {
                    return DesktopApp{pid, "org.test.Terminal", "Test Terminal"};
                }
                return std::nullopt;
            },
            .bringToFront = [this](DesktopApp app) -> Awaitable<void> {
                broughtToFront.push_back(app.id);
                co_return;
            }};
        // The two pauses differ enough for a test to tell from the time between polls which one
        // was used. The request timeout of 2 seconds is what the stalled snapshot of 2500 ms has
        // to exceed.
        HerdrAdapter::Timing timing{.poll = 50ms, .absentPoll = 200ms, .requestTimeoutSeconds = 2};
        return std::make_unique<HerdrAdapter>(io.get_executor(), path, desktop, timing);
    }

    // Runs one action to its end on the fixture's io context and returns its error text, which is
    // empty when it succeeded.
    std::string attempt(std::function<Awaitable<void>()> action) {
        return testing::attemptError(io, std::move(action));
    }

    // The order of these members matters: path is made from home, and herdr from path. Destruction
    // runs the other way, so the server goes before the folder that holds its socket.
    TempHome home;
    std::string path = (home.path() / "herdr.sock").string();
    std::unique_ptr<FakeHerdr> herdr = std::make_unique<FakeHerdr>(path);
    std::vector<std::string> broughtToFront;
    // Reset by a test to play a computer on which no herdr client runs.
    std::unique_ptr<TestChild> client;
    std::atomic<bool> frontmost = false;
    asio::io_context io;
    std::vector<std::string> logged;
    Log::Observer previousObserver;
};

using Polls = testing::ReadingsCollector<ToolRead>;

// The result refers into the read, which must live as long as it is used. Any other reading is
// recorded as a failure and yields a static empty list, so the reference is valid in that case
// too.
const std::vector<ToolWorkspace>& online(const ToolRead& read) {
    static const std::vector<ToolWorkspace> none;
    const auto* items = std::get_if<Reading<ToolWorkspace>::Online>(&read.reading.value);
    if (items == nullptr) {
        ADD_FAILURE() << "not online";
        return none;
    }
    return items->items;
}

// The terminals of a poll's first workspace (none when the poll has none).
std::vector<ToolTerminal> terminalsOf(const ToolRead& read) {
    // The terminals are returned as a copy, so they may be kept after the read is gone.
    const auto& workspaces = online(read);
    return workspaces.empty() ? std::vector<ToolTerminal>{} : workspaces[0].terminals;
}

TEST_F(HerdrAdapterTest, TerminalNamesComeFromTheShellsTerminalAndAreAskedOnce) {
    TestChild shell({.arguments = {"sleep", "60"}, .terminal = TestChild::Terminal{}});
    ASSERT_GT(shell.pid(), 0);
    // The three panes cover three answers: a has a shell on a terminal, b a process without one,
    // and c has no shell pid set at all.
    herdr->setShellPID("a", shell.pid());
    herdr->setShellPID("b", static_cast<int>(::getpid())); // no controlling terminal here
    herdr->setSnapshot(snapshotJson({"a", "b", "c"}));
    auto adapter = makeAdapter();
    std::string expected;
    {
        // readlink writes no terminating zero. The buffer starts zeroed and one byte is held back,
        // so the name always ends properly.
        char name[64] = {};
        std::string link = "/proc/" + std::to_string(shell.pid()) + "/fd/0";
        ASSERT_GT(::readlink(link.c_str(), name, sizeof name - 1), 0);
        // The first five characters are "/dev/", so "/dev/pts/7" becomes "pts/7", the form in
        // which the adapter gives a tty.
        expected = std::string(name).substr(5); // without "/dev/"
    }
    // The coroutine reads its captures through this lambda object. It therefore has a name and
    // lives until runLoop returns.
    auto body = [&]() -> Awaitable<void> {
        Polls polls(io.get_executor(), *adapter);
        EXPECT_TRUE(co_await polls.count(3));
        auto terminals = terminalsOf(polls.got()[0]);
        // Makes the three indexes below valid even if fewer terminals arrived. A missing one then
        // fails the comparison instead of reading past the end.
        terminals.resize(3, ToolTerminal{});
        EXPECT_EQ(terminals[0].tty, expected);
        EXPECT_EQ(terminals[1].tty, std::nullopt);
        EXPECT_EQ(terminals[2].tty, std::nullopt);
        auto later = terminalsOf(polls.got()[2]);
        EXPECT_TRUE(!later.empty() && later[0].tty == expected);
        // Counts how often the adapter asked the fake for the process of one pane.
        auto asked = [&](const std::string& pane) {
            std::size_t n = 0;
            for (const auto& request : herdr->requestsOf("pane.process_info")) {
                n += request["params"]["pane_id"] == pane ? 1 : 0;
            }
            return n;
        };
        std::size_t snapshots = herdr->count("session.snapshot");
        EXPECT_EQ(asked("a"), 1u);
        // Panes without a device are asked at every poll.
        EXPECT_GE(asked("b"), snapshots - 1);
        EXPECT_GE(asked("c"), snapshots - 1);

        // A terminal that goes away leaves the cache, and is asked again when it returns.
        herdr->setSnapshot(snapshotJson({"b"}));
        // A poll must be seen without a before a returns. Otherwise both changes could fall
        // between two polls and the cached name would never be dropped.
        EXPECT_TRUE(
            co_await eventuallyAsync([&] { return terminalsOf(polls.got().back()).size() == 1; }));
        herdr->setSnapshot(snapshotJson({"a"}));
        // Two in total: the one question of the first polls and one more after the return.
        EXPECT_TRUE(co_await eventuallyAsync([&] { return asked("a") == 2; }));
        co_await polls.stop();
    };
    runLoop(io, body());
    // A pane without a device is an ordinary result and logs nothing.
    EXPECT_TRUE(logged.empty());
}

TEST_F(HerdrAdapterTest, VisibleOnlyWhileHerdrsApplicationIsFrontmost) {
    herdr->setSnapshot(snapshotJson({"a"}));
    auto adapter = makeAdapter();
    auto body = [&]() -> Awaitable<void> {
        Polls polls(io.get_executor(), *adapter);
        EXPECT_TRUE(co_await polls.count(1));
        // Looks at the newest poll each time it is called, so it can be waited on after frontmost
        // changes. An empty list counts as not visible.
        auto visible = [&] {
            auto terminals = terminalsOf(polls.got().back());
            return !terminals.empty() && terminals[0].visible;
        };
        // The pane is in the active tab of the focused workspace, so only the frontmost flag keeps
        // it hidden here.
        EXPECT_FALSE(visible());
        frontmost = true;
        EXPECT_TRUE(co_await eventuallyAsync(visible));
        co_await polls.stop();
    };
    runLoop(io, body());
}

TEST_F(HerdrAdapterTest, OfflineFailedAndBackAreLoggedOnce) {
    // Stopped before the adapter exists, so that the very first poll finds no socket.
    herdr->server().stop();
    auto adapter = makeAdapter();
    // ENOENT is the error of connecting to a socket path that does not exist. It is what makes the
    // reading offline rather than failed.
    std::string absent = "herdr: herdr socket " + path + ": connect: " + std::strerror(ENOENT);
    auto body = [&]() -> Awaitable<void> {
        Polls polls(io.get_executor(), *adapter);
        EXPECT_TRUE(co_await polls.count(3));
        for (const auto& read : polls.got()) {
            EXPECT_EQ(read.reading, Reading<ToolWorkspace>::offline());
        }
        // While herdr is absent the longer pause of 200 ms applies. The limit of 150 ms leaves
        // room for inexact timers and is still well above the normal 50 ms.
        auto gap = polls.got()[2].at - polls.got()[1].at;
        EXPECT_GE(gap, 150ms);
        // Three absent polls have produced a single line.
        EXPECT_EQ(logged, std::vector<std::string>{absent});

        // herdr starts, answering with errors first.
        herdr->scriptReply("session.snapshot", {{"error", {{"code", "busy"}}}});
        herdr->scriptReply("session.snapshot", {{"error", {{"code", "busy"}}}});
        herdr->server().start();
        EXPECT_TRUE(co_await eventuallyAsync([&] {
            const auto& last = polls.got().back().reading;
            return std::holds_alternative<Reading<ToolWorkspace>::Online>(last.value);
        }));
        // The second busy reply adds no line, since it repeats the first. The text ends in "busy:
        // " because the reply has a code but no message.
        EXPECT_EQ(logged, (std::vector<std::string>{
                              absent, "herdr: session.snapshot: busy: ", "herdr is back"}));
        co_await polls.stop();
    };
    runLoop(io, body());
}

TEST_F(HerdrAdapterTest, AStalledSnapshotFailsOnePollAndTheNextRecovers) {
    // The socket's place is worked out from the home folder alone, so this needs neither a server
    // nor the folder itself.
    EXPECT_EQ(HerdrAdapter::socketPathIn("/home/u"), "/home/u/.config/herdr/herdr.sock");
    herdr->setSnapshot(snapshotJson({"a"}));
    // The delay of 2500 ms is past the adapter's request timeout of 2 seconds. Only one reply is
    // scripted, so the following poll gets the normal snapshot.
    herdr->script("session.snapshot", {.lines = {}, .delay = 2500ms});
    auto adapter = makeAdapter();
    auto body = [&]() -> Awaitable<void> {
        Polls polls(io.get_executor(), *adapter);
        EXPECT_TRUE(co_await polls.count(2));
        std::string timedOut = "herdr socket " + path + ": read: timed out";
        // A timeout is a failed reading and not an offline one: something accepted the connection
        // but did not answer in time.
        EXPECT_EQ(polls.got()[0].reading, Reading<ToolWorkspace>::failed(timedOut));
        EXPECT_EQ(terminalsOf(polls.got()[1]).size(), 1u);
        EXPECT_EQ(logged, std::vector<std::string>{"herdr: " + timedOut});
        co_await polls.stop();
    };
    runLoop(io, body());
}

TEST_F(HerdrAdapterTest, Focus) {
    auto adapter = makeAdapter();
    EXPECT_EQ(attempt([&] { return adapter->focus("w", std::nullopt); }), "");
    EXPECT_EQ(herdr->server().methods(), std::vector<std::string>{"workspace.focus"});
    // With a pane given, the workspace is focused first and then the pane, which makes two
    // requests and a total of three.
    EXPECT_EQ(attempt([&] { return adapter->focus("w", "p"); }), "");
    auto requests = herdr->server().requests();
    ASSERT_EQ(requests.size(), 3u);
    // Each request names only its own target: the workspace request carries no pane, and the pane
    // request no workspace.
    EXPECT_EQ(requests[1].json["params"], json({{"workspace_id", "w"}}));
    EXPECT_EQ(requests[2].json["params"], json({{"pane_id", "p"}}));
    // Request numbers run on across actions of the same adapter, and they are sent as text.
    EXPECT_EQ(requests[2].json["id"], "3");
    // The application comes to the front once for each focus call, although the second call sent
    // two requests.
    EXPECT_EQ(broughtToFront, (std::vector<std::string>{"org.test.Terminal", "org.test.Terminal"}));

    // Without a herdr client, nothing is activated and nothing fails.
    client.reset();
    EXPECT_EQ(attempt([&] { return adapter->focus("w", std::nullopt); }), "");
    EXPECT_EQ(broughtToFront, (std::vector<std::string>{"org.test.Terminal", "org.test.Terminal"}));

    herdr->scriptReply("workspace.focus", {{"error", {{"message", "no such workspace"}}}});
    // The reply has no code, so "error" stands in its place in the message.
    EXPECT_EQ(attempt([&] { return adapter->focus("x", "p"); }),
              "workspace.focus: error: no such workspace");
    // Still the one request from the earlier call: once workspace.focus fails, the pane is not
    // asked for.
    EXPECT_EQ(herdr->count("pane.focus"), 1u);
}

TEST_F(HerdrAdapterTest, CreateFolders) {
    std::string existing = home.path().string();
    auto adapter = makeAdapter();
    struct Case {
        const char* name;
        std::optional<std::string> folder;
        // A null value leaves the fake's current snapshot as it is.
        json snapshot;
        json params;
    };
    // The temporary home serves as the folder because it is sure to exist. A folder taken from a
    // snapshot is passed on only if it exists here.
    json focusedLocal = snapshotJson({"a"});
    focusedLocal["panes"][0]["cwd"] = existing;
    json focusedMissing = snapshotJson({"a"});
    focusedMissing["panes"][0]["cwd"] = "/no/such/folder";
    // The folder exists in this one, so when cwd is missing from the request the reason can only
    // be that no workspace is focused.
    json unfocused = snapshotJson({"a"}, false);
    unfocused["panes"][0]["cwd"] = existing;
    std::vector<Case> cases = {
        {"given folder, unchecked",
         "/no/such/folder",
         nullptr,
         {{"cwd", "/no/such/folder"}, {"focus", true}}},
        {"empty folder is none", "", unfocused, {{"focus", true}}},
        {"focused workspace's folder",
         std::nullopt,
         focusedLocal,
         {{"cwd", existing}, {"focus", true}}},
        {"focused folder missing", std::nullopt, focusedMissing, {{"focus", true}}},
        {"nothing focused", std::nullopt, unfocused, {{"focus", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.snapshot.is_null()) {
            herdr->setSnapshot(c.snapshot);
        }
        std::size_t snapshots = herdr->count("session.snapshot");
        EXPECT_EQ(attempt([&] { return adapter->create(c.folder); }), "");
        // Earlier cases have left their requests in the fake, so the newest one is compared. The
        // whole params are checked, which also proves that no cwd key is sent when there is no
        // folder.
        EXPECT_EQ(herdr->requestsOf("workspace.create").back()["params"], c.params);
        EXPECT_EQ(herdr->count("session.snapshot"),
                  snapshots + (c.folder && !c.folder->empty() ? 0 : 1))
            << "a snapshot is taken only without a folder";
    }
}

} // namespace
} // namespace quorvane
