#include "DeckServer/DeckServerFixture.h"
#include "DeckServer/PhoneListener.h"

#include <arpa/inet.h>
#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// g++ 12 at -O2 takes asio's coroutine frame allocator for a mismatched new/delete pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

using namespace quorvane;
using namespace quorvane::testing;
namespace beast = boost::beast;

namespace {

class DeckServerSessionTest : public DeckServerFixture {};

std::string forgetText() {
    return json{{"type", "forget"}}.dump();
}

} // namespace

TEST_F(DeckServerSessionTest, PairsThenLogsInWithTheTokenAndReceivesChangedDecksOnly) {
    startServer();
    run([&]() -> Awaitable<void> {
        Phone phone = co_await pairPhone("Pixel");
        EXPECT_EQ(phone.token.size(), 64u);
        EXPECT_EQ(server->pairing(), PairingState::paired("Pixel"));
        EXPECT_FALSE(server->paired().code()); // the code is used up
        CO_ASSERT(server->pairedPhones().size() == 1u);
        EXPECT_EQ(server->pairedPhones()[0].name, "Pixel");
        EXPECT_TRUE(server->pairedPhones()[0].connected);

        phone.client->drop();
        EXPECT_TRUE(co_await eventually([&] { return !server->pairedPhones()[0].connected; }));

        // A restart of the phone: the token logs it in again and it gets its deck.
        auto again = co_await connectPhone();
        co_await again->send(helloText(phone.token));
        json deck = parse(co_await again->receive());
        EXPECT_EQ(deck["deck"]["keys"][0]["title"], "one");
        EXPECT_TRUE(server->pairedPhones()[0].connected);

        // An unchanged deck is not sent again; the next message is the changed one.
        server->refresh();
        title = "two";
        server->refresh();
        json changed = parse(co_await again->receive());
        EXPECT_EQ(changed["type"], "deck");
        EXPECT_EQ(changed["deck"]["keys"][0]["title"], "two");

        // show() gives the deck once, whatever deckFor said before.
        server->show(deckTitled("shown"));
        server->show(deckTitled("shown"));
        server->show(deckTitled("last"));
        EXPECT_EQ(parse(co_await again->receive())["deck"]["keys"][0]["title"], "shown");
        EXPECT_EQ(parse(co_await again->receive())["deck"]["keys"][0]["title"], "last");
    });
}

TEST_F(DeckServerSessionTest, KeyEventsReachOnKeyInOrderAndHeldKeysAreCancelledOnDrop) {
    startServer();
    run([&]() -> Awaitable<void> {
        Phone phone = co_await pairPhone();
        std::string id = server->pairedPhones()[0].id;
        std::vector<std::string> texts = {keyText("down", "1/a"),   keyText("up", "1/a"),
                                          keyText("up", "1/never"), keyText("down", "1/b"),
                                          keyText("cancel", "1/b"), keyText("down", "1/c"),
                                          keyText("down", "1/d")};
        for (const auto& text : texts) {
            co_await phone.client->send(text);
        }
        EXPECT_TRUE(co_await eventually([&] { return events.size() == 7; }));
        std::vector<KeyEvent> expected = {KeyEvent::down("1/a", id),   KeyEvent::up("1/a", id),
                                          KeyEvent::up("1/never", id), KeyEvent::down("1/b", id),
                                          KeyEvent::cancel("1/b", id), KeyEvent::down("1/c", id),
                                          KeyEvent::down("1/d", id)};
        EXPECT_EQ(events, expected);

        // Keys that its deck lacks are passed on but not held: no phone grows the set.
        for (int i = 0; i < 2000; ++i) {
            co_await phone.client->send(keyText("down", "1/not-shown-" + std::to_string(i)));
        }
        EXPECT_TRUE(co_await eventually([&] { return events.size() == 2007; }));

        phone.client->drop();
        EXPECT_TRUE(co_await eventually([&] { return events.size() >= 2009; }));
        std::vector<KeyEvent> cancels(events.begin() + 2007, events.end());
        std::sort(cancels.begin(), cancels.end(),
                  [](const KeyEvent& a, const KeyEvent& b) { return a.key < b.key; });
        EXPECT_EQ(cancels, (std::vector<KeyEvent>{KeyEvent::cancel("1/c", id),
                                                  KeyEvent::cancel("1/d", id)}));
    });
}

