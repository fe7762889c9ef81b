/*
 * Keeps the deck's run-time state and turns it into the deck a phone shows. New plugin values
 * enter through update(), which drops the cached expression root, reports the change through
 * onChange and starts the actions of triggers that have just turned true; load() swaps the deck
 * file instead and only records the trigger states. deck() renders a phone's page from the file,
 * that root and the unexpired marks, and stores the key bindings belonging to it. Timed changes
 * are reported when tick() is called, so it has to be called regularly.
 */
#include "DeckEngine/Controller/DeckController.h"

#include "DeckEngine/Controller/PageRenderer.h"
#include "Process/Command.h"
#include "Process/ExecutableLookup.h"
#include "Workspaces/LocalFolder.h"

namespace quorvane {

namespace {

// Prefixes the id of every key of a list.
void prefixIds(std::vector<std::optional<Key>>& keys, const std::string& prefix) {
    for (auto& key : keys) {
        if (key) {
            key->id.insert(0, prefix);
        }
    }
}

} // namespace

Awaitable<void> DeckController::defaultPerform(std::string plugin, std::string, Value) {
    throw Command::Failure("there's no plugin " + plugin);
    // Unreachable, but it makes the function a coroutine, so the failure comes out when the result
    // is awaited and not at the call.
    co_return;
}

// The log path is built from folder_, not from the moved-from parameter; this relies on folder_
// being declared before runLog_. The trigger states are taken last, so a condition that is already
// true at startup doesn't fire.
DeckController::DeckController(Executor executor, DeckFile file, std::filesystem::path folder)
    : perform(defaultPerform), executor_(std::move(executor)), file_(std::move(file)),
      folder_(std::move(folder)), runLog_{folder_ / "deck.log", runLogLimit} {
    triggerStates_ = evaluateTriggers();
}

DeckController::~DeckController() {
    // Dropping a Task doesn't stop its coroutine, so each one is cancelled explicitly.
    for (auto& task : tasks_) {
        task.cancel();
    }
}

void DeckController::setPreviewLayout(std::optional<DeckLayout> layout) {
    if (layout == previewLayout_) {
        return;
    }
    previewLayout_ = std::move(layout);
    onChange();
}

void DeckController::update(std::map<std::string, Value> values, std::set<std::string> stale,
                            std::optional<std::string> workspacesPlugin, std::vector<Tool> tools) {
    if (values == values_ && stale == stale_ && workspacesPlugin == workspacesPlugin_ &&
        tools == tools_) {
        return;
    }
    values_ = std::move(values);
    stale_ = std::move(stale);
    workspacesPlugin_ = std::move(workspacesPlugin);
    tools_ = std::move(tools);
    // Must come after the new values are stored and before refresh(), whose trigger conditions
    // read the root and would otherwise see the old values.
    root_.reset();
    refresh();
}

void DeckController::refresh() {
    onChange();
    std::vector<bool> states = evaluateTriggers();
    for (std::size_t i = 0; i < states.size(); ++i) {
        // A trigger fires only on the change from false to true: states going from {true, false}
        // to {true, true} start the second trigger alone. A trigger without an earlier state
        // counts as false before.
        bool was = i < triggerStates_.size() && triggerStates_[i];
        const auto& actions = file_.triggers[i].actions;
        if (states[i] && !was && !actions.empty()) {
            start(actions, std::nullopt, std::nullopt, KeyBinding{}, Task<void>{});
        }
    }
    triggerStates_ = std::move(states);
}

void DeckController::load(DeckFile file) {
    // Reloading an equal file keeps the generation, so key ids already sent to phones stay
    // current. A differing file turns "0/" into "1/".
    if (!(file == file_)) {
        ++loads_;
    }
    file_ = std::move(file);
    for (auto& [id, phone] : phones_) {
        if (!file_.pages.contains(phone.page)) {
            phone.page = startPage;
        }
    }
    // These states become the baseline for the next refresh(). The cached root stays, because it
    // depends on the values and tools and not on the file.
    triggerStates_ = evaluateTriggers();
    onChange();
}

std::string DeckController::prefix() const {
    return std::to_string(loads_) + "/";
}

Deck DeckController::deck(const std::string& phone, Clock::time_point now) {
    auto found = phones_.find(phone);
    std::map<std::string, Mark> live;
    for (const auto& [key, marked] : marks_) {
        // The same limit as in tick(): a mark whose time is exactly now is already over, even if
        // no tick has removed it yet.
        if (marked.until > now) {
            live.emplace(key, marked.mark);
        }
    }
    PageRenderer::Request request{
        .page = found != phones_.end() ? found->second.page : startPage,
        .root = root(),
        .workspacesPlugin = workspacesPlugin_,
        .stale = stale_,
        .marks = std::move(live),
        .layout = previewLayout_,
    };
    PageRenderer::Result result = PageRenderer::render(file_, request);
    if (found == phones_.end()) {
        Phone added;
        // Starts the returnHome countdown at the first sight of the phone; a default time point
        // would look like a press long ago.
        added.lastPress = now;
        found = phones_.emplace(phone, std::move(added)).first;
    }
    // The bindings keep the names the renderer gave them; the generation prefix goes only on the
    // keys of the deck sent out.
    found->second.bindings = std::move(result.bindings);

    Deck& deck = result.deck;
    std::string generation = prefix();
    prefixIds(deck.keys, generation);
    if (deck.turnedKeys) {
        prefixIds(*deck.turnedKeys, generation);
    }
    if (deck.expandedKeys) {
        prefixIds(*deck.expandedKeys, generation);
    }
    // `deck` is a reference into `result`, so without the move the return would copy it.
    return std::move(deck);
}

std::size_t DeckController::homeKeyCount() const {
    // Leaves out the preview layout, marks and stale plugins, and records no phone, so asking for
    // the count changes no state.
    PageRenderer::Request request{
        .page = startPage,
        .root = root(),
        .workspacesPlugin = workspacesPlugin_,
        .stale = {},
        .marks = {},
        .layout = DeckLayout::fit(),
    };
    return PageRenderer::render(file_, request).deck.keys.size();
}

void DeckController::tick(Clock::time_point now) {
    bool changed = false;
    for (auto& [id, phone] : phones_) {
        if (phone.page == startPage) {
            continue;
        }
        auto page = file_.pages.find(phone.page);
        // returnHome is in seconds: with 30, a phone last pressed at 12:00:00 goes home at the
        // first tick from 12:00:30 on.
        if (page != file_.pages.end() && page->second.returnHome &&
            now - phone.lastPress >= std::chrono::duration<double>(*page->second.returnHome)) {
            phone.page = startPage;
            changed = true;
        }
    }
    // `|=` runs the erase even when a page has already changed, and a tick calls onChange at most
    // once.
    changed |=
        std::erase_if(marks_, [&](const auto& entry) { return entry.second.until <= now; }) > 0;
    if (changed) {
        onChange();
    }
}

Value DeckController::variables() const {
    Value::Object pluginActions;
    for (const auto& [plugin, names] : actions) {
        Value::Array list(names.begin(), names.end());
        pluginActions.emplace(plugin, std::move(list));
    }
    Value::Object keys;
    for (const auto& [name, key] : file_.readyMade) {
        keys.emplace(name, key.file);
    }
    return Value::Object{
        {"values", root()}, {"actions", std::move(pluginActions)}, {"keys", std::move(keys)}};
}

void DeckController::log(const std::string& text) {
    runLog_.append(text, Clock::now());
}

const Value& DeckController::root() const {
    // The returned reference points into the cache and ends with the next update() that changes
    // something.
    if (!root_) {
        root_ = buildRoot();
    }
    return *root_;
}

Value DeckController::buildRoot() const {
    Value::Object members(values_.begin(), values_.end());
    Value workspaces = Value::Array{};
    if (workspacesPlugin_) {
        if (auto value = values_.find(*workspacesPlugin_); value != values_.end()) {
            workspaces = value->second.member("workspaces");
        }
    }
    // Assigned after the plugins' values, so these two names replace the value of a plugin that
    // has the same name.
    members.insert_or_assign("workspaces", std::move(workspaces));
    members.insert_or_assign("elsewhere", elsewhereWorkspaces());
    return Value(std::move(members));
}

Value DeckController::elsewhereWorkspaces() const {
    Value::Array list;
    for (const auto& tool : tools_) {
        // With no tool chosen this matches none, and every running tool is listed.
        if (tool.plugin == workspacesPlugin_) {
            continue;
        }
        auto value = values_.find(tool.plugin);
        if (value == values_.end() || value->second.member("running").boolean() != true) {
            continue;
        }
        Value workspaces = value->second.member("workspaces");
        const auto* elements = workspaces.elements();
        if (!elements) {
            continue;
        }
        // Works on a copy, so the members added below don't reach the plugin's stored value. An
        // element without a status is kept; only the text "none" drops it.
        for (Value element : *elements) {
            const Value* status = element.find("status");
            if (status && status->string() && *status->string() == "none") {
                continue;
            }
            if (element.object()) {
                element.setMember("tool", tool.plugin);
                element.setMember("app", tool.name);
                element.setMember("selected", false);
            }
            list.push_back(std::move(element));
        }
    }
    // Agents follow the tools' workspaces, with no check of "running" or the status, and keep
    // their own "app" and "selected".
    if (auto agents = values_.find("agents"); agents != values_.end()) {
        Value workspaces = agents->second.member("workspaces");
        if (const auto* elements = workspaces.elements()) {
            for (Value element : *elements) {
                if (element.object()) {
                    element.setMember("tool", "agents");
                }
                list.push_back(std::move(element));
            }
        }
    }
    return Value(std::move(list));
}

Value DeckController::resolveNewFolder(const std::optional<Template>& folder,
                                       const Expression::Scope& scope) const {
    if (!folder) {
        return nullptr;
    }
    std::string text = folder->text(scope);
    if (text.empty()) {
        return nullptr;
    }
    std::optional<std::string> path = localFolder(expandTilde(text));
    if (!path) {
        throw Command::Failure("there's no folder " + text + " on this computer");
    }
    return *path;
}

std::vector<bool> DeckController::evaluateTriggers() const {
    std::vector<bool> states;
    states.reserve(file_.triggers.size());
    // Triggers belong to no key, so their conditions see the root but no item. The result has one
    // entry per trigger in file order, which refresh() relies on.
    Expression::Scope scope{root(), std::nullopt};
    for (const auto& trigger : file_.triggers) {
        states.push_back(trigger.when.evaluate(scope).isTruthy());
    }
    return states;
}

std::optional<std::string> DeckController::currentPage(const std::string& phone) const {
    auto found = phones_.find(phone);
    if (found == phones_.end()) {
        return std::nullopt;
    }
    return found->second.page;
}

void DeckController::mark(const std::string& key, Mark mark) {
    // Marks are stored by key alone, so they show on every phone with that key. Marking again
    // restarts the time: marks at 0 and 1000 ms end at 2500 ms.
    marks_.insert_or_assign(key, Marked{mark, Clock::now() + markTime});
    onChange();
}

} // namespace quorvane
