#pragma once

// A coordinator's setup whose every file lies under a temporary home.
#include "App/Bridge.h"
#include "Platform/Paths.h"

#include <chrono>
#include <cstdint>
#include <filesystem>

namespace quorvane::testing {

// Puts every file of `setup` under `home`: the deck folder `home`/.config/quorvane, the
// application-support folder as the home makes it, and the agents' socket and sessions file in
// that folder.
inline void placeUnder(Bridge::Setup& setup, const std::filesystem::path& home) {
    setup.home = home;
    setup.applicationSupport = paths::applicationSupportPath();
    setup.deckFolder = home / ".config/quorvane";
    setup.agents.home = home;
    setup.agents.socket = setup.applicationSupport / "agents.sock";
    setup.agents.sessionsFile = setup.applicationSupport / "sessions.json";
}

// Every file under `home`, phones on a free port without advertising, and every agent's
// process alive.
inline Bridge::Setup bridgeSetupIn(const std::filesystem::path& home) {
    Bridge::Setup setup;
    placeUnder(setup, home);
    setup.port = 0;
    setup.serverOptions.advertise = false;
    setup.agents.clock = [] { return std::chrono::system_clock::now(); };
    setup.agents.isAlive = [](std::int32_t, double) { return true; };
    return setup;
}

} // namespace quorvane::testing