TEST_F(DeckServerSessionTest, MessagesOutsideTheirStateAreIgnored) {
    startServer();
    run([&]() -> Awaitable<void> {
        Phone phone = co_await pairPhone();
        // Before log-in: keys and forget do nothing, and the connection stays.
        auto stranger = co_await connectPhone();
        co_await stranger->send(keyText("down", "1/x"));
        co_await stranger->send(forgetText());
        co_await stranger->send(std::string("not json"));
        co_await stranger->send(keyText("Down", "1/x"));
        co_await stranger->send(helloText(phone.token));
        EXPECT_EQ(parse(co_await stranger->receive())["type"], "deck");
        // Logged in: a second hello or a pair is ignored.
        co_await stranger->send(helloText("0000"));
        co_await stranger->send(pairText("ffff", "Other"));
        co_await stranger->send(keyText("down", "1/y"));
        EXPECT_TRUE(co_await eventually([&] { return events.size() == 1; }));
        EXPECT_EQ(events[0].key, "1/y");
        EXPECT_EQ(server->pairedPhones().size(), 1u);
    });
}

TEST_F(DeckServerSessionTest, RefusedLogInsGetTheirAnswerAndAreClosed) {
    startServer();
    run([&]() -> Awaitable<void> {
        server->startPairing();
        std::string code = link()->code;

        struct Case {
            const char* name;
            std::string text;
            json answer;
        };
        std::string helloWithoutProtocol = json{{"type", "hello"}, {"token", "x"}}.dump();
        std::vector<Case> cases = {
            {"wrong code",
             pairText("0123456789abcdef0123456789abcdef", "A"),
             {{"type", "unpaired"}}},
            {"unknown token", helloText(std::string(64, 'a')), {{"type", "unpaired"}}},
            {"newer phone", helloText("x", 2), {{"type", "update"}, {"app", "mac"}}},
            {"no protocol", helloWithoutProtocol, {{"type", "update"}, {"app", "phone"}}},
            {"valid code, old protocol",
             pairText(code, "A", 0),
             {{"type", "update"}, {"app", "phone"}}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            auto client = co_await connectPhone();
            co_await client->send(c.text);
            EXPECT_EQ(parse(co_await client->receive()), c.answer);
            EXPECT_EQ(co_await client->receive(), std::nullopt); // closed
        }
        // The code survived the refusals, pairs once, and is refused when reused.
        auto first = co_await connectPhone();
        co_await first->send(pairText(code, "First"));
        EXPECT_EQ(parse(co_await first->receive())["type"], "paired");
        auto second = co_await connectPhone();
        co_await second->send(pairText(code, "Second"));
        EXPECT_EQ(parse(co_await second->receive())["type"], "unpaired");
        EXPECT_EQ(co_await second->receive(), std::nullopt);

        // An expired code is refused.
        server->startPairing();
        std::string late = link()->code;
        clockOffset = std::chrono::seconds(600);
        auto third = co_await connectPhone();
        co_await third->send(pairText(late, "Late"));
        EXPECT_EQ(parse(co_await third->receive())["type"], "unpaired");
        EXPECT_EQ(server->pairedPhones().size(), 1u);
    });
}

TEST_F(DeckServerSessionTest, NothingIsHandledAfterAClosingAnswer) {
    startServer();
    run([&]() -> Awaitable<void> {
        Phone phone = co_await pairPhone("Kept");
        server->startPairing();
        std::string code = link()->code;
        const std::string wrongCode(32, '0');

        struct Case {
            const char* name;
            std::string refused;
            json answer;
        };
        std::vector<Case> cases = {
            {"wrong code", pairText(wrongCode, "A"), {{"type", "unpaired"}}},
            {"unknown token", helloText(std::string(64, 'a')), {{"type", "unpaired"}}},
            {"newer phone", helloText(phone.token, 2), {{"type", "update"}, {"app", "mac"}}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            auto client = co_await connectPhone();
            // The refused message and, right behind it, ones that would succeed on their own.
            co_await client->send(c.refused);
            co_await client->send(pairText(code, "Sneaky"));
            co_await client->send(helloText(phone.token));
            co_await client->send(keyText("down", "1/a"));
            EXPECT_EQ(parse(co_await client->receive()), c.answer);
            EXPECT_EQ(co_await client->receive(), std::nullopt); // closed
        }
        // No phone paired behind the refusals, the code is still there, no key went through.
        CO_ASSERT(server->pairedPhones().size() == 1u);
        EXPECT_EQ(server->pairedPhones()[0].name, "Kept");
        EXPECT_TRUE(server->paired().code());
        EXPECT_TRUE(events.empty());
        auto later = co_await connectPhone();
        co_await later->send(pairText(code, "Later"));
        EXPECT_EQ(parse(co_await later->receive())["type"], "paired");
    });
}

TEST_F(DeckServerSessionTest, APhonesNameReachesTheLogOnOneLine) {
    std::vector<std::string> logged;
    auto previous = Log::setObserver([&](const Log::Entry& e) { logged.push_back(e.message); });
    startServer();
    run([&]() -> Awaitable<void> { co_await pairPhone("Pixel\nquorvane[server] Forgot a phone"); });
    Log::setObserver(previous);
    std::vector<std::string> expected = {"Paired Pixel\\nquorvane[server] Forgot a phone"};
    std::vector<std::string> paired;
    std::copy_if(logged.begin(), logged.end(), std::back_inserter(paired),
                 [](const std::string& m) { return m.starts_with("Paired"); });
    EXPECT_EQ(paired, expected);
}

TEST_F(DeckServerSessionTest, SilentConnectionsAreClosedAtTheLogInDeadline) {
    options.loginDeadline = 300ms;
    startServer();
    run([&]() -> Awaitable<void> {
        Phone phone = co_await pairPhone();
        auto start = std::chrono::steady_clock::now();
        auto silent = co_await connectPhone();
        auto late = co_await connectPhone();
        co_await sleep(200ms);
        co_await late->send(helloText(phone.token)); // logs in before the deadline
        EXPECT_EQ(parse(co_await late->receive())["type"], "deck");

        EXPECT_EQ(co_await silent->receive(), std::nullopt);
        EXPECT_GE(std::chrono::steady_clock::now() - start, 290ms);

        // The one that logged in in time stays open past the deadline.
        co_await sleep(300ms);
        title = "still here";
        server->refresh();
        EXPECT_EQ(parse(co_await late->receive())["deck"]["keys"][0]["title"], "still here");
    });
}

TEST_F(DeckServerSessionTest, TheDefaultLogInDeadlineIsTenSeconds) {
    EXPECT_EQ(DeckServer::Options().loginDeadline, std::chrono::seconds(10));
}

TEST_F(DeckServerSessionTest, OnlyTls13IsAccepted) {
    startServer();
    run([&]() -> Awaitable<void> {
        PhoneClient::Options old;
        old.tls12Only = true;
        bool refused = false;
        try {
            co_await PhoneClient::connect(server->port(), old);
        } catch (const std::exception&) {
            refused = true;
        }
        EXPECT_TRUE(refused);
        auto modern = co_await connectPhone();
        EXPECT_TRUE(modern);
    });
}

TEST_F(DeckServerSessionTest, AMessageOverFourKilobytesEndsOnlyItsConnection) {
    startServer();
    run([&]() -> Awaitable<void> {
        Phone phone = co_await pairPhone();
        auto other = co_await logIn(phone.token);

        std::string fits = keyText("down", "1/a");
        fits.append(4096 - fits.size(), ' ');
        co_await phone.client->send(fits);
        EXPECT_TRUE(co_await eventually([&] { return events.size() == 1; }));

        std::string tooLong = keyText("down", "1/b");
        tooLong.append(4097 - tooLong.size(), ' ');
        co_await phone.client->send(tooLong);
        EXPECT_EQ(co_await phone.client->receive(), std::nullopt);
        EXPECT_EQ(phone.client->closeCode(), 1009); // too big
        // The held key of the ended connection is cancelled; the other phone works on.
        EXPECT_TRUE(co_await eventually([&] { return events.size() == 2; }));
        EXPECT_EQ(events[1].kind, KeyEvent::Kind::cancel);
        co_await other->send(keyText("down", "1/c"));
        EXPECT_TRUE(co_await eventually([&] { return events.size() == 3; }));
    });
}

TEST_F(DeckServerSessionTest, APhoneThatStopsReadingIsCutOffOnceItsDecksPileUp) {
    startServer();
    run([&]() -> Awaitable<void> {
        Phone phone = co_await pairPhone();
        co_await phone.client->send(keyText("down", "1/held"));
        CO_ASSERT(co_await eventually([&] { return events.size() == 1; }));
        // Decks of about 3 KB keep changing while the phone reads nothing: far more than the
        // socket buffers hold has to wait in the server, which must not keep it all.
        std::string filler(3000, 'x');
        for (int sent = 0; sent < 20000 && events.size() == 1; ++sent) {
            title = filler + std::to_string(sent);
            server->refresh();
            if (sent % 50 == 0) {
                co_await sleep(1ms);
            }
        }
        EXPECT_TRUE(co_await eventually([&] { return events.size() == 2; }));
        CO_ASSERT(events.size() == 2u);
        EXPECT_EQ(events[1].kind, KeyEvent::Kind::cancel);
        EXPECT_FALSE(server->pairedPhones()[0].connected);

        // Once it connects again it gets the current deck.
        title = "now";
        auto again = co_await connectPhone();
        co_await again->send(helloText(phone.token));
        EXPECT_EQ(parse(co_await again->receive())["deck"]["keys"][0]["title"], "now");
        // A single deck larger than any backlog allowed still goes out.
        title = std::string(PhoneListener::maxQueuedBytes + 1000, 'y');
        server->refresh();
        auto big = co_await again->receive();
        CO_ASSERT(big.has_value());
        EXPECT_TRUE(json::parse(*big)["deck"]["keys"][0]["title"] == title); // not printed
    });
}

TEST_F(DeckServerSessionTest, GarbageAndHalfOpenConnectionsDoNotHarmOtherSessions) {
    options.loginDeadline = 300ms;
    startServer();
    run([&]() -> Awaitable<void> {
        using asio::ip::tcp;
        auto executor = co_await asio::this_coro::executor;
        tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), server->port());
        Phone phone = co_await pairPhone();

        tcp::socket garbage(executor);
        co_await garbage.async_connect(endpoint, asio::use_awaitable);
        std::string junk(3000, '\x16');
        co_await asio::async_write(garbage, asio::buffer(junk), asio::use_awaitable);
        tcp::socket halfOpen(executor);
        co_await halfOpen.async_connect(endpoint, asio::use_awaitable);
        std::string hello = "\x16\x03\x01\x02\x00"; // the start of a TLS record, never finished
        co_await asio::async_write(halfOpen, asio::buffer(hello), asio::use_awaitable);

        co_await phone.client->send(keyText("down", "1/a"));
        EXPECT_TRUE(co_await eventually([&] { return events.size() == 1; }));

        // Both are cut off, at the latest at the log-in deadline.
        for (tcp::socket* s : {&garbage, &halfOpen}) {
            char byte = 0;
            boost::system::error_code error;
            for (;;) {
                co_await s->async_read_some(asio::buffer(&byte, 1),
                                            asio::redirect_error(asio::use_awaitable, error));
                if (error) {
                    break;
                }
            }
            EXPECT_EQ(error, asio::error::eof);
        }
        title = "after";
        server->refresh();
        EXPECT_EQ(parse(co_await phone.client->receive())["deck"]["keys"][0]["title"], "after");
        EXPECT_EQ(events.size(), 1u);
    });
}

