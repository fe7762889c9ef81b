#pragma once

#include "DeckModel/DeckHaptics.h"
#include "DeckModel/DeckLayout.h"
#include "DeckServer/ListenerState.h"
#include "DeckServer/PairedPhone.h"
#include "DeckServer/PairingState.h"

#include <chrono>
#include <cstdint>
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

    // Why the deck's dock does not fit a grid (DeckFile::layoutProblem), for one grid.
    struct GridProblem {
        std::int64_t columns = 0;
        std::int64_t rows = 0;
        std::string text;
        bool operator==(const GridProblem&) const = default;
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
    // The dock problem of every grid of 1 to DeckLayout::maxSide columns and rows that has one,
    // from the deck file that the deck controller uses (gridProblems in App/GridProblems.h).
    std::vector<GridProblem> gridProblems;
    std::optional<std::string> chosen;
    std::optional<Tool> selectedTool;

    ListenerState listenerState;
    std::vector<PairedPhone> pairedPhones;
    bool needsPairingSave = false;
    PairingState pairing;

    std::vector<Connection> connections;
    std::optional<std::string> agentsProblem;
    bool codexInDaemon = false;

    // The dock problem of a layout (a grid clamped to 1...maxSide per side), none for fit.
    std::optional<std::string> layoutProblem(const DeckLayout& layout) const {
        auto grid = layout.grid();
        if (!grid) {
            return std::nullopt;
        }
        for (const auto& problem : gridProblems) {
            if (problem.columns == grid->columns && problem.rows == grid->rows) {
                return problem.text;
            }
        }
        return std::nullopt;
    }

    bool operator==(const BridgeState&) const = default;
};

} // namespace quorvane
