#pragma once

// A coordinator's setup whose every file lies under a temporary home.
#include "App/Bridge.h"
#include "Platform/Paths.h"

#include <chrono>
#include <cstdint>
#include <filesystem>

namespace quorvane::testing {

// The deck folder `home`/.config/quorvane, the application-support folder as the home makes
// it, phones on a free port without advertising, and every agent's process alive.
inline Bridge::Setup bridgeSetupIn(const std::filesystem::path& home) {
    Bridge::Setup setup;
    setup.home = home;
    setup.applicationSupport = paths::applicationSupportPath();
    setup.deckFolder = home / ".config/quorvane";
    setup.port = 0;
    setup.serverOptions.advertise = false;
    setup.agents.home = home;
    setup.agents.socket = setup.applicationSupport / "agents.sock";
    setup.agents.sessionsFile = setup.applicationSupport / "sessions.json";
    setup.agents.clock = [] { return std::chrono::system_clock::now(); };
    setup.agents.isAlive = [](std::int32_t, double) { return true; };
    return setup;
}

} // namespace quorvane::testing