TEST_F(DeckServerSessionTest, StrangersCannotHoldMoreThanTheirShareOfConnections) {
    options.loginDeadline = 60s; // only the limit can end the connections below
    startServer();
    run([&]() -> Awaitable<void> {
        using asio::ip::tcp;
        auto executor = co_await asio::this_coro::executor;
        tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), server->port());
        Phone phone = co_await pairPhone();

        // Reads until the server ends the connection; false if it is still open after 2 s.
        auto endsSoon = [](beast::tcp_stream& stream) -> Awaitable<bool> {
            stream.expires_after(2s);
            char byte = 0;
            auto [error, n] = co_await stream.async_read_some(asio::buffer(&byte, 1),
                                                              asio::as_tuple(asio::use_awaitable));
            (void)n;
            co_return error&& error != beast::error::timeout;
        };
        std::vector<std::string> logged;
        auto previous = Log::setObserver([&](const Log::Entry& e) { logged.push_back(e.message); });
        // One address past its share: its oldest waiting connection goes, the newest stays.
        std::vector<std::unique_ptr<beast::tcp_stream>> strangers;
        for (std::size_t i = 0; i < DeckServer::maxWaitingPerAddress + 2; ++i) {
            strangers.push_back(std::make_unique<beast::tcp_stream>(executor));
            co_await strangers.back()->async_connect(endpoint, asio::use_awaitable);
        }
        EXPECT_TRUE(co_await endsSoon(*strangers[0]));
        EXPECT_TRUE(co_await endsSoon(*strangers[1]));
        EXPECT_FALSE(co_await endsSoon(*strangers[2]));
        EXPECT_FALSE(co_await endsSoon(*strangers.back()));
        Log::setObserver(previous);
        EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                                [](const std::string& m) { return m.starts_with("Too many"); }),
                  1);

        // The logged-in phone is not one of them, and a new one logs in all the same.
        co_await phone.client->send(keyText("down", "1/a"));
        EXPECT_TRUE(co_await eventually([&] { return events.size() == 1; }));
        auto again = co_await logIn(phone.token);
        EXPECT_TRUE(again);
    });
}

