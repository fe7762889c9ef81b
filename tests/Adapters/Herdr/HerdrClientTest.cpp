/*
 * Checks the request and reply layer below the adapter, with HerdrClient talking to a fake herdr
 * over a socket. The attempt coroutine makes one call and turns whatever comes back, a result or
 * one of two kinds of error, into a plain Outcome the tests can compare. The decoding of snapshots
 * and shell pids is checked directly on JSON values, without a socket.
 */
#include "Adapters/Herdr/HerdrClient.h"

#include "Adapters/Herdr/HerdrAdapter.h"
#include "Adapters/Herdr/HerdrError.h"
#include "Support/FakeHerdr.h"
#include "Support/RunLoop.h"
#include "Support/TempHome.h"

#include "Json/DecodingError.h"
#include <cstring>
#include <gtest/gtest.h>

namespace quorvane {
namespace {

using nlohmann::json;
using testing::FakeHerdr;
using testing::runLoop;
using testing::TempHome;

// Either result is set or error holds the text. The two flags stay false unless a HerdrError was
// caught, which tells herdr's own and connection errors apart from replies that don't decode.
struct Outcome {
    std::optional<json> result;
    std::string error;
    bool herdrError = false;
    bool appAbsent = false;
};

// The client is taken by reference and must outlive the coroutine. The method and params are taken
// by value, so temporaries passed by the caller live on in the coroutine's frame. Any other kind
// of exception passes through and fails the test.
Awaitable<Outcome> attempt(HerdrClient& client, std::string method, json params) {
    Outcome outcome;
    try {
        outcome.result = co_await client.herdrCall(method, params);
    } catch (const HerdrError& error) {
        outcome.error = error.description();
        outcome.herdrError = true;
        outcome.appAbsent = error.appAbsent();
    } catch (const DecodingError& error) {
        outcome.error = error.what();
    }
    co_return outcome;
}

class HerdrClientTest : public ::testing::Test {
protected:
    TempHome home;
    std::string path = (home.path() / "herdr.sock").string();
};

TEST_F(HerdrClientTest, NumbersRequestsPerClient) {
    FakeHerdr herdr(path);
    // Two clients on one socket show that the numbers belong to the client: the second one starts
    // at "1" again.
    HerdrClient first(path);
    HerdrClient second(path);
    runLoop(attempt(first, "session.snapshot", json::object()));
    HerdrAdapter::CreateParams withoutFolder;
    runLoop(attempt(first, "workspace.create", withoutFolder.json()));
    HerdrAdapter::CreateParams withFolder{.cwd = "/f", .focus = true};
    runLoop(attempt(second, "workspace.create", withFolder.json()));
    auto requests = herdr.server().requests();
    ASSERT_EQ(requests.size(), 3u);
    // The raw line is compared here, so the compact form and the order of the keys count. The
    // other two are parsed first, so that only their content matters.
    EXPECT_EQ(requests[0].line, R"({"id":"1","method":"session.snapshot","params":{}})");
    EXPECT_EQ(requests[1].json, json::parse(R"({"id": "2", "method": "workspace.create",
                                               "params": {"focus": true}})"));
    EXPECT_EQ(requests[2].json, json::parse(R"({"id": "1", "method": "workspace.create",
                                               "params": {"cwd": "/f", "focus": true}})"));
}

TEST_F(HerdrClientTest, Replies) {
    struct Case {
        const char* reply;
        std::string error; // empty: success
        bool herdrError;
    };
    // A null result counts as none, but 0 is a result. An error wins over a result beside it. A
    // missing code reads as "error" and a missing message as empty text. The reply's id is not
    // compared with the request's. Values of the wrong kind and text that isn't JSON are decoding
    // errors, so herdrError is false for them.
    std::vector<Case> cases = {
        {R"({"result":{}})", "", false},
        {R"({"result":"done","id":"other"})", "", false},
        {R"({"result":0})", "", false},
        {R"({"result":null})", "m: no result", true},
        {R"({})", "m: no result", true},
        {R"({"result":{},"error":{"message":"nope"}})", "m: error: nope", true},
        {R"({"error":{"code":"busy","message":"later"}})", "m: busy: later", true},
        {R"({"error":{}})", "m: error: ", true},
        {R"({"error":{"code":7}})", "The value of \"code\" should be a text but is a number.",
         false},
        {R"([1])", "The reply should be an object but is a list.", false},
        {R"(nope)", "The text isn't valid JSON.", false},
    };
    FakeHerdr herdr(path);
    HerdrClient client(path);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        herdr.script("m", {{c.reply}});
        Outcome outcome = runLoop(attempt(client, "m", json::object()));
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(outcome.herdrError, c.herdrError);
        // A result must be present exactly when no error is expected, so a failure can't leave
        // half a result behind.
        EXPECT_EQ(outcome.result.has_value(), c.error.empty());
    }
}

TEST_F(HerdrClientTest, SnapshotsMissingRequiredKeysFailWhole) {
    // The pane lacks its agent_status, the workspace its focused flag, and the third snapshot its
    // layouts. One incomplete entry rejects the whole snapshot instead of being skipped.
    json pane = {{"pane_id", "p"}, {"terminal_id", "t"}, {"workspace_id", "w"}, {"tab_id", "b"}};
    json workspace = {{"workspace_id", "w"}, {"label", "W"}};
    for (const json& snapshot :
         {json{{"workspaces", json::array()}, {"panes", {pane}}, {"layouts", json::array()}},
          json{{"workspaces", {workspace}}, {"panes", json::array()}, {"layouts", json::array()}},
          json{{"workspaces", json::array()}, {"panes", json::array()}}}) {
        SCOPED_TRACE(snapshot.dump());
        EXPECT_THROW(HerdrAdapter::Snapshot::decode({{"snapshot", snapshot}}), DecodingError);
    }
    // 2 to the power of 40 doesn't fit in 32 bits, and cutting it down would give 0. It has to be
    // refused as undecodable.
    EXPECT_THROW(HerdrAdapter::shellPID({{"process_info", {{"shell_pid", 1ll << 40}}}}),
                 DecodingError);
    EXPECT_EQ(HerdrAdapter::shellPID({{"process_info", {{"shell_pid", 42}}}}), 42);
}

TEST_F(HerdrClientTest, ConnectionFailures) {
    // Made while no server exists. The same client works once the fake is up, so nothing may
    // depend on a connection made in the constructor.
    HerdrClient client(path);
    Outcome absent = runLoop(attempt(client, "session.snapshot", json::object()));
    EXPECT_TRUE(absent.appAbsent);
    EXPECT_EQ(absent.error, "herdr socket " + path + ": connect: " + std::strerror(ENOENT));

    FakeHerdr herdr(path);
    // The fake takes the connection and closes it without a reply. That is a HerdrError, but the
    // app is not absent.
    herdr.script("workspace.focus", {.close = true});
    Outcome closed = runLoop(attempt(client, "workspace.focus", {{"workspace_id", "w"}}));
    EXPECT_TRUE(closed.herdrError);
    EXPECT_FALSE(closed.appAbsent);
    EXPECT_EQ(closed.error, "herdr socket " + path + ": the app closed the connection");
    // The call that could not connect used up a number as well, so the second call has number 2.
    EXPECT_EQ(client.lastID(), 2);
}

} // namespace
} // namespace quorvane
