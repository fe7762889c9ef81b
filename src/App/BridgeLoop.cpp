/*
 * Keeps the running app up to date. Each pass checks the deck folder, joins the agents to
 * terminals, rebuilds the tool list, ticks the deck, and writes the variables, status and
 * sessions. What it learns is kept in the coordinator's fields, from which publish() assembles a
 * state and hands it to the windows only if it differs from the last. refreshTools() also runs
 * between passes, when the plugin host changes or a tool is chosen.
 */
#include "App/Bridge.h"
#include "App/GridProblems.h"
#include "App/ToolStatus.h"
#include "Async/Sleep.h"
#include "DeckServer/ServerIdentity.h"
#include "Platform/AtomicFile.h"

#include <algorithm>

namespace quorvane {

// The pointer is fetched anew each turn and never kept across the sleep, during which the
// coordinator may end. The period is a pause after each pass, so a pass that takes 100 ms makes
// the next one start about 600 ms after it did.
Awaitable<void> Bridge::mainLoop(Lifetime<Bridge>::Weak weak) {
    for (;;) {
        if (Bridge* self = weak.get()) {
            self->pass();
        } else {
            co_return;
        }
        if (!co_await sleepUnlessCancelled(passPeriod)) {
            co_return;
        }
    }
}

// The order carries data forward: the reload sets the catalog that refreshTools() reads, the join
// updates the agents before refreshTools() publishes them, and the deck has its new values before
// it ticks.
void Bridge::pass() {
    reloadDeck();
    terminalJoin_->update();
    refreshTools();
    Clock::time_point now = Clock::now();
    deck_->tick(now);
    // Taken after the tick, so variables that the tick changes are written in the same pass.
    variables_->update(deck_->variables(), now);
    // Until a first check has given an outcome there is no catalog to report on, so no status is
    // written.
    if (outcome_) {
        status_->update(*outcome_, host_->reports(now), agents_->report(terminalJoin_->joined()),
                        deck_->workspacesPlugin(), now);
    }
    agents_->saveSessions();
    publish();
}

// When check() returns nothing, all fields keep their values. Otherwise the whole outcome replaces
// the old one, even if the deck file didn't load.
void Bridge::reloadDeck() {
    std::vector<PluginManifest> manifests;
    for (const auto& builtIn : builtIns_) {
        manifests.push_back(builtIn.manifest);
    }
    auto outcome = config_->check(manifests, Clock::now());
    if (!outcome) {
        return;
    }
    outcome_ = std::move(*outcome);
    // An outcome can be new while its deck is the same, for example when only a plugin changed.
    // The comparison then spares the deck a load and keeps settingsProblem_, which goes only with
    // a different deck.
    if (!(outcome_->deck == deck_->file())) {
        deck_->load(outcome_->deck);
        updateHomeKeyCount();
        settingsProblem_.reset();
    }
    auto running = outcome_->catalog.running();
    std::map<std::string, std::vector<std::string>> actions;
    for (const auto& [name, manifest] : running) {
        std::vector<std::string> names;
        for (const auto& [action, description] : manifest.actions) {
            names.push_back(action);
        }
        // Sorted so that the order doesn't depend on the manifest's container: focus and new come
        // out as "focus", "new" either way.
        std::sort(names.begin(), names.end());
        actions[name] = std::move(names);
    }
    deck_->actions = std::move(actions);
    host_->run(running);
    deckFileLoaded_ = outcome_->loaded;
    deckLayout_ = outcome_->deck.layout;
    haptics_ = outcome_->deck.haptics;
    showsElsewhere_ = outcome_->deck.showsElsewhere();
    if (!outcome_->loaded) {
        std::string errors;
        for (const auto& error : outcome_->errors) {
            // The separator goes before every error but the first, so two errors make two lines
            // with no blank one.
            errors += (errors.empty() ? "" : "\n") + error;
        }
        log_.error("The deck file didn't load: %{public}s", errors);
    }
    publish();
}

// Works from stored values alone, so it can run at any time, also before the first outcome, when
// only the tools made at start-up are candidates.
void Bridge::refreshTools() {
    const std::set<std::string> off = outcome_ ? outcome_->catalog.off : std::set<std::string>{};
    std::vector<std::pair<std::string, std::string>> candidates = toolNames_;
    std::map<std::string, PluginManifest> running;
    if (outcome_) {
        running = outcome_->catalog.running();
        std::vector<std::string> scripts;
        for (const auto& [name, manifest] : running) {
            // A script that replaces a built-in tool has that tool's plugin id and is already a
            // candidate; adding it again would list it twice. The agents plugin is left out
            // because it isn't a tool to choose.
            bool builtInTool =
                std::any_of(toolNames_.begin(), toolNames_.end(),
                            [&plugin = name](const auto& tool) { return tool.second == plugin; });
            if (manifest.isTool && name != "agents" && !builtInTool) {
                scripts.push_back(name);
            }
        }
        std::sort(scripts.begin(), scripts.end());
        for (const auto& name : scripts) {
            candidates.emplace_back(name, name);
        }
    }
    std::vector<Tool> tools;
    for (const auto& [name, plugin] : candidates) {
        // Plugins that are off vanish from the list, so they can't be selected, even by name.
        if (off.count(plugin) != 0) {
            continue;
        }
        // A plugin that hasn't sent a value yet is still listed, with a null value for
        // toolStatus() to judge.
        auto value = host_->values().find(plugin);
        tools.push_back(
            toolStatus(name, plugin, value == host_->values().end() ? nullptr : &value->second));
    }
    tools_ = std::move(tools);

    std::set<std::string> apps;
    for (const Tool& tool : tools_) {
        if (!tool.workspaces) {
            continue;
        }
        // When a running plugin from the folder has taken over a cmux tool's id, the value seen
        // here is that plugin's and not the adapter's, so the app isn't claimed on its account.
        if (outcome_) {
            auto replacement = running.find(tool.plugin);
            if (replacement != running.end() && replacement->second.isTool &&
                replacement->second.source.kind != PluginManifest::Source::Kind::builtIn) {
                continue;
            }
        }
        if (auto app = cmuxApps_.find(tool.plugin); app != cmuxApps_.end()) {
            apps.insert(app->second);
        }
    }
    // The claims must be set before publish(), which applies them; a claim set afterwards would
    // show one round late.
    agents_->setClaimedApps(std::move(apps));
    agents_->publish();
    pluginLines_ = makePluginLines();

    // Reads tools_, so it has to come after the new list is in place.
    auto selected = selectedTool();
    std::vector<DeckController::Tool> deckTools;
    for (const Tool& tool : tools_) {
        deckTools.push_back({tool.plugin, tool.name});
    }
    Clock::time_point now = Clock::now();
    deck_->update(host_->values(), host_->stale(now),
                  selected ? std::optional<std::string>(selected->plugin) : std::nullopt,
                  std::move(deckTools));
    updateHomeKeyCount();
    publish();
}

// The chosen name wins even if that tool has no workspaces. If it isn't in the list, say because
// its plugin is off, the first tool with workspaces stands in, while chosen_ stays and takes
// effect again when the tool returns.
std::optional<Bridge::Tool> Bridge::selectedTool() const {
    if (chosen_) {
        for (const Tool& tool : tools_) {
            if (tool.name == *chosen_) {
                return tool;
            }
        }
    }
    for (const Tool& tool : tools_) {
        if (tool.workspaces) {
            return tool;
        }
    }
    return std::nullopt;
}

// Nothing chosen means automatic choice, and removes the stored name. The field is set before the
// write, so a failed write is logged but the choice still holds for this run.
void Bridge::choose(std::optional<std::string> tool) {
    chosen_ = std::move(tool);
    try {
        if (chosen_) {
            defaults_.set("deckSource", *chosen_);
        } else {
            defaults_.remove("deckSource");
        }
    } catch (const std::exception& error) {
        log_.error("Can't write %{public}s: %{public}s", defaults_.file().string(),
                   writeFailure(error));
    }
    refreshTools();
}

namespace {

// Gives no line for a built-in that is neither broken nor off. For the state, broken beats off,
// and off beats the host's report.
std::optional<std::string> pluginLine(const std::string& name, const PluginCatalog& catalog,
                                      const std::map<std::string, PluginHost::Report>& reports) {
    const bool broken = catalog.broken.count(name) != 0;
    std::optional<std::string> state;
    if (broken) {
        state = "failed";
    } else if (catalog.off.count(name) != 0) {
        state = "off";
    } else if (auto report = reports.find(name); report != reports.end()) {
        state = std::string(PluginHost::stateText(report->second.state));
    }
    auto manifest = catalog.manifests.find(name);
    // state may still be empty here, and an empty optional differs from "off", so a built-in
    // without a report is left out. The fallback to "off" below applies only to plugins that get a
    // line.
    if (manifest != catalog.manifests.end() &&
        manifest->second.source.kind == PluginManifest::Source::Kind::builtIn && !broken &&
        state != "off") {
        return std::nullopt;
    }
    std::string line = name + " · " + state.value_or("off");
    if (catalog.replaced.count(name) != 0) {
        line += " · replaces the built-in";
    }
    // A broken plugin can share its name with a built-in that keeps running. For a broken tmux
    // plugin not listed in replaced, the line reads "tmux · failed · the built-in runs until it
    // loads".
    if (broken) {
        auto running = catalog.running();
        auto builtIn = running.find(name);
        if (builtIn != running.end() &&
            builtIn->second.source.kind == PluginManifest::Source::Kind::builtIn) {
            line += " · the built-in runs until it loads";
        }
    }
    return line;
}

} // namespace

std::vector<std::string> Bridge::makePluginLines() const {
    if (!outcome_) {
        return {};
    }
    auto reports = host_->reports(Clock::now());
    const PluginCatalog& catalog = outcome_->catalog;
    // A broken plugin may have no manifest, so names come from both maps; the set keeps a name
    // found in both to one line and sorts the lines by name.
    std::set<std::string> names;
    for (const auto& [name, manifest] : catalog.manifests) {
        names.insert(name);
    }
    for (const auto& [name, problems] : catalog.broken) {
        names.insert(name);
    }
    std::vector<std::string> lines;
    for (const auto& name : names) {
        if (auto line = pluginLine(name, catalog, reports)) {
            lines.push_back(std::move(*line));
        }
    }
    return lines;
}

void Bridge::updateHomeKeyCount() {
    homeKeyCount_ = static_cast<int>(deck_->homeKeyCount());
}

// The body never suspends after the check, so the reference stays good to the end. Adding a
// co_await would mean fetching the weak pointer again after it.
Awaitable<void> Bridge::startServer(Lifetime<Bridge>::Weak weak) {
    Bridge* alive = weak.get();
    if (!alive) {
        co_return;
    }
    Bridge& self = *alive;
    try {
        TlsIdentity identity = ServerIdentity::loadOrCreate(ServerIdentity::commonName,
                                                            self.setup_.applicationSupport);
        self.server_->start(identity);
    } catch (const std::exception& error) {
        // The failure is kept for the windows to show, and the main loop carries on without the
        // server.
        self.serverProblem_ = error.what();
        self.log_.error("Server didn't start: %{public}s", std::string(error.what()));
        self.publish();
        co_return;
    }
    // Reached only when the server has started; both the user default and a callback are needed.
    if (self.defaults_.flag("openSettings") && self.setup_.openSettings) {
        self.setup_.openSettings();
    }
}

// Several steps of one pass call this, so the comparison is what keeps onState from running for
// each call. A new field shown by the windows must be copied here and count in BridgeState's
// equality, or its changes go unnoticed.
void Bridge::publish() {
    BridgeState state;
    state.tools = tools_;
    state.pluginLines = pluginLines_;
    state.serverProblem = serverProblem_;
    state.deckFileLoaded = deckFileLoaded_;
    state.deckLayout = deckLayout_;
    state.haptics = haptics_;
    state.showsElsewhere = showsElsewhere_;
    state.settingsProblem = settingsProblem_;
    state.homeKeyCount = homeKeyCount_;
    state.gridProblems = gridProblems(deck_->file());
    state.chosen = chosen_;
    state.selectedTool = selectedTool();
    state.listenerState = server_->listenerState();
    state.pairedPhones = server_->pairedPhones();
    state.needsPairingSave = server_->needsPairingSave();
    state.pairing = server_->pairing();
    state.connections = agents_->connections();
    state.agentsProblem = agents_->problem();
    state.codexInDaemon = agents_->codexInDaemon();
    if (state == published_) {
        return;
    }
    // Stored before the callback, so a listener that calls state() sees the new one, and a nested
    // publish() with nothing changed returns at once.
    published_ = std::move(state);
    if (onState) {
        onState(published_);
    }
}

} // namespace quorvane
