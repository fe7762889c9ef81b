/*
 * Checks the stream of readings a CmuxAdapter builds from cmux's workspace list and its event
 * stream. A Reader collects the readings while a coroutine changes the fake's workspaces, sends
 * events or scripts failures, and then compares readings, request counts and log lines. Agent
 * states come with the list and program states with events; an event makes the adapter list again,
 * and a reading is delivered only when it differs from the last. Adapter and test body share one
 * io_context, so the adapter advances only while the body is suspended. A body stops its readers
 * before it ends.
 */
#include "Adapters/Cmux/CmuxAdapter.h"
#include "Async/Task.h"
#include "Support/AdapterRuns.h"
#include "Support/AsyncEventually.h"
#include "Support/FakeCmux.h"
#include "Support/FakeLauncher.h"
#include "Support/RunLoop.h"
#include "Support/TempHome.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

// g++ 12 at -O2 takes asio's coroutine frame allocator for a mismatched new/delete pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace quorvane {

// GoogleTest finds this by argument-dependent lookup, so it must stand in the namespace of Reading
// and not in the unnamed one below. Two different online readings with equally many workspaces
// print alike.
void PrintTo(const Reading<Workspace>& reading, std::ostream* out) {
    if (const auto* online = std::get_if<Reading<Workspace>::Online>(&reading.value)) {
        *out << "online(" << online->items.size() << " workspaces)";
    } else if (const auto* failed = std::get_if<Reading<Workspace>::Failed>(&reading.value)) {
        *out << "failed(" << failed->message << ")";
    } else {
        *out << "offline";
    }
}

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::eventuallyAsync;
using testing::FakeCmux;
using testing::runLoop;
using testing::TempHome;
using CmuxReading = Reading<Workspace>;

// Every readings stream of a test is read by one of these until the test stops it.
using Reader = testing::ReadingsCollector<CmuxReading>;

json workspace(const std::string& id, const std::string& agentState,
               std::optional<int> unread = std::nullopt) {
    // The window id follows from the id, so "a" is in "win-a". The nested braces make terminals an
    // array that holds one object.
    json w = {{"id", id},
              {"window_id", "win-" + id},
              {"title", "T" + id},
              {"terminals", {{{"agent_state", agentState}}}}};
    if (unread) {
        w["unread_count"] = *unread;
    }
    return w;
}

// The ASSERT_ macros need a void function, so a failure is recorded and noAgent returned, after
// which the test goes on. In a condition that is polled, one look at an offline reading would
// already fail the test, so use it there only while readings stay online.
AgentStatus statusOf(const CmuxReading& reading, const std::string& id) {
    const auto* online = std::get_if<CmuxReading::Online>(&reading.value);
    if (online == nullptr) {
        ADD_FAILURE() << "not online";
        return AgentStatus::noAgent;
    }
    for (const auto& w : online->items) {
        if (w.id == id) {
            return w.status;
        }
    }
    ADD_FAILURE() << "no workspace " << id;
    return AgentStatus::noAgent;
}

// The workspace and surface ids together name the terminal whose program states the payload
// carries.
json statusFrame(const std::string& workspaceID, const std::string& surfaceID, json payload) {
    return {{"type", "event"},
            {"name", "program_status.changed"},
            {"workspace_id", workspaceID},
            {"surface_id", surfaceID},
            {"payload", std::move(payload)}};
}

// The chunks in these tests hold one record each, so a count of 2 is reached with the second chunk
// of the same terminal and snapshot id.
json chunk(const std::string& snapshot, int count, std::vector<std::string> states) {
    json records = json::array();
    for (auto& state : states) {
        records.push_back({{"state", state}});
    }
    return {{"snapshot_id", snapshot}, {"snapshot_count", count}, {"records", records}};
}

// Carries no program states, so its one effect is a new list request.
const json anyEvent = {{"type", "event"}, {"name", "workspace.changed"}};

class CmuxReadingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The observer is shared by the whole program, so the previous one is kept and put back in
        // TearDown; the lambda holds this fixture and must not be called after it is gone. Entries
        // of other categories are dropped, because tests compare the log exactly.
        previousObserver = Log::setObserver([this](const Log::Entry& entry) {
            if (entry.category == "cmux") {
                logged.push_back(entry.message);
            }
        });
    }
    void TearDown() override { Log::setObserver(previousObserver); }

    CmuxAdapter::Timing timing() const {
        CmuxAdapter::Timing fast;
        // An hour keeps the ticker from firing during a test, so the lists that are counted have
        // their cause in the test's own steps. A test of the ticker sets a shorter one.
        fast.ticker = 1h;
        fast.resubscribe = 100ms;
        fast.absentRetry = 100ms;
        // Must stay below the 1500 ms stall in FailuresAreDeliveredAndLoggedWhenTheyChange, which
        // relies on this time-out.
        fast.requestTimeoutSeconds = 1;
        fast.eventTimeoutSeconds = 60;
        return fast;
    }

    // An empty socket means the fixture's own path, where its fake listens.
    std::unique_ptr<CmuxAdapter> makeAdapter(CmuxAdapter::Timing t, std::string name = "cmux",
                                             std::string socket = "") {
        return std::make_unique<CmuxAdapter>(
            io.get_executor(),
            CmuxAdapter::App{std::move(name), socket.empty() ? path : socket, "com.cmuxterm.app"},
            launcher.opener(), t);
    }

    // Waits until the fake has a live subscription.
    Awaitable<bool> subscribed() {
        co_return co_await eventuallyAsync([this] { return !cmux->subscribers().empty(); });
    }

    // n is the total of list requests the fake has seen, the first one included, and not the
    // number of new ones. A request counts when it reaches the fake, which can be before its
    // reply.
    Awaitable<bool> listed(std::size_t n) {
        co_return co_await eventuallyAsync(
            [this, n] { return cmux->count("mobile.workspace.list") >= n; });
    }

    TempHome home;
    std::string path = (home.path() / "cmux.sock").string();
    testing::FakeLauncher launcher{home.path()};
    // Held by pointer so that a test can destroy it to have no cmux at all; subscribed and listed
    // must not be used after that.
    std::unique_ptr<FakeCmux> cmux = std::make_unique<FakeCmux>(path);
    asio::io_context io;
    std::vector<std::string> logged;
    Log::Observer previousObserver;
};

TEST_F(CmuxReadingsTest, FirstReadingComesWithoutEventsAndOnlyChangesFollow) {
    cmux->setWorkspaces(json::array({workspace("a", "idle")}));
    auto adapter = makeAdapter(timing());
    auto body = [&]() -> Awaitable<void> {
        auto started = std::chrono::steady_clock::now();
        Reader reader(io.get_executor(), *adapter);
        EXPECT_TRUE(co_await reader.count(1));
        // The adapter lets at least 200 ms pass even before its first reading, though no event has
        // come.
        EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
        EXPECT_EQ(statusOf(reader.got()[0], "a"), AgentStatus::idle);
        EXPECT_EQ(adapter->windows(), (std::map<std::string, std::string>{{"a", "win-a"}}));

        EXPECT_TRUE(co_await subscribed());
        cmux->sendEvent(anyEvent);
        EXPECT_TRUE(co_await listed(2));
        cmux->setWorkspaces(json::array({workspace("a", "idle", 2)}));
        cmux->sendEvent(anyEvent);
        EXPECT_TRUE(co_await reader.count(2));
        EXPECT_EQ(statusOf(reader.got()[1], "a"), AgentStatus::done);
        // Three lists but two readings: the second list brought the same workspaces as the first,
        // and only the third, with 2 unread, turned idle into done.
        EXPECT_EQ(cmux->count("mobile.workspace.list"), 3u);
        EXPECT_EQ(reader.got().size(), 2u);
        co_await reader.stop();
    };
    runLoop(io, body());
    // A run without failures logs nothing, not even its first successful list.
    EXPECT_TRUE(logged.empty());
}

