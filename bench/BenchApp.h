#pragma once

// The app's coordinator as the end-to-end benchmarks run it (in the tests' temporary HOME): a
// setup that serves phones on 127.0.0.1 only without advertising, a phone paired with it, and
// a run of the benchmark's body on the loop.
#include "App/Bridge.h"
#include "App/BridgeInHome.h"
#include "DeckModel/PairingLink.h"
#include "DeckServer/PhoneClient.h"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace quorvane::bench {

// Every path under `home`, the real agents' helper and desktop; phones are served on 127.0.0.1
// and nothing is advertised.
inline Bridge::Setup benchSetup(const std::filesystem::path& home) {
    Bridge::Setup setup;
    setup.agents = Agents::Setup::standard();
    testing::placeUnder(setup, home);
    setup.port = 0;
    setup.serverOptions.advertise = false;
    setup.serverOptions.interfaces = [] {
        return std::vector<InterfaceAddress>{{"lo", "127.0.0.1", true}};
    };
    setup.serverOptions.primaryInterfaces = [] { return PrimaryInterfaces{}; };
    setup.serverOptions.localHostName = [] { return std::optional<std::string>("bench"); };
    std::filesystem::create_directories(setup.applicationSupport);
    return setup;
}

// A phone just paired over TLS, still connected, and what it logs in again with.
struct PairedPhone {
    std::unique_ptr<testing::PhoneClient> phone;
    std::string token;
    std::uint16_t port = 0;
    testing::PhoneClient::Options options;
};

// Opens pairing on `bridge` and pairs a phone named `name`; throws when it does not pair.
inline Awaitable<PairedPhone> pairPhone(Bridge& bridge, std::string name) {
    bridge.server().startPairing();
    auto link = PairingLink::fromUrl(bridge.server().pairing().text);
    if (!link) {
        throw std::runtime_error("no pairing link");
    }
    PairedPhone paired;
    paired.port = link->port;
    paired.options.fingerprint = link->fingerprint;
    paired.phone = co_await testing::PhoneClient::connect(link->port, paired.options);
    std::string pair = nlohmann::json{
        {"type", "pair"},
        {"code", link->code},
        {"name", name},
        {"protocol", 1}}.dump();
    co_await paired.phone->send(std::move(pair));
    auto reply = co_await paired.phone->receive();
    auto message = reply ? nlohmann::json::parse(*reply, nullptr, false) : nlohmann::json();
    if (!message.is_object() || message.value("type", "") != "paired") {
        throw std::runtime_error("a phone did not pair");
    }
    paired.token = message.value("token", "");
    co_return paired;
}

// Runs `body` on `io` to its end, then ends `bridge` and what it left on the loop. The text of
// the failure that ended the body, or the empty text.
inline std::string runToEnd(asio::io_context& io, Awaitable<void> body,
                            std::unique_ptr<Bridge>& bridge) {
    std::exception_ptr error;
    bool finished = false;
    asio::co_spawn(io, std::move(body), [&](std::exception_ptr e) {
        error = e;
        finished = true;
    });
    while (!finished) {
        io.run_one();
    }
    bridge.reset();
    for (int i = 0; i < 100 && io.poll() > 0; ++i) {
    }
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return e.what();
        }
    }
    return {};
}

} // namespace quorvane::bench
