/*
 * Builds the app's components and connects them, then starts the main loop and the server task.
 * Workspace values flow from the adapters through their built-in plugins into the plugin host,
 * whose changes lead back to refreshTools(); key events run from the server to the deck, and the
 * deck's actions to the host. Construction order matters, because later parts take pointers to
 * earlier ones and the tasks need all of them. Callbacks that use the coordinator itself go
 * through lifetime_, which the destructor ends first.
 */
#include "App/Bridge.h"

#include "Adapters/Cmux/CmuxAdapter.h"
#include "Adapters/Herdr/HerdrAdapter.h"
#include "Adapters/Rex/RexAdapter.h"
#include "Adapters/Tmux/TmuxAdapter.h"
#include "App/NewFolder.h"
#include "App/PluginNames.h"
#include "DeckEngine/Folder/BundledKeys.h"
#include "DeckEngine/Folder/ToolScript.h"
#include "DeckEngine/Language/DefaultDeck.h"
#include "DeckEngine/Language/WorkspaceValue.h"
#include "Platform/AtomicFile.h"
#include "Platform/Paths.h"
#include "Platform/Uuid.h"
#include "Process/Command.h"

namespace quorvane {

// The port and server options keep their defaults, and openSettings stays empty, which
// startServer() checks before calling it.
Bridge::Setup Bridge::Setup::standard() {
    Setup setup;
    setup.home = paths::home();
    setup.applicationSupport = paths::applicationSupport();
    setup.deckFolder = paths::deckFolder();
    setup.agents = Agents::Setup::standard();
    return setup;
}

// A failed write is logged and the new id is still returned, so the server can run; unless the id
// was stored, a later start makes a different one.
std::string Bridge::persistentMacID(UserDefaults& defaults) {
    if (auto id = defaults.string("macID")) {
        return *id;
    }
    std::string id = makeUuid();
    try {
        defaults.set("macID", id);
    } catch (const std::exception& error) {
        Log("app").error("Can't write %{public}s: %{public}s", defaults.file().string(),
                         writeFailure(error));
    }
    return id;
}

// defaults_ is built from setup_ rather than the moved-from parameter, which relies on setup_
// being declared before it.
Bridge::Bridge(Executor executor, Setup setup)
    : executor_(std::move(executor)), setup_(std::move(setup)),
      defaults_(setup_.applicationSupport / "defaults.json") {
    agents_ = std::make_unique<Agents>(executor_, setup_.agents);
    server_ =
        std::make_unique<DeckServer>(executor_, setup_.applicationSupport / "phones.json",
                                     persistentMacID(defaults_), setup_.port, setup_.serverOptions);
    deck_ = std::make_unique<DeckController>(executor_, standardDeck(bundledReadyMadeKeys()),
                                             setup_.deckFolder);
    config_ = std::make_unique<ConfigFolder>(setup_.deckFolder,
                                             setup_.applicationSupport / "last-loaded-deck.json");
    status_ = std::make_unique<StatusFile>(setup_.deckFolder / "deck.status.json");
    variables_ = std::make_unique<VariablesFile>(setup_.deckFolder / "variables.json");
    // Holds a tool's display name, which is what selectedTool() compares, not its plugin id.
    chosen_ = defaults_.string("deckSource");
    const std::optional<std::string> shortVersion = std::string(version);

    auto rex = std::make_shared<RexAdapter>(executor_);
    auto tmux = std::make_shared<TmuxAdapter>(executor_);
    auto herdr = std::make_shared<HerdrAdapter>(
        executor_, (setup_.home / ".config/herdr/herdr.sock").string());
    for (auto& app : CmuxAdapter::releasedBuilds(setup_.home)) {
        cmux_.push_back(std::make_shared<CmuxAdapter>(executor_, std::move(app)));
    }
    for (const auto& adapter : cmux_) {
        // refreshTools() uses this to turn a cmux plugin that has workspaces into the bundle id
        // whose sessions are claimed.
        cmuxApps_[pluginIDFromName(adapter->name())] = adapter->bundleID();
    }
    // The order here is the order of the tools everywhere, and decides the automatic choice: with
    // nothing chosen and both tmux and herdr having workspaces, selectedTool() takes tmux, as it
    // comes first.
    toolNames_.emplace_back(rex->name(), pluginIDFromName(rex->name()));
    toolNames_.emplace_back(tmux->name(), pluginIDFromName(tmux->name()));
    for (const auto& adapter : cmux_) {
        toolNames_.emplace_back(adapter->name(), pluginIDFromName(adapter->name()));
    }
    toolNames_.emplace_back(herdr->name(), pluginIDFromName(herdr->name()));

    terminalJoin_ = std::make_unique<TerminalJoin>(executor_, *agents_);
    terminals_ = {rex, tmux, herdr};
    for (const auto& source : terminals_) {
        // opens is set for tools whose workspaces can be opened with "new"; the agents plugin
        // below leaves it off, since it can only focus.
        PluginManifest manifest = PluginManifest::tool(
            {.name = pluginIDFromName(source->name()), .version = shortVersion, .opens = true});
        builtIns_.push_back(terminalJoin_->builtIn(std::move(manifest), source));
    }
    for (const auto& adapter : cmux_) {
        builtIns_.push_back(cmuxBuiltIn(adapter));
    }
    {
        PluginHost::BuiltIn agentsPlugin;
        agentsPlugin.manifest = PluginManifest::tool(
            {.name = "agents",
             .version = shortVersion,
             .about = "coding agents in other apps, as their hooks report them",
             .opens = false});
        // A plain pointer is enough for these callbacks: agents_ is declared before builtIns_ and
        // host_, so it is destroyed after them.
        Agents* agents = agents_.get();
        agentsPlugin.values = [agents]() -> Stream<Value> { return agents->values(); };
        // The action's name is ignored, so whatever is performed on this plugin is a focus.
        agentsPlugin.perform = [agents](std::string, Value argument) {
            return agents->focus(std::move(argument));
        };
        builtIns_.push_back(std::move(agentsPlugin));
    }

    PluginHost::Setup hostSetup;
    // Copied, not moved, because reloadDeck() reads the manifests from builtIns_ on each call.
    hostSetup.builtIns = builtIns_;
    hostSetup.folder = setup_.deckFolder;
    // Lets the host ask for a built-in made from a plugin's manifest. It gets nothing when the
    // coordinator has ended or the manifest names no tool script.
    hostSetup.tool = [weak = lifetime_.weak()](
                         const PluginManifest& manifest) -> std::optional<PluginHost::BuiltIn> {
        Bridge* self = weak.get();
        return self ? self->scriptToolBuiltIn(manifest) : std::nullopt;
    };
    host_ = std::make_unique<PluginHost>(executor_, std::move(hostSetup));

    DeckController* deck = deck_.get();
    DeckServer* server = server_.get();
    PluginHost* host = host_.get();
    TerminalJoin* join = terminalJoin_.get();
    server_->deckFor = [deck](const std::string& phone) { return deck->deck(phone, Clock::now()); };
    // Down and up carry the time, which the deck needs to tell how long a key was held; a cancel
    // has no use for it.
    server_->onKey = [deck](const DeckServer::KeyEvent& event) {
        PhoneKey key{.key = event.key, .phone = event.phone};
        switch (event.kind) {
        case DeckServer::KeyEvent::Kind::down:
            deck->keyDown(key, Clock::now());
            break;
        case DeckServer::KeyEvent::Kind::up:
            deck->keyUp(key, Clock::now());
            break;
        case DeckServer::KeyEvent::Kind::cancel:
            deck->keyCancel(key);
            break;
        }
    };
    server_->onChange = lifetime_.whileAlive([](Bridge& self) { self.publish(); });
    deck_->onChange = [server] { server->refresh(); };
    deck_->perform = [host](std::string plugin, std::string action, Value argument) {
        return host->perform(std::move(plugin), std::move(action), std::move(argument));
    };
    host_->onChange = lifetime_.whileAlive([](Bridge& self) { self.refreshTools(); });
    host_->log = [deck](const std::string& text) { deck->log(text); };
    // A change in the agents runs the join first, while a change in their connection or problem
    // state only needs a new publish().
    agents_->onChange = [join] { join->update(); };
    agents_->onStateChange = lifetime_.whileAlive([](Bridge& self) { self.publish(); });

    // A deck file that can't be written is logged and start-up goes on.
    try {
        config_->createIfMissing();
    } catch (const std::exception& error) {
        log_.error("Can't write the default deck file: %{public}s", std::string(error.what()));
    }
    // Fills published_ before anyone can ask for state(). onState is still empty here, so a window
    // must read state() once itself and not wait for a callback.
    publish();
    // Started last, when everything pass() and startServer() touch has been built.
    mainLoop_ = Task<void>::spawn(executor_, mainLoop(lifetime_.weak()));
    serverStart_ = Task<void>::spawn(executor_, startServer(lifetime_.weak()));
}

// Ending the lifetime first makes each weak reference come back null, so nothing that runs during
// the cancels or the members' destruction can re-enter the coordinator.
Bridge::~Bridge() {
    lifetime_.end();
    mainLoop_.cancel();
    serverStart_.cancel();
}

// The callbacks share ownership of the adapter, so it lives as long as a copy of the plugin does.
PluginHost::BuiltIn Bridge::cmuxBuiltIn(std::shared_ptr<CmuxAdapter> adapter) {
    std::string plugin = pluginIDFromName(adapter->name());
    PluginHost::BuiltIn builtIn;
    builtIn.manifest =
        PluginManifest::tool({.name = plugin, .version = std::string(version), .opens = true});
    Executor executor = executor_;
    builtIn.values = [adapter, executor]() {
        return Stream<Value>(executor, [adapter](Stream<Value>::Sink sink) -> Awaitable<void> {
            // Belongs to one stream: a new stream starts with an empty list, and so shows no
            // workspaces if its first reading is a failure.
            std::vector<Workspace> last;
            Stream<Reading<Workspace>> readings = adapter->readings();
            while (auto reading = co_await readings.next()) {
                if (auto* online = std::get_if<Reading<Workspace>::Online>(&reading->value)) {
                    last = online->items;
                }
                sink.push(cmuxValue(*reading, last));
            }
        });
    };
    builtIn.perform = [adapter, plugin](std::string action, Value argument) -> Awaitable<void> {
        // Only "new" is told apart; any other action is taken as a focus and needs a workspace's
        // id, or it fails.
        if (action == "new") {
            std::optional<std::string> folder = newFolderArgument(argument);
            co_await adapter->create(std::move(folder));
            co_return;
        }
        auto target = argument.focusTarget();
        if (!target) {
            throw Command::Failure(plugin + ".focus needs a workspace's id");
        }
        co_await adapter->select(target->id);
    };
    return builtIn;
}

// A failure keeps the keys on the deck: if the last online reading had two workspaces, a failed
// one gives running true, the same two workspaces and the error text. Any other reading gives
// running false and an empty list, whatever last holds.
Value Bridge::cmuxValue(const Reading<Workspace>& reading, const std::vector<Workspace>& last) {
    Value::Object members;
    Value::Array workspaces;
    if (auto* online = std::get_if<Reading<Workspace>::Online>(&reading.value)) {
        members["running"] = Value(true);
        for (const Workspace& workspace : online->items) {
            workspaces.push_back(workspaceValue(workspace));
        }
    } else if (auto* failed = std::get_if<Reading<Workspace>::Failed>(&reading.value)) {
        members["running"] = Value(true);
        for (const Workspace& workspace : last) {
            workspaces.push_back(workspaceValue(workspace));
        }
        members["error"] = Value(failed->message);
    } else {
        members["running"] = Value(false);
    }
    members["workspaces"] = Value(std::move(workspaces));
    return Value(std::move(members));
}

// Script tools go through the same join as the terminals made at start-up, so their workspaces are
// matched with hook sessions too. The manifest is passed on as given, keeping the plugin's own
// name and source.
std::optional<PluginHost::BuiltIn> Bridge::scriptToolBuiltIn(const PluginManifest& manifest) {
    auto script = ToolScript::scriptFor(manifest);
    if (!script) {
        return std::nullopt;
    }
    std::shared_ptr<TerminalSource> source = std::make_shared<ToolScript>(executor_, *script);
    return terminalJoin_->builtIn(manifest, std::move(source));
}

} // namespace quorvane
