/*
 * Exercises the listener of the phone server: retrying a busy port, repeated or failing starts,
 * losing the network, and the host chosen for the pairing link. Each test sets up ports,
 * interfaces or identities through the fixture and then compares the listener state with the
 * pairing state, since a link can be shown only while the listener is ready. Where time must pass,
 * the steps run as a coroutine on the fixture's loop; the others call the server directly.
 */
#include "DeckServer/DeckServerFixture.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>

using namespace quorvane;
using namespace quorvane::testing;

namespace {

class DeckServerListenerTest : public DeckServerFixture {};

} // namespace

namespace quorvane {
// GoogleTest finds this by argument-dependent lookup, so it stands in the namespace of
// ListenerState. A failed comparison then prints kind/seconds/portInUse, such as a kind followed
// by /1/1 for a busy port retried in 1s.
void PrintTo(const ListenerState& state, std::ostream* out) {
    *out << static_cast<int>(state.kind) << "/" << state.seconds << "/" << state.portInUse;
}
} // namespace quorvane

TEST_F(DeckServerListenerTest, ABusyPortIsRetriedWithBackOffUntilItIsFree) {
    using asio::ip::tcp;
    auto blocker = std::make_unique<tcp::acceptor>(io);
    blocker->open(tcp::v6());
    // Set before bind so that the socket takes the port for IPv4 as well as IPv6, leaving the
    // server neither. Port 0 lets the system pick a free one.
    blocker->set_option(asio::ip::v6_only(false));
    blocker->bind(tcp::endpoint(tcp::v6(), 0));
    blocker->listen();
    std::uint16_t port = blocker->local_endpoint().port();

    std::vector<std::string> logged;
    // The observer refers to the local list, so the previous one is put back before the test
    // returns. CO_ASSERT ends only the coroutine, so that line is still reached when a check
    // fails.
    auto previous = Log::setObserver([&](const Log::Entry& entry) {
        if (entry.category == "server") {
            logged.push_back(entry.message);
        }
    });
    startServer(port);
    run([&]() -> Awaitable<void> {
        EXPECT_EQ(server->listenerState(), ListenerState::retrying(1, true));
        EXPECT_EQ(server->listenerState().message(), "The phone port is busy. Retrying in 1s.");
        server->startPairing();
        EXPECT_EQ(server->pairing(), PairingState::connecting());
        // A second start while the retry is pending changes nothing.
        server->start(identity());
        // The wait doubles from 1 and is capped at 30. The seventh message comes after
        // 1+2+4+8+16+30 = 61 units, and with the fixture's retryUnit of 10 ms that is about 0.6 s,
        // well within the limit of eventually(). The messages still speak of seconds.
        CO_ASSERT(co_await eventually([&] { return logged.size() >= 7; }));
        EXPECT_EQ(server->listenerState().portInUse, true);
        std::vector<long> waits = {1, 2, 4, 8, 16, 30, 30};
        for (std::size_t i = 0; i < waits.size(); ++i) {
            EXPECT_EQ(logged[i],
                      "Phone listener stopped. Retrying in " + std::to_string(waits[i]) + "s");
        }

        // Once the port is free the listener is ready and the waiting window gets its link.
        blocker.reset();
        EXPECT_TRUE(
            co_await eventually([&] { return server->listenerState() == ListenerState::ready(); }));
        EXPECT_EQ(server->port(), port);
        CO_ASSERT(link());
        EXPECT_EQ(link()->port, port);
        EXPECT_EQ(link()->host, "127.0.0.1");
        EXPECT_EQ(link()->macID, "MAC-ID");
        EXPECT_EQ(link()->fingerprint,
                  PairingLink::fingerprintOfCertificate(identity().certificateDer));
        auto phone = co_await connectPhone();
        EXPECT_TRUE(phone);
    });
    Log::setObserver(previous);
}

