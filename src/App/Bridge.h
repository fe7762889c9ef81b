#pragma once

#include "App/Agents.h"
#include "App/BridgeState.h"
#include "App/TerminalJoin.h"
#include "App/Version.h"
#include "Async/Lifetime.h"
#include "Async/Task.h"
#include "DeckEngine/Controller/DeckController.h"
#include "DeckEngine/Folder/ConfigFolder.h"
#include "DeckEngine/Folder/PluginHost.h"
#include "DeckEngine/Folder/StatusFile.h"
#include "DeckEngine/Language/VariablesFile.h"
#include "DeckServer/DeckServer.h"
#include "Platform/Log.h"
#include "Platform/UserDefaults.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

class CmuxAdapter;
class TerminalSource;

// The coordinator: builds every long-lived component, wires their callbacks, runs the main loop
// and the server start, and publishes what the windows show as a BridgeState. Lives on the main
// actor (the executor given); the windows reach it only by posting calls onto that executor.
class Bridge {
public:
    using Tool = BridgeState::Tool;
    using Clock = std::chrono::system_clock;

    static constexpr std::string_view version = projectVersion;
    static constexpr std::string_view build = "1";
    static constexpr std::chrono::milliseconds passPeriod{500};

    // Where the app keeps its files; tests point every path into a temporary home.
    struct Setup {
        std::filesystem::path home;
        std::filesystem::path applicationSupport;
        std::filesystem::path deckFolder;
        std::uint16_t port = DeckServer::defaultPort;
        DeckServer::Options serverOptions{};
        Agents::Setup agents;
        // Opens the settings window when the user default "openSettings" is set.
        std::function<void()> openSettings;

        static Setup standard();
    };

    Bridge(Executor executor, Setup setup);
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Runs after the published state changed, with the new state.
    std::function<void(const BridgeState&)> onState;
    const BridgeState& state() const { return published_; }

    // The windows' operations.
    void choose(std::optional<std::string> tool);
    std::optional<Tool> selectedTool() const;
    std::string diagnosticsText() const;
    bool setDeckLayout(const DeckLayout& layout);
    bool setDeckHaptics(DeckHaptics haptics);
    bool setShowsElsewhere(bool shows);
    void previewLayout(std::optional<DeckLayout> layout);

    // The main loop's steps.
    void pass();
    void reloadDeck();
    void refreshTools();
    std::vector<std::string> makePluginLines() const;

    Agents& agents() { return *agents_; }
    DeckServer& server() { return *server_; }
    DeckController& deck() { return *deck_; }
    PluginHost& host() { return *host_; }
    TerminalJoin& terminalJoin() { return *terminalJoin_; }
    const std::optional<ConfigFolder::Outcome>& outcome() const { return outcome_; }
    const std::vector<PluginHost::BuiltIn>& builtIns() const { return builtIns_; }

    // The persistent identifier in "macID", made once.
    static std::string persistentMacID(UserDefaults& defaults);
    // The plugin value of a cmux reading, given the workspaces of the last online reading.
    static Value cmuxValue(const Reading<Workspace>& reading, const std::vector<Workspace>& last);

private:
    using Edit = std::function<std::string(std::string_view text)>;

    // A cmux app's built-in plugin, made here rather than by the terminal join: cmux is a
    // WorkspaceSource, whose readings are the deck's workspaces with the agent states that cmux
    // reports itself, so its agents are its own and are never joined with hook sessions by
    // terminal; and its value differs from a joined tool's (every reading is kept until read,
    // and a failure before any online reading still reads as running).
    PluginHost::BuiltIn cmuxBuiltIn(std::shared_ptr<CmuxAdapter> adapter);
    std::optional<PluginHost::BuiltIn> scriptToolBuiltIn(const PluginManifest& manifest);
    bool editDeckFile(const Edit& edit);
    void updateHomeKeyCount();
    void publish();
    static Awaitable<void> mainLoop(Lifetime<Bridge>::Weak weak);
    static Awaitable<void> startServer(Lifetime<Bridge>::Weak weak);

    Executor executor_;
    Setup setup_;
    Log log_{"app"};
    UserDefaults defaults_;

    std::vector<Tool> tools_;
    std::vector<std::string> pluginLines_;
    std::optional<std::string> serverProblem_;
    bool deckFileLoaded_ = true;
    std::optional<DeckLayout> deckLayout_;
    DeckHaptics haptics_ = DeckHaptics::medium;
    bool showsElsewhere_ = false;
    std::optional<std::string> settingsProblem_;
    int homeKeyCount_ = 0;
    std::optional<std::string> chosen_;

    std::unique_ptr<Agents> agents_;
    std::unique_ptr<DeckServer> server_;
    std::unique_ptr<DeckController> deck_;
    std::unique_ptr<ConfigFolder> config_;
    std::optional<ConfigFolder::Outcome> outcome_;
    std::unique_ptr<StatusFile> status_;
    std::unique_ptr<VariablesFile> variables_;
    std::vector<std::shared_ptr<TerminalSource>> terminals_;
    std::vector<std::shared_ptr<CmuxAdapter>> cmux_;
    std::vector<std::pair<std::string, std::string>> toolNames_; // display name, plugin id
    std::map<std::string, std::string> cmuxApps_;                // plugin id to bundle id
    std::unique_ptr<TerminalJoin> terminalJoin_;
    std::vector<PluginHost::BuiltIn> builtIns_;
    std::unique_ptr<PluginHost> host_;

    BridgeState published_;
    // The main loop, the server start and the callbacks hold the coordinator weakly.
    Lifetime<Bridge> lifetime_{this};
    Task<void> mainLoop_;
    Task<void> serverStart_;
};

} // namespace quorvane