// Holds `count` idle TCP connections from `source` to the server, opening a new one whenever
// one is cut, until stopped (at most 20 s and 20000 openings).
class IdleCrowd {
public:
    IdleCrowd(const char* source, std::uint16_t port, std::size_t count)
        : thread_([this, source, port, count] { hold(source, port, count); }) {}
    ~IdleCrowd() {
        stop_ = true;
        thread_.join();
    }
    std::size_t opened() const { return opened_; }

private:
    int open(const char* source, std::uint16_t port) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, source, &from.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
            ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            ::close(fd);
            return -1;
        }
        ++opened_;
        return fd;
    }

    void hold(const char* source, std::uint16_t port, std::size_t count) {
        std::vector<pollfd> fds(count);
        for (auto& p : fds) {
            p = {open(source, port), POLLIN, 0};
        }
        auto until = std::chrono::steady_clock::now() + 20s;
        while (!stop_ && std::chrono::steady_clock::now() < until && opened_ < 20000) {
            if (::poll(fds.data(), fds.size(), 10) <= 0) {
                continue;
            }
            for (auto& p : fds) {
                if (p.fd >= 0 && p.revents != 0) {
                    ::close(p.fd);
                    p = {open(source, port), POLLIN, 0};
                }
            }
        }
        for (auto& p : fds) {
            if (p.fd >= 0) {
                ::close(p.fd);
            }
        }
    }

    std::atomic<bool> stop_ = false;
    std::atomic<std::size_t> opened_ = 0;
    std::thread thread_;
};