TEST_F(DeckServerListenerTest, StartingTwiceOrWithoutACertificate) {
    DeckServer bare(io.get_executor(), phonesFile, "MAC-ID", 0, options);
    try {
        // A key without a certificate makes start() throw, and the server stays as it was before:
        // no fingerprint and still in the starting state.
        bare.start(TlsIdentity{identity().privateKeyPem, {}});
        ADD_FAILURE() << "no error";
    } catch (const IdentityError& e) {
        EXPECT_EQ(e.description(), "The TLS identity has no certificate");
    }
    EXPECT_EQ(bare.fingerprint(), "");
    EXPECT_EQ(bare.listenerState(), ListenerState::starting());

    // The key of a new identity is combined with the certificate of the shared one, so the two do
    // not belong together.
    TlsIdentity mismatched{ServerIdentity::make(std::chrono::system_clock::now()).privateKeyPem,
                           identity().certificateDer};
    EXPECT_THROW(bare.start(mismatched), IdentityError);

    startServer();
    std::uint16_t port = server->port();
    // The loop has not run yet, so start() must have opened the listener before returning.
    EXPECT_EQ(server->listenerState(), ListenerState::ready());
    // Starting again with another identity has no effect: the port and the first certificate's
    // fingerprint stay.
    server->start(ServerIdentity::make(std::chrono::system_clock::now()));
    EXPECT_EQ(server->port(), port);
    EXPECT_EQ(server->fingerprint(),
              PairingLink::fingerprintOfCertificate(identity().certificateDer));
}

TEST_F(DeckServerListenerTest, WithoutANetworkTheListenerWaitsAndTheLinkIsWithdrawn) {
    startServer();
    run([&]() -> Awaitable<void> {
        server->startPairing();
        CO_ASSERT(link());
        std::string firstCode = link()->code;

        // The server notices at its next network check, every 20 ms here. The code is dropped
        // along with the link, not just hidden, which is why a different one appears once a
        // network is back.
        interfaces.clear();
        EXPECT_TRUE(co_await eventually(
            [&] { return server->listenerState() == ListenerState::waiting(); }));
        EXPECT_EQ(server->listenerState().message(), "Waiting for the local network\u2026");
        EXPECT_EQ(server->pairing(), PairingState::connecting());
        EXPECT_FALSE(server->paired().code());

        interfaces = {{"wlan0", "192.168.7.9", true}};
        EXPECT_TRUE(
            co_await eventually([&] { return server->listenerState() == ListenerState::ready(); }));
        CO_ASSERT(link());
        EXPECT_EQ(link()->host, "192.168.7.9");
        EXPECT_NE(link()->code, firstCode);
    });
}

TEST_F(DeckServerListenerTest, PairingLinkHostAndNoNetwork) {
    startServer();
    struct Case {
        const char* name;
        std::vector<InterfaceAddress> interfaces;
        PairingState::Kind kind;
        std::string host;
    };
    // An IPv6 link-local address is not put into the link; the local host name "box" is used as
    // box.local instead. With only an IPv4 link-local address there is nothing to show, while
    // fd00::5 is used as it stands.
    std::vector<Case> cases = {
        {"link-local only",
         {{"eth0", "169.254.9.9", true}, {"eth0", "fe80::2", true}},
         PairingState::Kind::waiting,
         "box.local"},
        {"link-local IPv4 only",
         {{"eth0", "169.254.9.9", true}},
         PairingState::Kind::noNetwork,
         ""},
        {"IPv6 only", {{"eth0", "fd00::5", true}}, PairingState::Kind::waiting, "fd00::5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        interfaces = c.interfaces;
        // Called without running the loop, so the state has to follow from the interfaces as they
        // are at this call, not from a later network check. Each round also replaces the pairing
        // of the one before.
        server->startPairing();
        EXPECT_EQ(server->pairing().kind, c.kind);
        if (c.kind == PairingState::Kind::waiting) {
            ASSERT_TRUE(link());
            EXPECT_EQ(link()->host, c.host);
        }
        EXPECT_TRUE(server->paired().code()); // made even when it cannot be shown
    }
    server->stopPairing();
    EXPECT_EQ(server->pairing(), PairingState::idle());
    EXPECT_FALSE(server->paired().code());
}
