#pragma once

#include "DeckModel/DeckHaptics.h"
#include "DeckModel/DeckLayout.h"
#include "DeckServer/ListenerState.h"
#include "DeckServer/PairedPhone.h"
#include "DeckServer/PairingState.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// What the windows and the menu show of the coordinator, the phone server and the hook intake:
// a value snapshot that the core publishes whenever a field changed.
struct BridgeState {
    // One terminal tool row of the menu and the settings window.
    struct Tool {
        std::string name;              // display name
        std::string plugin;            // plugin id whose value describes the tool
        std::optional<int> workspaces; // while the tool runs
        std::optional<std::string> error;
        bool operator==(const Tool&) const = default;
    };

    // One agent row of the settings window.
    struct Connection {
        std::string id;
        std::string name;
        bool connected = false;
        std::optional<std::chrono::system_clock::time_point> lastReport;
        bool operator==(const Connection&) const = default;
    };

    std::vector<Tool> tools;
    std::vector<std::string> pluginLines;
    std::optional<std::string> serverProblem;
    bool deckFileLoaded = true;
    std::optional<DeckLayout> deckLayout;
    DeckHaptics haptics = DeckHaptics::medium;
    bool showsElsewhere = false;
    std::optional<std::string> settingsProblem;
    int homeKeyCount = 0;
    std::optional<std::string> chosen;
    std::optional<Tool> selectedTool;

    ListenerState listenerState;
    std::vector<PairedPhone> pairedPhones;
    bool needsPairingSave = false;
    PairingState pairing;

    std::vector<Connection> connections;
    std::optional<std::string> agentsProblem;
    bool codexInDaemon = false;

    bool operator==(const BridgeState&) const = default;
};

} // namespace quorvane