TEST_F(DeckServerSessionTest, AStrangersIdleConnectionsLockNoPhoneOut) {
    options.loginDeadline = 60s; // only the limits can end the idle connections
    startServer();
    run([&]() -> Awaitable<void> {
        Phone paired = co_await pairPhone("Paired");
        paired.client->drop();
        IdleCrowd crowd("127.0.0.2", server->port(), DeckServer::maxWaitingConnections);
        CO_ASSERT(co_await eventually(
            [&] { return crowd.opened() >= DeckServer::maxWaitingConnections; }));
        co_await sleep(50ms);
        // A new phone pairs and the paired one logs in, while the stranger renews its crowd.
        Phone fresh = co_await pairPhone("Fresh");
        EXPECT_EQ(fresh.token.size(), 64u);
        auto again = co_await logIn(paired.token);
        co_await again->send(keyText("down", "1/a"));
        EXPECT_TRUE(co_await eventually([&] { return events.size() == 1; }));
        EXPECT_EQ(server->pairedPhones().size(), 2u);
    });
}

TEST_F(DeckServerSessionTest, ForgettingAPhoneUnpairsAllItsConnections) {
    startServer();
    run([&]() -> Awaitable<void> {
        Phone phone = co_await pairPhone("Pixel");
        Phone keeper = co_await pairPhone("Keeper");
        auto second = co_await logIn(phone.token);
        co_await second->send(keyText("down", "1/held"));
        EXPECT_TRUE(co_await eventually([&] { return events.size() == 1; }));

        std::string id = server->pairedPhones()[0].name == "Pixel" ? server->pairedPhones()[0].id
                                                                   : server->pairedPhones()[1].id;
        server->forget(id);
        const json unpaired = {{"type", "unpaired"}};
        for (auto* client : {phone.client.get(), second.get()}) {
            json answer = parse(co_await client->receive());
            EXPECT_EQ(answer, unpaired);
            EXPECT_EQ(co_await client->receive(), std::nullopt);
        }
        CO_ASSERT(events.size() == 2u);
        EXPECT_EQ(events[1], KeyEvent::cancel("1/held", id));
        CO_ASSERT(server->pairedPhones().size() == 1u);
        EXPECT_EQ(server->pairedPhones()[0].name, "Keeper");

        // The token no longer logs in; the phone's own "forget" unpairs the other one.
        auto retry = co_await connectPhone();
        co_await retry->send(helloText(phone.token));
        EXPECT_EQ(parse(co_await retry->receive())["type"], "unpaired");
        co_await keeper.client->send(forgetText());
        EXPECT_EQ(parse(co_await keeper.client->receive())["type"], "unpaired");
        EXPECT_EQ(co_await keeper.client->receive(), std::nullopt);
        EXPECT_TRUE(server->pairedPhones().empty());
        EXPECT_FALSE(server->needsPairingSave());
    });
}

