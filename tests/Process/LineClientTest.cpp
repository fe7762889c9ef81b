/*
 * Runs LineClient against a scripted peer on a real Unix socket and checks which requests reach
 * the peer, on which connection, and which error the caller gets. Sessions run on the peer's
 * thread while the test drives coroutines on its run loop, so the recorded lines are guarded by a
 * lock. In tests with a peer, the client is declared after it and is destroyed first; that closes
 * the connection and lets the session end before the peer's destructor joins its thread.
 */
#include "Process/LineClient.h"

#include "Async/Blocking.h"
#include "Async/Sleep.h"
#include "Async/Task.h"
#include "Process/LineSocketTestPeer.h"
#include "Process/SocketError.h"
#include "Support/RunLoop.h"
#include "Support/TempHome.h"

#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvane {
namespace {

using testing::LineSocketTestPeer;
using testing::runLoop;
using testing::TempHome;

// Every request line a peer received, across its connections.
struct Received {
    // Sessions add lines on the peer's thread while the test reads them on its own.
    std::mutex lock;
    std::vector<std::string> lines;
    void add(std::string line) {
        std::lock_guard guard(lock);
        lines.push_back(std::move(line));
    }
    // Returns a copy, so the caller can compare it without holding the lock.
    std::vector<std::string> all() {
        std::lock_guard guard(lock);
        return lines;
    }
};

// Answers each request with "reply:<request>@<connection>" until the client closes.
void echo(int fd, int index, Received& received) {
    while (auto line = LineSocketTestPeer::readLine(fd)) {
        // Recorded before the reply goes out, so a test that has its reply is sure to find the
        // request in the list.
        received.add(*line);
        LineSocketTestPeer::send(fd, "reply:" + *line + "@" + std::to_string(index) + "\n");
    }
}

// The result of one exchange as plain data: either the reply is set, or the error and its flag
// are.
struct Outcome {
    std::string reply;
    std::string error;
    bool nobodyListens = false;
};

// The request is taken by value because a coroutine keeps only a reference to a reference
// parameter; the client is such a reference and must outlive the exchange. Exceptions other than
// SocketError pass through to the caller.
Awaitable<Outcome> attempt(LineClient& client, std::string request, LineClient::Effect effect) {
    Outcome outcome;
    try {
        outcome.reply = co_await client.roundtrip(std::move(request), effect);
    } catch (const SocketError& error) {
        outcome.error = error.description();
        outcome.nobodyListens = error.nobodyListens();
    }
    co_return outcome;
}

class LineClientTest : public ::testing::Test {
protected:
    // Must stay declared before path, whose initializer reads it.
    TempHome home;
    std::string path = (home.path() / "tool.sock").string();
    Received received;
};

TEST_F(LineClientTest, KeepsTheConnectionAndResumesOnTheCallersThread) {
    LineSocketTestPeer peer(path, [&](int fd, int index) { echo(fd, index, received); });
    LineClient client(path);
    // The coroutine reaches its captures through this lambda object, so the lambda is a named
    // variable that outlives the run.
    auto body = [&]() -> Awaitable<std::vector<std::string>> {
        std::vector<std::string> replies;
        auto loopThread = std::this_thread::get_id();
        replies.push_back(
            co_await client.roundtrip(R"({"a":1})", LineClient::Effect::changesState));
        // The exchange may wait elsewhere, but the coroutine must continue on the thread of its
        // loop.
        EXPECT_EQ(std::this_thread::get_id(), loopThread);
        replies.push_back(co_await client.roundtrip(R"({"b":2})", LineClient::Effect::readOnly));
        co_return replies;
    };
    auto replies = runLoop(body());
    // The suffix is the connection's number: "@0" on both replies shows that the second request
    // reused the first connection.
    EXPECT_EQ(replies, (std::vector<std::string>{R"(reply:{"a":1}@0)", R"(reply:{"b":2}@0)"}));
    EXPECT_EQ(peer.connections(), 1);
}

TEST_F(LineClientTest, NobodyListening) {
    // No peer is started, so the socket file does not exist and connecting fails with ENOENT.
    LineClient client(path);
    Outcome outcome = runLoop(attempt(client, "{}", LineClient::Effect::readOnly));
    EXPECT_TRUE(outcome.nobodyListens);
    EXPECT_EQ(outcome.error, std::string("connect: ") + std::strerror(ENOENT));
}

TEST_F(LineClientTest, WriteOnADeadKeptConnectionIsSentAgain) {
    // The effect makes no difference here: a request that could not be written to the dead
    // connection is sent again even when it changes state.
    for (auto effect : {LineClient::Effect::readOnly, LineClient::Effect::changesState}) {
        bool readOnly = effect == LineClient::Effect::readOnly;
        SCOPED_TRACE(readOnly ? "read-only" : "not read-only");
        TempHome local;
        std::string socketPath = (local.path() / "tool.sock").string();
        // This and the promise are declared before the peer because its session uses them until
        // the peer's destructor has joined the thread.
        Received seen;
        std::promise<void> firstClosed;
        LineSocketTestPeer peer(socketPath, [&](int fd, int index) {
            if (index == 0) {
                // Replies once, then goes away.
                seen.add(*LineSocketTestPeer::readLine(fd));
                LineSocketTestPeer::send(fd, "first\n");
                ::shutdown(fd, SHUT_RDWR);
                // Set only after the shutdown. The test waits for it, so "two" cannot be written
                // while the first connection is still alive.
                firstClosed.set_value();
                return;
            }
            echo(fd, index, seen);
        });
        LineClient client(socketPath);
        EXPECT_EQ(runLoop(attempt(client, "one", effect)).reply, "first");
        firstClosed.get_future().wait();
        Outcome second = runLoop(attempt(client, "two", effect));
        // "@1" shows that a new connection answered, and the list below shows that the peer read
        // "two" only once.
        EXPECT_EQ(second.reply, "reply:two@1");
        EXPECT_EQ(seen.all(), (std::vector<std::string>{"one", "two"}));
    }
}

TEST_F(LineClientTest, CloseWithoutReplyOnAKeptConnection) {
    for (auto effect : {LineClient::Effect::readOnly, LineClient::Effect::changesState}) {
        bool readOnly = effect == LineClient::Effect::readOnly;
        SCOPED_TRACE(readOnly ? "read-only" : "not read-only");
        TempHome local;
        std::string socketPath = (local.path() / "tool.sock").string();
        Received seen;
        LineSocketTestPeer peer(socketPath, [&](int fd, int index) {
            if (index == 0) {
                // Answers the first request, takes the second and closes without a reply.
                seen.add(*LineSocketTestPeer::readLine(fd));
                LineSocketTestPeer::send(fd, "first\n");
                // The second request is read in full before the close, so the client cannot tell
                // whether it was carried out. That is why only a read-only request is repeated.
                seen.add(*LineSocketTestPeer::readLine(fd));
                return;
            }
            echo(fd, index, seen);
        });
        LineClient client(socketPath);
        EXPECT_EQ(runLoop(attempt(client, "one", effect)).reply, "first");
        Outcome second = runLoop(attempt(client, "two", effect));
        if (readOnly) {
            EXPECT_EQ(second.reply, "reply:two@1");
            // "two" appears twice: once on connection 0, which closed without a reply, and once on
            // connection 1, which answered.
            EXPECT_EQ(seen.all(), (std::vector<std::string>{"one", "two", "two"}));
        } else {
            EXPECT_EQ(second.error, "the app closed the connection");
            EXPECT_FALSE(second.nobodyListens);
            EXPECT_EQ(seen.all(), (std::vector<std::string>{"one", "two"}));
            // The next exchange connects afresh.
            EXPECT_EQ(runLoop(attempt(client, "three", effect)).reply, "reply:three@1");
        }
        // Both passes end with two connections: the read-only one through the repeat of "two", the
        // other through "three".
        EXPECT_EQ(peer.connections(), 2);
    }
}

TEST_F(LineClientTest, FreshConnectionFailuresAreFinal) {
    LineSocketTestPeer peer(path,
                            [&](int fd, int) { received.add(*LineSocketTestPeer::readLine(fd)); });
    LineClient client(path);
    // Even a read-only request is not repeated here, since the connection was opened for it and
    // was not a kept one; the peer therefore sees one connection and one line.
    Outcome outcome = runLoop(attempt(client, "one", LineClient::Effect::readOnly));
    EXPECT_EQ(outcome.error, "the app closed the connection");
    EXPECT_EQ(peer.connections(), 1);
    EXPECT_EQ(received.all(), std::vector<std::string>{"one"});
}

TEST_F(LineClientTest, SilentPeerTimesOut) {
    // Draining takes the request and stays silent, which keeps the connection open so that the
    // read runs into its time limit and not into a close.
    LineSocketTestPeer peer(path, [](int fd, int) { LineSocketTestPeer::drain(fd); });
    // The second argument is the time limit in seconds.
    LineClient client(path, 1);
    auto started = std::chrono::steady_clock::now();
    Outcome outcome = runLoop(attempt(client, "one", LineClient::Effect::readOnly));
    EXPECT_EQ(outcome.error, "read: timed out");
    // The bound is a little under the full second to allow for coarse timers.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
}

TEST_F(LineClientTest, CancellationIsNoticedBeforeTheWorkAndWhenTheReplyArrives) {
    std::promise<void> release;
    auto released = release.get_future().share();
    std::promise<void> firstArrived;
    LineSocketTestPeer peer(path, [&](int fd, int) {
        while (auto line = LineSocketTestPeer::readLine(fd)) {
            received.add(*line);
            // Holds the reply to "slow" back until the test releases it, so the request is surely
            // in flight when it is cancelled.
            if (*line == "slow") {
                firstArrived.set_value();
                released.wait();
            }
            LineSocketTestPeer::send(fd, "done:" + *line + "\n");
        }
    });
    LineClient client(path);
    asio::io_context io;
    // Turns the end of a task into a word: "cancelled" for a cancellation, otherwise the error's
    // own text, or "no error" if the task succeeded.
    auto cancelledError = [](Task<std::string>& task) -> Awaitable<std::string> {
        try {
            co_await task.join();
            co_return "no error";
        } catch (const std::exception& error) {
            co_return isCancellation(error) ? "cancelled" : error.what();
        }
    };
    auto body = [&]() -> Awaitable<std::vector<std::string>> {
        auto executor = co_await asio::this_coro::executor;
        // The first request is in flight when it is cancelled: its reply is dropped.
        auto slow = Task<std::string>::spawn(
            executor, client.roundtrip("slow", LineClient::Effect::readOnly));
        // The second waits behind it on the queue and is cancelled before it runs.
        auto queued = Task<std::string>::spawn(
            executor, client.roundtrip("queued", LineClient::Effect::readOnly));
        auto waitForFirst = [&] { firstArrived.get_future().wait(); };
        // Waiting on the future directly would block the loop's thread, and the requests spawned
        // on it could not make progress.
        co_await runBlocking(std::move(waitForFirst));
        slow.cancel();
        queued.cancel();
        // Gives both cancellations time to take effect before the reply is released; in the other
        // order "slow" could finish normally.
        co_await sleep(std::chrono::milliseconds(50));
        release.set_value();
        std::vector<std::string> results;
        results.push_back(co_await cancelledError(slow));
        results.push_back(co_await cancelledError(queued));
        // The client stays usable, on the kept connection.
        results.push_back(co_await client.roundtrip("after", LineClient::Effect::readOnly));
        co_return results;
    };
    auto results = runLoop(io, body());
    // "done:after" also shows that the late reply "done:slow" was read and discarded. Left in the
    // stream, it would have been taken as the answer to "after".
    EXPECT_EQ(results, (std::vector<std::string>{"cancelled", "cancelled", "done:after"}));
    // "queued" is missing because it was cancelled before anything was written for it.
    EXPECT_EQ(received.all(), (std::vector<std::string>{"slow", "after"}));
    EXPECT_EQ(peer.connections(), 1);
}

} // namespace
} // namespace quorvane