TEST_F(CmuxReadingsTest, BurstsFoldIntoOneListRequest) {
    cmux->setWorkspaces(json::array({workspace("a", "idle")}));
    auto adapter = makeAdapter(timing());
    auto body = [&]() -> Awaitable<void> {
        Reader reader(io.get_executor(), *adapter);
        EXPECT_TRUE(co_await reader.count(1));
        EXPECT_TRUE(co_await subscribed());
        for (int i = 0; i < 50; ++i) {
            cmux->sendEvent(anyEvent);
        }
        EXPECT_TRUE(co_await listed(2));
        // Leaves time for a surplus list request to arrive, so that the exact count below means
        // something.
        co_await sleep(500ms);
        EXPECT_EQ(cmux->count("mobile.workspace.list"), 2u);

        // Events while a list request is under way make exactly one more.
        cmux->script(
            "mobile.workspace.list",
            {.lines = {json({{"ok", true}, {"result", {{"workspaces", json::array()}}}}).dump()},
             .delay = 400ms});
        // This event's list gets the scripted reply, which takes 400 ms.
        cmux->sendEvent(anyEvent);
        EXPECT_TRUE(co_await listed(3));
        // The five events are spread over about 100 ms and so fall within the 400 ms in which the
        // third list is still unanswered. Together they cause the fourth list.
        for (int i = 0; i < 5; ++i) {
            cmux->sendEvent(anyEvent);
            co_await sleep(20ms);
        }
        EXPECT_TRUE(co_await listed(4));
        // Outlasts the rest of the delayed reply and the fourth list, so that a fifth would be
        // seen.
        co_await sleep(700ms);
        EXPECT_EQ(cmux->count("mobile.workspace.list"), 4u);
        co_await reader.stop();
    };
    runLoop(io, body());
}

TEST_F(CmuxReadingsTest, TickerListsWithoutEvents) {
    cmux->setWorkspaces(json::array({workspace("a", "idle")}));
    auto fast = timing();
    fast.ticker = 150ms;
    auto adapter = makeAdapter(fast);
    auto body = [&]() -> Awaitable<void> {
        Reader reader(io.get_executor(), *adapter);
        // Four lists with no event sent: the ticker alone causes the later ones, and as the
        // workspaces stay the same there is still just one reading.
        EXPECT_TRUE(co_await listed(4));
        EXPECT_EQ(reader.got().size(), 1u);
        co_await reader.stop();
    };
    runLoop(io, body());
}

TEST_F(CmuxReadingsTest, ChunkedProgramStatusSnapshots) {
    cmux->setWorkspaces(json::array({workspace("a", "idle"), workspace("b", "idle")}));
    auto adapter = makeAdapter(timing());
    auto body = [&]() -> Awaitable<void> {
        Reader reader(io.get_executor(), *adapter);
        EXPECT_TRUE(co_await reader.count(1));
        EXPECT_TRUE(co_await subscribed());
        std::size_t lists = cmux->count("mobile.workspace.list");
        // Two terminals send first chunks of snapshots with the same id: neither completes.
        cmux->sendEvent(statusFrame("a", "s1", chunk("x", 2, {"error"})));
        // If chunks were gathered by snapshot id alone, this one would complete the snapshot begun
        // by "s1".
        cmux->sendEvent(statusFrame("b", "s2", chunk("x", 2, {"working"})));
        EXPECT_TRUE(co_await listed(lists + 1));
        // The events did cause a list, but incomplete snapshots leave the program states as they
        // were, so no second reading may follow.
        co_await sleep(300ms);
        EXPECT_EQ(reader.got().size(), 1u);
        // The second chunk of a's snapshot completes it with the states of both chunks.
        cmux->sendEvent(statusFrame("a", "s1", chunk("x", 2, {"idle"})));
        EXPECT_TRUE(co_await reader.count(2));
        // The error came with the first chunk and idle with the second. Error wins, which shows
        // that the first chunk was kept.
        EXPECT_EQ(statusOf(reader.got()[1], "a"), AgentStatus::error);
        // The one chunk sent for b is still waiting for its second, so b's "working" must not show
        // yet.
        EXPECT_EQ(statusOf(reader.got()[1], "b"), AgentStatus::idle);
        // Without a count, and with a count of 0, a chunk replaces the states at once.
        cmux->sendEvent(statusFrame("b", "s2", {{"records", {{{"state", "working"}}}}}));
        EXPECT_TRUE(co_await reader.count(3));
        EXPECT_EQ(statusOf(reader.got()[2], "b"), AgentStatus::working);
        cmux->sendEvent(statusFrame("b", "s2", chunk("y", 0, {"blocked"})));
        EXPECT_TRUE(co_await reader.count(4));
        EXPECT_EQ(statusOf(reader.got()[3], "b"), AgentStatus::blocked);
        // Removal drops the terminal's states.
        cmux->sendEvent(statusFrame("a", "s1", {{"event", "removed"}}));
        EXPECT_TRUE(co_await reader.count(5));
        // With the program states gone, the agent's own state, idle, decides again.
        EXPECT_EQ(statusOf(reader.got()[4], "a"), AgentStatus::idle);

        // Frames that change nothing: no surface (still a refresh), another type (ignored),
        // another event with a payload of any shape (a refresh).
        lists = cmux->count("mobile.workspace.list");
        json noSurface = statusFrame("a", "s1", chunk("z", 1, {"error"}));
        // The snapshot is complete with its count of 1, but without a surface there is no terminal
        // to file the error under.
        noSurface.erase("surface_id");
        cmux->sendEvent(noSurface);
        EXPECT_TRUE(co_await listed(lists + 1));
        cmux->sendEvent({{"type", "ack"}, {"name", "workspace.changed"}});
        cmux->sendEvent({{"name", "workspace.changed"}});
        // A wrong refresh would come only after the adapter's own delay, so the count is checked
        // after a pause longer than that.
        co_await sleep(400ms);
        EXPECT_EQ(cmux->count("mobile.workspace.list"), lists + 1);
        // The payload is a number here. Only program status frames have their payload read, so
        // this must neither fail nor end the subscription.
        cmux->sendEvent({{"type", "event"}, {"name", "other"}, {"payload", 5}});
        EXPECT_TRUE(co_await listed(lists + 2));
        co_await sleep(300ms);
        EXPECT_EQ(reader.got().size(), 5u);
        // Still the first subscription: had one of these frames been taken for an error, the
        // adapter would have subscribed again.
        EXPECT_EQ(cmux->count("events.stream"), 1u);
        co_await reader.stop();
    };
    runLoop(io, body());
    EXPECT_TRUE(logged.empty()) << logged.front();
}

