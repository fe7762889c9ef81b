/*
 * Runs a DeckServer and its phone clients on one io_context. startServer() creates the server with
 * short delays and with callbacks that record into the fixture's fields; run() then drives the
 * loop until the test's coroutine ends. Inside that coroutine, pairPhone() goes through the
 * pairing link, while logIn() reuses a token and connectPhone() stops before any message. The
 * network, clock and deck title are fields read through callbacks, so a test changes them by plain
 * assignment.
 */
#pragma once

// A phone server on 127.0.0.1 with an ephemeral port, a temporary HOME and real phones.
#include "Async/Asio.h"
#include "Async/Sleep.h"
#include "DeckModel/PairingLink.h"
#include "DeckServer/DeckServer.h"
#include "DeckServer/PhoneClient.h"
#include "DeckServer/ServerIdentity.h"
#include "Support/AsyncEventually.h"
#include "Support/TempHome.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// ASSERT for coroutines: records the failure and ends the test's coroutine.
#define CO_ASSERT(condition)                                                                       \
    if (!(condition)) {                                                                            \
        ADD_FAILURE() << "failed: " #condition;                                                    \
        co_return;                                                                                 \
    }

namespace quorvane::testing {

using namespace std::chrono_literals;
using nlohmann::json;

// A deck of one key whose title is `title`.
// A deck whose first key has the title, followed by the keys that the tests hold down.
inline Deck deckTitled(const std::string& title) {
    std::vector<std::optional<Key>> keys;
    for (const char* id : {"1/key", "1/a", "1/b", "1/c", "1/d", "1/held"}) {
        Key key;
        key.id = id;
        // The list is empty only in the first round, so "1/key" gets the title and the others get
        // an empty one.
        key.title = keys.empty() ? title : "";
        keys.push_back(key);
    }
    return Deck(Deck::Layout::fit(), std::move(keys));
}

// A missing message is recorded as a failure but yields a null value instead of throwing, so the
// caller goes on to its own checks.
inline json parse(const std::optional<std::string>& text) {
    EXPECT_TRUE(text.has_value());
    return text ? json::parse(*text) : json();
}

inline std::string pairText(const std::string& code, const std::string& name, int protocol = 1) {
    return json{{"type", "pair"}, {"code", code}, {"name", name}, {"protocol", protocol}}.dump();
}

inline std::string helloText(const std::string& token, int protocol = 1) {
    return json{{"type", "hello"}, {"token", token}, {"protocol", protocol}}.dump();
}

inline std::string keyText(const std::string& type, const std::string& key) {
    return json{{"type", type}, {"key", key}}.dump();
}

class DeckServerFixture : public ::testing::Test {
protected:
    struct Phone {
        std::unique_ptr<PhoneClient> client;
        std::string token;
        json deck; // the first deck it received
    };

    // startServer() hands these options to the server, so a test that needs other values sets them
    // before calling it.
    DeckServerFixture() {
        options.loginDeadline = 400ms;
        options.networkCheck = 20ms;
        options.retryUnit = 10ms;
        // Captures the fixture and not the list, so an assignment to interfaces is seen the next
        // time the server asks.
        options.interfaces = [this] { return interfaces; };
        options.primaryInterfaces = [] { return PrimaryInterfaces{}; };
        options.localHostName = [] { return std::optional<std::string>("box"); };
        // Moving clockOffset lets a test pass a time limit of the server's clock without sleeping.
        options.now = [this] { return std::chrono::system_clock::now() + clockOffset; };
        options.advertise = false;
    }

    static const TlsIdentity& identity() {
        // Made on first use and then shared by all tests in the process, so they see the same
        // certificate and fingerprint. A test that needs a different identity must make its own.
        static const TlsIdentity made = ServerIdentity::make(std::chrono::system_clock::now());
        return made;
    }

    // Makes and starts the server (port 0 unless given).
    void startServer(std::uint16_t port = 0) {
        server =
            std::make_unique<DeckServer>(io.get_executor(), phonesFile, "MAC-ID", port, options);
        // The callbacks are set before start(), so nothing that happens during it goes unrecorded.
        server->onKey = [this](const KeyEvent& e) { events.push_back(e); };
        server->deckFor = [this](const std::string&) { return deckTitled(title); };
        server->onChange = [this] { ++changes; };
        server->start(identity());
    }

