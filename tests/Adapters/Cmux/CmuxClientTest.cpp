/*
 * Checks how CmuxClient numbers, sends, repeats and gives up requests, and how it turns replies
 * into results or errors. Most tests script a FakeCmux's replies by method, run calls through
 * attempt, and then compare the Outcome with the requests the fake recorded. Scripted replies are
 * used up one by one, after which the fake answers in its default way. The choice of a retry wait
 * is tested apart from the socket, as a static function.
 */
#include "Adapters/Cmux/CmuxClient.h"

#include "Adapters/Cmux/CmuxError.h"
#include "Support/FakeCmux.h"
#include "Support/RunLoop.h"
#include "Support/TempHome.h"

#include "Json/DecodingError.h"
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace quorvane {
namespace {

using nlohmann::json;
using testing::FakeCmux;
using testing::runLoop;
using testing::TempHome;

// What a call ended with: its result or its error's text and kind.
struct Outcome {
    std::optional<json> result;
    std::string error;
    bool cmuxError = false;
    bool appAbsent = false;
};

// The client is taken by reference and must outlive the run, while the method and params are held
// by value in the coroutine's frame. Errors of other types than the two caught here pass on to the
// caller.
Awaitable<Outcome> attempt(CmuxClient& client, std::string method, CmuxClient::Params params,
                           bool wantResult) {
    Outcome outcome;
    try {
        if (wantResult) {
            outcome.result = co_await client.call(method, params);
        } else {
            co_await client.send(method, params);
            // A send has no result, so a JSON null marks its success; has_value() then means
            // success for both kinds of call.
            outcome.result = json();
        }
    } catch (const CmuxError& error) {
        outcome.error = error.description();
        outcome.cmuxError = true;
        outcome.appAbsent = error.appAbsent();
    } catch (const DecodingError& error) {
        // cmuxError stays false here, which lets a test tell a malformed reply from a failure that
        // the client reports as a CmuxError.
        outcome.error = error.what();
    }
    co_return outcome;
}

class CmuxClientTest : public ::testing::Test {
protected:
    TempHome home;
    std::string path = (home.path() / "cmux.sock").string();
};

TEST_F(CmuxClientTest, NumbersRequestsPerClientAndSendsTheListReadOnly) {
    FakeCmux cmux(path);
    CmuxClient first(path);
    CmuxClient second(path);
    runLoop(attempt(first, "mobile.workspace.list", {}, true));
    runLoop(attempt(first, "workspace.select", {{"workspace_id", "w"}, {"window_id", "x"}}, false));
    runLoop(attempt(second, "mobile.workspace.list", {}, true));
    auto requests = cmux.server().requests();
    ASSERT_EQ(requests.size(), 3u);
    // Compared as raw text, so the member order and the presence of an empty params object are
    // fixed too.
    EXPECT_EQ(requests[0].line, R"({"id":"1","method":"mobile.workspace.list","params":{}})");
    EXPECT_EQ(requests[1].json, json::parse(R"({"id":"2","method":"workspace.select",)"
                                            R"("params":{"workspace_id":"w","window_id":"x"}})"));
    // The second client starts again at 1, and it has a connection of its own, so equal ids of two
    // clients do not meet on one connection.
    EXPECT_EQ(requests[2].json["id"], "1");
    EXPECT_NE(requests[0].connection, requests[2].connection);
}

TEST_F(CmuxClientTest, OnlyTheListIsSentAgainAfterAKeptConnectionClosesWithoutReply) {
    FakeCmux cmux(path);
    CmuxClient client(path);
    // The first call opens the connection that the client keeps. The scripted close then hits a
    // connection already in use, which is the case under test.
    runLoop(attempt(client, "mobile.workspace.list", {}, true));
    cmux.script("mobile.workspace.list", {.close = true});
    Outcome list = runLoop(attempt(client, "mobile.workspace.list", {}, true));
    EXPECT_EQ(list.error, "");
    // Three requests for two calls: the first one, the one closed without a reply, and its repeat,
    // which succeeded without the caller noticing.
    EXPECT_EQ(cmux.count("mobile.workspace.list"), 3u);

    cmux.script("workspace.select", {.close = true});
    Outcome select = runLoop(attempt(client, "workspace.select", {}, false));
    EXPECT_TRUE(select.cmuxError);
    // The app accepted the connection and then closed it, so it does not count as absent.
    EXPECT_FALSE(select.appAbsent);
    EXPECT_EQ(select.error, "cmux socket " + path + ": the app closed the connection");
    // A selection is sent once. A closed connection does not tell whether cmux had already acted
    // on it, so the failure goes to the caller.
    EXPECT_EQ(cmux.count("workspace.select"), 1u);
}

TEST_F(CmuxClientTest, Replies) {
    struct Case {
        const char* reply;
        bool wantResult;
        std::string error; // empty: success
        bool cmuxError;
    };
    // With ok true an error member is ignored, and a missing or null result matters only to a
    // caller that wants one. With ok false a missing code reads as "error" and a missing message
    // as empty, so an empty error object gives "m: error: ", while no error object at all gives
    // "m: failed". A rate-limited reply without a usable wait, be it absent or negative, is
    // reported at once.
    std::vector<Case> cases = {
        {R"({"ok":true})", false, "", false},
        {R"({"ok":true,"result":null,"error":{"code":"x"}})", false, "", false},
        {R"({"ok":true,"result":{"a":1},"error":{"code":"x"}})", true, "", false},
        {R"({"ok":true})", true, "m: no result", true},
        {R"({"ok":true,"result":null})", true, "m: no result", true},
        {R"({"ok":false,"error":{"code":"denied","message":"no"}})", false, "m: denied: no", true},
        {R"({"ok":false,"error":{"message":"no"}})", false, "m: error: no", true},
        {R"({"ok":false,"error":{}})", false, "m: error: ", true},
        {R"({"ok":false})", false, "m: failed", true},
        {R"({"ok":false,"error":{"code":"rate_limited","message":"slow"}})", false,
         "m: rate_limited: slow", true},
        {R"({"ok":false,"error":{"code":"rate_limited","message":"slow","data":{}}})", false,
         "m: rate_limited: slow", true},
        {R"({"ok":false,"error":{"code":"rate_limited","message":"slow",)"
         R"("data":{"retry_after_ms":-5}}})",
         false, "m: rate_limited: slow", true},
        {R"({"result":{}})", false, "The member \"ok\" is missing.", false},
        {R"({"ok":"yes"})", false, "The value of \"ok\" should be a flag but is a text.", false},
        {R"(not json)", false, "The text isn't valid JSON.", false},
    };
    FakeCmux cmux(path);
    CmuxClient client(path);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        cmux.script("m", {{c.reply}});
        Outcome outcome = runLoop(attempt(client, "m", {}, c.wantResult));
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(outcome.cmuxError, c.cmuxError);
        if (c.error.empty()) {
            EXPECT_TRUE(outcome.result.has_value());
        }
    }
    // One request for each case: none of these replies leads to a repeat, the rate-limited ones
    // included.
    EXPECT_EQ(cmux.count("m"), cases.size());
}

TEST_F(CmuxClientTest, RateLimitedRequestIsSentAgainAfterTheWait) {
    FakeCmux cmux(path);
    cmux.scriptReply("workspace.create",
                     {{"ok", false},
                      {"error", {{"code", "rate_limited"}, {"data", {{"retry_after_ms", 250}}}}}});
    cmux.scriptReply(
        "workspace.create",
        {{"ok", false}, {"error", {{"code", "overloaded"}, {"data", {{"retry_after_ms", 0.5}}}}}});
    CmuxClient client(path);
    // A steady clock is needed here, since a change of the system time could otherwise shorten the
    // measured wait.
    auto started = std::chrono::steady_clock::now();
    Outcome outcome =
        runLoop(attempt(client, "workspace.create", {{"working_directory", "/w"}}, true));
    // Only a lower bound: the two waits come to 250.5 ms, and a busy machine may take longer.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
    // Both scripted replies are used up, so the third request gets the fake's default answer.
    EXPECT_EQ(outcome.result, json({{"workspace_id", "created"}}));
    auto sent = cmux.requestsOf("workspace.create");
    ASSERT_EQ(sent.size(), 3u);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // A repeat takes a new id, here 1 to 3, but carries the same params.
        EXPECT_EQ(sent[i]["id"], std::to_string(i + 1));
        EXPECT_EQ(sent[i]["params"], json({{"working_directory", "/w"}}));
    }
}