TEST_F(CmuxReadingsTest, TheSubscriptionBeginsAgainAfterItEnds) {
    cmux->setWorkspaces(json::array({workspace("a", "idle")}));
    auto fast = timing();
    // The last ending does nothing and waits for the event stream to time out, which would take 60
    // seconds with the fixture's timing.
    fast.eventTimeoutSeconds = 2;
    auto adapter = makeAdapter(fast);
    auto body = [&]() -> Awaitable<void> {
        Reader reader(io.get_executor(), *adapter);
        EXPECT_TRUE(co_await subscribed());
        // The number of subscriptions so far; the loop raises it by one after each ending.
        auto subscription = cmux->count("events.stream");
        EXPECT_EQ(cmux->requestsOf("events.stream")[0],
                  json::parse(R"({"id": "events", "method": "events.stream", "params":
                      {"categories": ["window", "workspace", "sidebar", "terminal",
                                      "notification"], "after_seq": 0}})"));

        struct Ending {
            std::function<void()> end;
            // The one line the ending is expected to log, or nullopt when it must log nothing.
            std::optional<std::string> logged;
        };
        // A refusal with an error, a refusal without one, a line that isn't JSON, a plain close,
        // and silence. The second also has the type "event", yet its ok of false makes it a
        // refusal. Only the plain close counts as an ordinary end and leaves no log line.
        std::vector<Ending> endings = {
            {[&] {
                 cmux->sendEvent({{"ok", false}, {"error", {{"code", "c"}, {"message", "m"}}}});
             },
             "events.stream: c: m"},
            {[&] {
                 cmux->sendEvent({{"ok", false}, {"type", "event"}});
             },
             "events.stream: failed"},
            {[&] { cmux->sendEventLine("not json"); },
             "cmux event stream: The text isn't valid JSON."},
            {[&] { cmux->closeEvents(); }, std::nullopt},
            {[] {}, "cmux event stream: read: timed out"},
        };
        for (auto& ending : endings) {
            SCOPED_TRACE(ending.logged.value_or("closed"));
            // Program states from this subscription...
            cmux->sendEvent(statusFrame("a", "s", chunk("x", 1, {"working"})));
            // The states must have arrived before the stream ends, or their disappearance could
            // not be seen. The check for an empty collection comes first because back() needs an
            // element.
            EXPECT_TRUE(co_await eventuallyAsync([&] {
                return !reader.got().empty() &&
                       statusOf(reader.got().back(), "a") == AgentStatus::working;
            }));
            // Cleared for each ending, so that the comparison below sees only what this one
            // logged.
            logged.clear();
            std::size_t lists = cmux->count("mobile.workspace.list");
            ending.end();
            // ...are gone after it ends, which also refreshes.
            EXPECT_TRUE(co_await listed(lists + 1));
            EXPECT_TRUE(co_await eventuallyAsync(
                [&] { return cmux->count("events.stream") == subscription + 1; }));
            EXPECT_TRUE(co_await eventuallyAsync(
                [&] { return statusOf(reader.got().back(), "a") == AgentStatus::idle; }));
            ++subscription;
            EXPECT_EQ(logged, ending.logged ? std::vector<std::string>{*ending.logged}
                                            : std::vector<std::string>{});
            // The next round sends its status frame at once, and with no subscriber that frame
            // would reach nobody.
            EXPECT_TRUE(co_await subscribed());
        }
        co_await reader.stop();
    };
    runLoop(io, body());
}

