/*
 * Runs the app's Bridge on one io_context in the calling thread and leaves each pairing link in a
 * file for another process. The state callback drives it: a waiting state writes the link, and a
 * ready listener with no pairing under way posts a request for the next code. readLink is the
 * reading end of that file.
 */
#include "Programs/BridgeHost.h"

#include "App/Bridge.h"
#include "App/InstanceLock.h"
#include "Async/Asio.h"
#include "Platform/AtomicFile.h"
#include "Platform/FileBytes.h"

#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <cstdlib>
#include <memory>

namespace quorvane::testing {

std::optional<PairingLink> readLink(const std::filesystem::path& linkFile) {
    auto text = readFileBytes(linkFile);
    return text ? PairingLink::fromUrl(*text) : std::nullopt;
}

int runBridgeHost(const std::filesystem::path& linkFile) {
    std::signal(SIGPIPE, SIG_IGN);
    auto lock = InstanceLock::take(InstanceLock::standardFile());
    if (!lock) {
        // Not getting the lock counts as success, and the program ends before it touches the link
        // file.
        return EXIT_SUCCESS;
    }
    asio::io_context io;
    Bridge::Setup setup = Bridge::Setup::standard();
    setup.port = 0;
    setup.serverOptions.advertise = false;
    setup.serverOptions.interfaces = [] {
        return std::vector<InterfaceAddress>{{"eth0", "127.0.0.1", true}};
    };
    setup.serverOptions.primaryInterfaces = [] { return PrimaryInterfaces{}; };
    setup.serverOptions.localHostName = [] { return std::optional<std::string>("localhost"); };
    auto bridge = std::make_unique<Bridge>(io.get_executor(), std::move(setup));

    // A new code whenever none is open: at the start and after each pairing.
    Bridge* core = bridge.get();
    // True from the request for a code until a state shows it waiting, so that state changes in
    // between don't post a second request.
    bool asked = false;
    bridge->onState = [core, &asked, &io, linkFile](const BridgeState& state) {
        using Pairing = PairingState::Kind;
        if (state.pairing.kind == Pairing::waiting) {
            asked = false;
            writeFileAtomically(linkFile, state.pairing.text, 0600);
        } else if (!asked && state.listenerState.kind == ListenerState::Kind::ready &&
                   state.pairing.kind != Pairing::connecting) {
            asked = true;
            // Posted, so that pairing starts after this callback has returned and not from inside
            // the bridge's own notification.
            asio::post(io, [core] { core->server().startPairing(); });
        }
    };
    // The listener may have become ready before the callback was set, so the current state is
    // handed over once by hand.
    if (core->state().listenerState.kind == ListenerState::Kind::ready) {
        core->onState(core->state());
    }

    asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code&, int) {
        // The bridge is destroyed first, while the io_context it was built on still exists.
        bridge.reset();
        io.stop();
    });
    io.run();
    return EXIT_SUCCESS;
}

} // namespace quorvane::testing
