// Round trip of a key press that changes the deck (a "down" and an "up" in, the changed deck
// out) against a plain TLS WebSocket exchange of the same sizes on the same loopback, then 200
// phones connected at once, each doing one round trip.
#include "DeckModel/MacMessage.h"
#include "DeckModel/PairingLink.h"
#include "DeckServer/DeckServer.h"
#include "DeckServer/ServerIdentity.h"
#include "DeckServer/TlsServerContext.h"
#include "Support/TempHome.h"
#include "Timing.h"

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace quorvane;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

// The warm-up rounds are run and checked like the others, but their times are dropped.
constexpr int warmUp = 200;
constexpr int rounds = 3000;
constexpr int phoneCount = 200;

using ClientStream = websocket::stream<beast::ssl_stream<tcp::socket>>;

// A blocking phone on the bench's own thread.
struct Client {
    // The layers must come up in this order, TCP, then TLS, then WebSocket, as each handshake
    // travels over the layer below it.
    Client(asio::io_context& io, asio::ssl::context& tls, std::uint16_t port) : ws(io, tls) {
        beast::get_lowest_layer(ws).connect(
            tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        // A round trip sends two small messages in a row. Without this option the second could be
        // held back until the first is acknowledged, and that delay would swamp the result.
        beast::get_lowest_layer(ws).set_option(tcp::no_delay(true));
        ws.next_layer().handshake(asio::ssl::stream_base::client);
        ws.handshake("127.0.0.1", "/");
        ws.text(true);
    }
    void send(const std::string& text) { ws.write(asio::buffer(text)); }
    std::string receive() {
        // read appends to the buffer, so the previous message has to be cleared or it would come
        // back in front of the new one.
        buffer.clear();
        ws.read(buffer);
        return beast::buffers_to_string(buffer.data());
    }
    ClientStream ws;
    beast::flat_buffer buffer;
};

using quorvane::bench::median;

// Twelve keys fill the 4 by 3 grid. Just the first one takes the given title, and its id, 7/key0,
// is the one that the down and up messages name.
Deck deckWith(const std::string& title) {
    std::vector<std::optional<Key>> keys;
    for (int i = 0; i < 12; ++i) {
        Key key;
        key.id = "7/key" + std::to_string(i);
        key.title = i == 0 ? title : "Key " + std::to_string(i);
        key.background = HexColor(0x202020);
        key.accent = HexColor(0x40A0FF);
        keys.push_back(key);
    }
    return Deck(Deck::Layout::grid(4, 3), keys);
}

// The plain exchange: reads two messages, answers the second with `reply`.
Awaitable<void> echoSession(tcp::socket socket, std::shared_ptr<TlsServerContext> tls,
                            std::shared_ptr<const std::string> reply) {
    // The coroutine holds its own shared pointers to the TLS context and the reply, so both live
    // as long as the session does.
    websocket::stream<beast::ssl_stream<tcp::socket>> ws(std::move(socket), tls->native());
    beast::get_lowest_layer(ws).set_option(tcp::no_delay(true));
    co_await ws.next_layer().async_handshake(asio::ssl::stream_base::server, asio::use_awaitable);
    co_await ws.async_accept(asio::use_awaitable);
    beast::flat_buffer buffer;
    // Counting starts at 1, so the reply follows the 2nd, 4th and 6th message, matching one deck
    // per down and up. The loop has no exit of its own: when the client goes away the read throws,
    // and the detached spawn drops the exception.
    for (int n = 1;; ++n) {
        buffer.clear();
        co_await ws.async_read(buffer, asio::use_awaitable);
        if (n % 2 == 0) {
            ws.text(true);
            // asio::buffer refers to the string without copying it, so the text must stay
            // unchanged until the write is done.
            co_await ws.async_write(asio::buffer(*reply), asio::use_awaitable);
        }
    }
}

Awaitable<void> echoServer(tcp::acceptor& acceptor, std::shared_ptr<TlsServerContext> tls,
                           std::shared_ptr<const std::string> reply) {
    for (;;) {
        tcp::socket socket = co_await acceptor.async_accept(asio::use_awaitable);
        // Giving each connection its own coroutine lets the loop go straight back to accepting.
        asio::co_spawn(acceptor.get_executor(), echoSession(std::move(socket), tls, reply),
                       asio::detached);
    }
}

// Runs work on the thread that runs io and blocks until its result is there. Capturing by
// reference works because the caller waits in get() meanwhile. It must not be called from the
// loop's own thread, which would then wait for a task that it alone could run.
template <class F> auto onLoop(asio::io_context& io, F work) {
    std::promise<decltype(work())> promise;
    auto future = promise.get_future();
    asio::post(io, [&] {
        // A promise of void takes no argument in set_value, so the two cases need separate code.
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            promise.set_value();
        } else {
            promise.set_value(work());
        }
    });
    return future.get();
}

} // namespace

