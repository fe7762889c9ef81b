// The test program's entry: the tests; or, given "--bridge-host LINK-FILE", the app's core for
// the crash test to kill (BridgeHost.h); or the pieces that scripts/real-agents runs beside a
// real agent: "--deck-watch LINK-FILE", a paired phone printing its deck (DeckWatch.h), and
// "--connect-hooks AGENT", the hook settings installer for that agent under $HOME.
#include "AgentHooks/HookSettings.h"
#include "Platform/Paths.h"
#include "Programs/BridgeHost.h"
#include "Programs/DeckWatch.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string_view>

namespace {

int connectHooks(std::string_view agent) {
    using quorvane::HookSettings;
    const auto home = quorvane::paths::home();
    for (const HookSettings& entry : HookSettings::all()) {
        if (entry.agent.id == agent) {
            try {
                entry.connect({.home = home, .hook = HookSettings::link(home)});
            } catch (const std::exception& error) {
                std::fprintf(stderr, "can't connect %s: %s\n", entry.file.c_str(), error.what());
                return EXIT_FAILURE;
            }
            std::printf("%s\n", HookSettings::link(home).c_str());
            return EXIT_SUCCESS;
        }
    }
    std::fprintf(stderr, "no hook settings for %s\n", std::string(agent).c_str());
    return EXIT_FAILURE;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--bridge-host") {
        return quorvane::testing::runBridgeHost(argv[2]);
    }
    if (argc == 3 && std::string_view(argv[1]) == "--deck-watch") {
        return quorvane::testing::runDeckWatch(argv[2]);
    }
    if (argc == 3 && std::string_view(argv[1]) == "--connect-hooks") {
        return connectHooks(argv[2]);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