TEST_F(CmuxReadingsTest, WithoutCmuxBothAppsReadOfflineAndLogEachFailureOnce) {
    // The nightly socket path is fixed and lies outside the temporary home, so a running cmux
    // Nightly would answer here and its reading would not be offline.
    if (std::filesystem::exists("/tmp/cmux-nightly.sock")) {
        GTEST_SKIP() << "a cmux Nightly socket exists on this machine";
    }
    // Takes the fixture's fake away, leaving nothing that listens in the temporary home.
    cmux.reset();
    auto fast = timing();
    fast.ticker = 100ms;
    std::vector<std::unique_ptr<CmuxAdapter>> adapters;
    for (auto& app : CmuxAdapter::releasedBuilds(home.path())) {
        adapters.push_back(makeAdapter(fast, app.name, app.socketPath));
    }
    auto body = [&]() -> Awaitable<void> {
        Reader first(io.get_executor(), *adapters[0]);
        Reader second(io.get_executor(), *adapters[1]);
        EXPECT_TRUE(co_await first.count(1));
        EXPECT_TRUE(co_await second.count(1));
        // With a ticker and retries of 100 ms this leaves room for several failures of each
        // adapter, and yet one offline reading and one log line for each failing part may result.
        co_await sleep(600ms);
        EXPECT_EQ(first.got(), std::vector<CmuxReading>{CmuxReading::offline()});
        EXPECT_EQ(second.got(), std::vector<CmuxReading>{CmuxReading::offline()});
        // Each app's list and event stream fail, retried every 100 ms, and are logged once.
        std::string absent = std::string(": connect: ") + std::strerror(ENOENT);
        std::vector<std::string> expected = {
            "cmux: cmux socket " + adapters[0]->socketPath() + absent,
            "cmux: cmux socket /tmp/cmux-nightly.sock" + absent, "cmux event stream" + absent,
            "cmux event stream" + absent};
        // The order in which the two adapters and their event streams fail is not fixed, so both
        // sides are sorted. The two event stream lines are equal, since they name no socket.
        std::sort(logged.begin(), logged.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(logged, expected);

        // cmux starts.
        logged.clear();
        // Creating a Unix socket does not create its folder, so the folder has to exist before the
        // fake starts.
        std::filesystem::create_directories(home.path() / ".local/state/cmux");
        FakeCmux started(adapters[0]->socketPath());
        started.setWorkspaces(json::array({workspace("a", "idle")}));
        EXPECT_TRUE(co_await first.count(2));
        EXPECT_EQ(statusOf(first.got()[1], "a"), AgentStatus::idle);
        // Nightly goes on failing in the same way, so it adds no line; the exact comparison covers
        // that too.
        EXPECT_EQ(logged, std::vector<std::string>{"cmux is back"});
        co_await first.stop();
        co_await second.stop();
    };
    runLoop(io, body());
}

TEST_F(CmuxReadingsTest, FailuresAreDeliveredAndLoggedWhenTheyChange) {
    cmux->setWorkspaces(json::array({workspace("a", "idle")}));
    auto adapter = makeAdapter(timing());
    auto body = [&]() -> Awaitable<void> {
        Reader reader(io.get_executor(), *adapter);
        EXPECT_TRUE(co_await reader.count(1));
        EXPECT_TRUE(co_await subscribed());

        // A list that stalls past the time-out fails; the same failure again is not repeated.
        FakeCmux::Answer stall{.lines = {}, .delay = 1500ms};
        cmux->script("mobile.workspace.list", stall);
        cmux->script("mobile.workspace.list", stall);
        std::string timedOut = "cmux socket " + path + ": read: timed out";
        cmux->sendEvent(anyEvent);
        EXPECT_TRUE(co_await reader.count(2));
        EXPECT_EQ(reader.got()[1], CmuxReading::failed(timedOut));
        // No event is sent for this third list, and the ticker is an hour away: after the failure
        // the adapter lists again by itself and meets the second stall.
        EXPECT_TRUE(co_await listed(3));
        // Long enough for the second request to run into its time-out of 1 second as well.
        co_await sleep(1500ms);
        EXPECT_EQ(reader.got().size(), 2u);
        EXPECT_EQ(logged, std::vector<std::string>{"cmux: " + timedOut});

        // cmux quits: the end of its event stream refreshes, and the reading is offline. It
        // comes back failing, then works.
        logged.clear();
        // Stopping the server also ends the open event stream, and that end makes the adapter
        // notice at once, without an event or the ticker.
        cmux->server().stop();
        EXPECT_TRUE(co_await reader.count(3));
        EXPECT_EQ(reader.got()[2], CmuxReading::offline());
        // Scripted before the server starts again. Requests made meanwhile cannot connect and so
        // do not use it up; the first list to get through takes it.
        cmux->scriptReply("mobile.workspace.list",
                          {{"ok", false}, {"error", {{"code", "busy"}, {"message", "wait"}}}});
        cmux->server().start();
        // An event sent before the new subscription stands would be lost.
        EXPECT_TRUE(co_await subscribed());
        cmux->sendEvent(anyEvent);
        EXPECT_TRUE(co_await reader.count(4));
        EXPECT_EQ(reader.got()[3], CmuxReading::failed("mobile.workspace.list: busy: wait"));
        // The scripted failure is used up, so this list gets the workspaces set at the start.
        cmux->sendEvent(anyEvent);
        EXPECT_TRUE(co_await reader.count(5));
        EXPECT_EQ(statusOf(reader.got()[4], "a"), AgentStatus::idle);
        EXPECT_EQ(reader.got().size(), 5u) << ::testing::PrintToString(reader.got());
        // The list and the new subscription each failed while cmux was gone, in either order.
        std::string absent = std::string(": connect: ") + std::strerror(ENOENT);
        // Expected are two lines for the absent cmux, one for the busy reply and one for the
        // recovery. The expectation does not stop the test, so fewer lines have to be handled
        // below.
        EXPECT_EQ(logged.size(), 4u) << ::testing::PrintToString(logged);
        // Only the first two lines can come in either order; the later ones must keep theirs. The
        // min keeps the range within the vector when fewer than two were logged.
        std::sort(logged.begin(), logged.begin() + std::min<std::ptrdiff_t>(2, logged.size()));
        EXPECT_EQ(logged, (std::vector<std::string>{
                              "cmux event stream" + absent, "cmux: cmux socket " + path + absent,
                              "cmux: mobile.workspace.list: busy: wait", "cmux is back"}));
        co_await reader.stop();
    };
    runLoop(io, body());
}

TEST_F(CmuxReadingsTest, DroppingTheStreamClosesTheEventConnection) {
    auto adapter = makeAdapter(timing());
    auto body = [&]() -> Awaitable<void> {
        {
            Reader reader(io.get_executor(), *adapter);
            // Without this wait the check at the end could pass just because no subscription had
            // been made yet.
            EXPECT_TRUE(co_await subscribed());
            co_await reader.stop();
        }
        // Dropping the stream must also end the subscription at cmux. The adapter itself is still
        // alive here, so its destruction cannot be what closed the connection.
        EXPECT_TRUE(co_await eventuallyAsync([&] { return cmux->subscribers().empty(); }));
    };
    runLoop(io, body());
}

} // namespace
} // namespace quorvane