    // Runs the test's coroutine on the loop until it ends (at most 30 s).
    void run(std::function<Awaitable<void>()> body) {
        bool finished = false;
        std::exception_ptr failure;
        // A lambda coroutine keeps its captures in the closure, not in its own frame; the by-value
        // body keeps that closure alive while the loop runs. The handler must stop the loop
        // explicitly, because the server's pending work would otherwise keep io.run() from
        // returning.
        asio::co_spawn(io, body(), [&](std::exception_ptr e) {
            failure = e;
            finished = true;
            io.stop();
        });
        asio::steady_timer watchdog(io, 30s);
        // Cancelling the timer also calls this handler, but with an error, and that must not stop
        // a later run.
        watchdog.async_wait([&](boost::system::error_code e) {
            if (!e) {
                io.stop();
            }
        });
        io.run();
        // A stopped io_context returns from run() at once until it is restarted, so without this a
        // second run() in the same test would do nothing.
        io.restart();
        watchdog.cancel();
        ASSERT_TRUE(finished) << "the test did not end in time";
        if (failure) {
            try {
                // Rethrown only to reach its message: an exception that leaves the coroutine
                // becomes a test failure with that text.
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                FAIL() << e.what();
            }
        }
    }

    // Waits until `done` holds, checking every few milliseconds, for at most 5 s.
    static Awaitable<bool> eventually(std::function<bool()> done) {
        // Awaiting leaves the loop free to run the server between checks; a blocking wait here
        // would hold up the very work it waits for. A timeout gives false, so the caller has to
        // check the result.
        return eventuallyAsync(std::move(done));
    }

    // Empty unless the window is waiting for a phone. The shown text is parsed again on each call,
    // so a link fetched earlier does not follow a change of host or code.
    std::optional<PairingLink> link() const {
        if (server->pairing().kind != PairingState::Kind::waiting) {
            return std::nullopt;
        }
        return PairingLink::fromUrl(server->pairing().text);
    }

    Awaitable<std::unique_ptr<PhoneClient>> connectPhone() {
        PhoneClient::Options o;
        o.fingerprint = server->fingerprint();
        co_return co_await PhoneClient::connect(server->port(), o);
    }

    // Pairs a new phone through the pairing window's link; it has received "paired" and its
    // first deck.
    Awaitable<Phone> pairPhone(std::string name = "Pixel") {
        // Fingerprint, port and code all come from the shown link, not from the server object, so
        // the link itself is tested too. The reply "paired" must arrive before the first deck.
        server->startPairing();
        auto shown = link();
        if (!shown) {
            throw std::runtime_error("No pairing link is shown.");
        }
        PhoneClient::Options o;
        o.fingerprint = shown->fingerprint;
        auto client = co_await PhoneClient::connect(shown->port, o);
        co_await client->send(pairText(shown->code, name));
        json paired = parse(co_await client->receive());
        EXPECT_EQ(paired["type"], "paired");
        json deck = parse(co_await client->receive());
        EXPECT_EQ(deck["type"], "deck");
        co_return Phone{std::move(client), paired.value("token", ""), deck["deck"]};
    }

    Awaitable<std::unique_ptr<PhoneClient>> logIn(const std::string& token) {
        auto client = co_await connectPhone();
        co_await client->send(helloText(token));
        // A known token is answered with the deck directly; no "paired" message comes first.
        json deck = parse(co_await client->receive());
        EXPECT_EQ(deck["type"], "deck");
        co_return client;
    }

    TempHome home;
    // Declared before the server and so destroyed after it, since the server is given this loop's
    // executor.
    asio::io_context io;
    // Its initialiser calls home.path(), so home has to be declared above it.
    std::filesystem::path phonesFile = home.path() / "phones.json";
    DeckServer::Options options;
    std::vector<InterfaceAddress> interfaces = {{"eth0", "127.0.0.1", true}};
    std::chrono::seconds clockOffset{0};
    std::unique_ptr<DeckServer> server;
    std::vector<KeyEvent> events;
    std::string title = "one";
    int changes = 0;
};

} // namespace quorvane::testing