int main() {
    testing::TempHome home;
    // Both servers use this one identity, so their TLS handshakes work with the same key and
    // certificate.
    TlsIdentity identity = ServerIdentity::make(std::chrono::system_clock::now());
    auto tls = std::make_shared<TlsServerContext>(identity);

    // The server's loop on a thread of its own: the phone server and the echo server.
    asio::io_context serverIo;
    // Keeps serverIo.run() from returning when it has nothing left to do.
    auto work = asio::make_work_guard(serverIo);
    DeckServerOptions options;
    options.advertise = false;
    options.interfaces = [] { return std::vector<InterfaceAddress>{{"eth0", "127.0.0.1", true}}; };
    DeckServer server(serverIo.get_executor(), home.path() / "phones.json", "BENCH", 0, options);
    // Keyed by phone, so one phone's presses don't change another's deck. Looking up a new phone
    // inserts false, and its first deck says "Off".
    std::map<std::string, bool> flipped;
    server.deckFor = [&](const std::string& phone) {
        return deckWith(flipped[phone] ? "On" : "Off");
    };
    server.onKey = [&](const KeyEvent& event) {
        // Acting on "up" alone makes a press and its release one change. The flag is flipped
        // before the refresh so that the deck asked for next has the new title.
        if (event.kind == KeyEvent::Kind::up) {
            flipped[event.phone] = !flipped[event.phone];
            server.refresh();
        }
    };
    server.start(identity);

    const std::string down = json{{"type", "down"}, {"key", "7/key0"}}.dump();
    const std::string up = json{{"type", "up"}, {"key", "7/key0"}}.dump();
    // The plain server's answer is a real deck message, so both sides carry the same amount of
    // data, give or take the one letter between "On" and "Off".
    auto reply = std::make_shared<const std::string>(MacMessage::deck(deckWith("Off")).text());
    // Port 0 lets the system pick a free port, which is read back from the acceptor when the echo
    // client connects.
    tcp::acceptor echoAcceptor(serverIo, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    asio::co_spawn(serverIo, echoServer(echoAcceptor, tls, reply), asio::detached);
    // Up to here the main thread may use the server directly, because nothing runs the loop yet.
    // From now on its calls go through onLoop.
    std::thread serverThread([&] { serverIo.run(); });

    asio::io_context clientIo;
    asio::ssl::context clientTls(asio::ssl::context::tls_client);
    clientTls.set_verify_mode(asio::ssl::verify_none);

    auto pairOne = [&]() {
        // Starting the pairing and reading its link happen in one task, so nothing else on the
        // loop can come between them.
        std::string url = onLoop(serverIo, [&] {
            server.startPairing();
            return server.pairing().text;
        });
        auto link = PairingLink::fromUrl(url);
        auto client = std::make_unique<Client>(clientIo, clientTls, link->port);
        client->send(
            json{{"type", "pair"}, {"code", link->code}, {"name", "bench"}, {"protocol", 1}}
                .dump());
        // Both messages must be taken off here, or the first round trip would mistake one of them
        // for its answer.
        client->receive(); // paired
        client->receive(); // first deck
        return client;
    };
    // Serves the phone and the echo client alike. The clock covers both sends and the whole
    // answer, while checking the text is left to the caller.
    auto roundTrip = [&](Client& client) {
        auto start = Clock::now();
        client.send(down);
        client.send(up);
        std::string answer = client.receive();
        double micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        return std::pair(micros, answer);
    };

    // One phone against the plain exchange, interleaved so both see the same machine.
    auto phone = pairOne();
    Client echo(clientIo, clientTls, echoAcceptor.local_endpoint().port());
    std::vector<double> ours, plain;
    bool wrong = false;
    for (int i = 0; i < warmUp + rounds; ++i) {
        auto [micros, answer] = roundTrip(*phone);
        // The title changes with each round: the deck starts at "Off", so round 0 must answer "On"
        // and round 1 "Off". The warm-up rounds count too, since i starts at 0 there.
        wrong = wrong || answer.find(i % 2 == 0 ? "\"On\"" : "\"Off\"") == std::string::npos;
        auto [echoMicros, echoAnswer] = roundTrip(echo);
        if (i >= warmUp) {
            ours.push_back(micros);
            plain.push_back(echoMicros);
        }
    }
    // Disconnected before the crowd arrives, because the check at the end expects exactly
    // phoneCount connected phones.
    phone.reset();

    // 200 phones held at once, each doing one round trip.
    std::vector<std::unique_ptr<Client>> phones;
    // Collects failed pairings, wrong decks and broken connections. Any of them makes the
    // benchmark exit with 1.
    int failed = 0;
    for (int i = 0; i < phoneCount; ++i) {
        try {
            phones.push_back(pairOne());
        } catch (const std::exception&) {
            ++failed;
        }
    }
    std::vector<double> crowd;
    for (auto& p : phones) {
        try {
            // The round trips run one after another on this thread while the other phones stay
            // connected. Each phone is new to the server, so its first press must give "On".
            auto [micros, answer] = roundTrip(*p);
            if (answer.find("\"On\"") == std::string::npos) {
                ++failed;
            }
            crowd.push_back(micros);
        } catch (const std::exception&) {
            ++failed;
        }
    }
    // Counted on the server's loop, and before phones.clear() closes the connections.
    std::size_t connected = onLoop(serverIo, [&] {
        std::size_t n = 0;
        for (const auto& p : server.pairedPhones()) {
            n += p.connected ? 1 : 0;
        }
        return n;
    });
    phones.clear();

    double oursMedian = median(ours);
    double plainMedian = median(plain);
    std::printf("key round trip with a changed deck: median %.1f us over %d rounds%s\n", oursMedian,
                rounds, wrong ? " (WRONG DECKS)" : "");
    std::printf("plain TLS WebSocket exchange of the same sizes: median %.1f us\n", plainMedian);
    // crowd is empty when no phone completed a round trip; 0.0 is printed then, so median never
    // gets an empty list.
    std::printf("%d phones connected at once: %zu logged in, %d failed round trips, median "
                "%.1f us\n",
                phoneCount, connected, failed, crowd.empty() ? 0.0 : median(crowd));
    std::printf("ratio=%.2f\n", oursMedian / plainMedian);

    // Dropping the guard is not enough to end run(), as the echo server always has an accept
    // pending, hence the stop. The join comes before main returns because the loop's thread uses
    // the server, the acceptor and flipped, which are locals here.
    work.reset();
    serverIo.stop();
    serverThread.join();
    // The exit status makes this a pass or fail test: besides correct decks and all phones
    // connected, the median may be at most twice that of the plain exchange.
    bool ok = !wrong && failed == 0 && connected == static_cast<std::size_t>(phoneCount) &&
              oursMedian / plainMedian <= 2.0;
    return ok ? 0 : 1;
}
