// The app: one instance per user, the core on its own loop, ended cleanly by SIGTERM or SIGINT.
#include "App/Bridge.h"
#include "App/InstanceLock.h"
#include "Async/Asio.h"
#include "Platform/Log.h"

#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>

int main() {
    using namespace quorvane;
    std::signal(SIGPIPE, SIG_IGN);
    auto lock = [] {
        try {
            return InstanceLock::take(InstanceLock::standardFile());
        } catch (const std::exception& error) {
            std::cerr << "quorvane: " << error.what() << "\n";
            std::exit(EXIT_FAILURE);
        }
    }();
    if (!lock) {
        // Another copy runs: end at once, without a word.
        return EXIT_SUCCESS;
    }
    asio::io_context io;
    auto bridge = std::make_unique<Bridge>(io.get_executor(), Bridge::Setup::standard());
    asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code&, int) {
        bridge.reset();
        io.stop();
    });
    io.run();
    return EXIT_SUCCESS;
}