TEST_F(CmuxClientTest, GivesUpAfterTwentyRateLimitedReplies) {
    FakeCmux cmux(path);
    json limited = {{"ok", false},
                    {"error", {{"code", "rate_limited"}, {"data", {{"retry_after_ms", 1}}}}}};
    // More replies than the client's 20 tries, so that it is the client's limit that ends the call
    // and not the end of the script.
    for (int i = 0; i < 25; ++i) {
        cmux.scriptReply("mobile.workspace.list", limited);
    }
    CmuxClient client(path);
    Outcome outcome = runLoop(attempt(client, "mobile.workspace.list", {}, true));
    EXPECT_EQ(outcome.error, "mobile.workspace.list: still rate limited after retries");
    EXPECT_FALSE(outcome.appAbsent);
    EXPECT_EQ(cmux.count("mobile.workspace.list"), 20u);
    // Repeats take ids from the same counter as new requests, so the last id equals the number of
    // tries.
    EXPECT_EQ(client.lastID(), 20);
}

TEST(CmuxClientRetryWait, OnlyWaitsThatCanBeWaited) {
    using std::chrono::milliseconds;
    using std::chrono::nanoseconds;
    struct Case {
        std::optional<std::string> code;
        std::optional<double> milliseconds;
        // Without a value the request is not repeated, as the rate-limited cases of Replies show.
        std::optional<nanoseconds> wait;
    };
    double infinity = std::numeric_limits<double>::infinity();
    // A wait needs one of two codes and a finite number that is not negative. Fractions count, so
    // 0.5 ms is 500000 ns, and 0 is a valid wait of no length. The finite 1e12 is cut to
    // longestRetryWait, whereas infinity is refused along with NaN and -1.
    std::vector<Case> cases = {
        {"rate_limited", 250, milliseconds(250)},
        {"overloaded", 0.5, nanoseconds(500000)},
        {"overloaded", 0, nanoseconds(0)},
        {"rate_limited", 1e12, CmuxClient::longestRetryWait},
        {"rate_limited", infinity, std::nullopt},
        {"rate_limited", std::nan(""), std::nullopt},
        {"rate_limited", -1, std::nullopt},
        {"rate_limited", std::nullopt, std::nullopt},
        {"busy", 250, std::nullopt},
        {std::nullopt, 250, std::nullopt},
    };
    for (const auto& c : cases) {
        // A missing wait prints as -0.000000, which keeps it apart from the case whose wait is 0.
        SCOPED_TRACE(c.code.value_or("none") + " " + std::to_string(c.milliseconds.value_or(-0.0)));
        CmuxClient::RPCError error{c.code, std::nullopt, c.milliseconds};
        EXPECT_EQ(CmuxClient::retryWait(error), c.wait);
    }
}

TEST_F(CmuxClientTest, NobodyListening) {
    // With no fake started the socket file does not exist, so connecting fails with ENOENT, which
    // marks the app as absent.
    CmuxClient client(path);
    Outcome outcome = runLoop(attempt(client, "mobile.workspace.list", {}, true));
    EXPECT_TRUE(outcome.appAbsent);
    EXPECT_EQ(outcome.error, "cmux socket " + path + ": connect: " + std::strerror(ENOENT));
}

} // namespace
} // namespace quorvane