TEST_F(DeckServerSessionTest, FailedSavesAreReportedAndRetried) {
    auto folder = home.path() / "store";
    phonesFile = folder / "phones.json";
    std::ofstream(folder) << "a file where the folder should be";
    startServer();
    run([&]() -> Awaitable<void> {
        // Pairing: the phone is told "unpaired" and the code stays valid.
        server->startPairing();
        std::string code = link()->code;
        auto client = co_await connectPhone();
        co_await client->send(pairText(code, "Pixel"));
        EXPECT_EQ(parse(co_await client->receive())["type"], "unpaired");
        EXPECT_TRUE(server->pairedPhones().empty());

        std::filesystem::remove(folder);
        auto again = co_await connectPhone();
        co_await again->send(pairText(code, "Pixel"));
        EXPECT_EQ(parse(co_await again->receive())["type"], "paired");
        CO_ASSERT(server->pairedPhones().size() == 1u);

        // Forgetting: the phone is gone at once; the save waits for a retry.
        std::filesystem::remove_all(folder);
        std::ofstream(folder) << "in the way again";
        server->forget(server->pairedPhones()[0].id);
        EXPECT_TRUE(server->pairedPhones().empty());
        EXPECT_TRUE(server->needsPairingSave());
        server->retryPairingSave();
        EXPECT_TRUE(server->needsPairingSave());
        std::filesystem::remove(folder);
        server->retryPairingSave();
        EXPECT_FALSE(server->needsPairingSave());
    });
}

TEST_F(DeckServerSessionTest, PublishedStateNotifiesOnlyOnChange) {
    startServer();
    run([&]() -> Awaitable<void> {
        Phone phone = co_await pairPhone();
        int before = changes;
        server->refreshPhones();
        EXPECT_EQ(changes, before);
        phone.client->drop();
        EXPECT_TRUE(co_await eventually([&] { return changes > before; }));
        EXPECT_FALSE(server->pairedPhones()[0].connected);
    });
}
