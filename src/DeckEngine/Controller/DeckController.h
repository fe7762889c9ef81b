#pragma once

#include "Async/Asio.h"
#include "Async/Task.h"
#include "DeckEngine/Controller/KeyBinding.h"
#include "DeckEngine/Controller/Mark.h"
#include "DeckEngine/Controller/PhoneKey.h"
#include "DeckEngine/Folder/RunLog.h"
#include "DeckEngine/Language/DeckFile.h"
#include "DeckEngine/Language/Value.h"
#include "DeckModel/Deck.h"
#include "Desktop/Opener.h"
#include "Platform/Log.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quorvane {

// The deck engine at run time: owns the deck file in force and the plugins' values, builds
// each phone's deck, keeps each phone's page, bindings and held keys, the keys' marks and the
// triggers' states, and runs the actions of key presses and fired triggers. One instance,
// made by the coordinator; every member is used on the main actor (the executor given).
class DeckController {
public:
    using Clock = std::chrono::system_clock;
    // Runs a plugin's action with its argument; fails with a sentence for the user.
    using Perform =
        std::function<Awaitable<void>(std::string plugin, std::string action, Value argument)>;

    // A terminal tool known to the deck: its built-in plugin and display name.
    struct Tool {
        std::string plugin;
        std::string name;
        bool operator==(const Tool&) const = default;
    };

    // A release this long after its down or longer counts as a hold.
    static constexpr std::chrono::milliseconds holdTime{500};
    static constexpr std::chrono::milliseconds markTime{1500};
    static constexpr std::size_t runLogLimit = 100000;
    static inline const std::string startPage = "home";

    DeckController(Executor executor, DeckFile file, std::filesystem::path folder);
    // What `perform` does until the coordinator sets it: fails with "there's no plugin
    // <plugin>".
    static Awaitable<void> defaultPerform(std::string plugin, std::string action, Value argument);
    // Stops the tasks of actions still running.
    ~DeckController();
    DeckController(const DeckController&) = delete;
    DeckController& operator=(const DeckController&) = delete;

    // Set by the coordinator (`perform` to the plugin host's); `onChange` runs whenever the
    // phones' decks may have changed.
    Perform perform;
    std::function<void()> onChange = [] {};
    // Each plugin's action names, sorted; only `variables` reads them.
    std::map<std::string, std::vector<std::string>> actions;
    // What `open` runs.
    Opener opener;

    const DeckFile& file() const { return file_; }
    const std::map<std::string, Value>& values() const { return values_; }
    const std::set<std::string>& stale() const { return stale_; }
    const std::optional<std::string>& workspacesPlugin() const { return workspacesPlugin_; }
    const std::vector<Tool>& tools() const { return tools_; }
    const std::filesystem::path& folder() const { return folder_; }

    // A layout the settings window previews; while set it replaces the file's for every phone.
    const std::optional<DeckLayout>& previewLayout() const { return previewLayout_; }
    void setPreviewLayout(std::optional<DeckLayout> layout);

    // Stores the plugins' values, the stale plugins, the chosen tool and the tools, then
    // rebuilds the decks and fires the triggers that turned true; nothing when all four are
    // unchanged.
    void update(std::map<std::string, Value> values, std::set<std::string> stale,
                std::optional<std::string> workspacesPlugin, std::vector<Tool> tools);

    // Takes a new deck file: a file that differs starts a new generation of key ids. Phones on
    // a page the file lacks go home; triggers are evaluated without firing.
    void load(DeckFile file);

    // The phone's deck, every key id prefixed "<generation>/". A phone seen for the first time
    // starts on "home".
    Deck deck(const std::string& phone, Clock::time_point now);

    // How many keys "home" shows in the fit layout.
    std::size_t homeKeyCount() const;

    // Sends phones home whose page's returnHome has passed and drops expired marks.
    void tick(Clock::time_point now);

    // What variables.json holds: "values" (the scope root), "actions" and "keys".
    Value variables() const;

    // Appends a line to deck.log.
    void log(const std::string& text);

    // The root of every expression scope: the plugins' values, "workspaces" and "elsewhere".
    const Value& root() const;

    // The folder argument of a new action: null for no template or an empty text, else an
    // existing folder's absolute path ("~" expanded); fails with "there's no folder <text> on
    // this computer".
    Value resolveNewFolder(const std::optional<Template>& folder,
                           const Expression::Scope& scope) const;

    // The truth of each trigger's condition now.
    std::vector<bool> evaluateTriggers() const;

    // Key events of a phone's key. Each returns the task that runs the actions, or an empty task
    // when it starts none.
    Task<void> keyDown(const PhoneKey& pressed, Clock::time_point at);
    Task<void> keyUp(const PhoneKey& released, Clock::time_point at);
    Task<void> keyCancel(const PhoneKey& cancelled);

    // Runs `actions` in order for the key (id without the generation) of a phone, or for a
    // trigger (no key, no phone); the first failure ends the run and is thrown.
    Awaitable<void> performActions(std::vector<Action> actions, std::optional<std::string> key,
                                   std::optional<std::string> phone, KeyBinding binding);

    // Marks the key for markTime and rebuilds the decks.
    void mark(const std::string& key, Mark mark);

    // The page of a phone that has state.
    std::optional<std::string> currentPage(const std::string& phone) const;

private:
    struct Held {
        std::string key;
        KeyBinding binding;
        Clock::time_point at;
        Task<void> down;
    };

    struct Phone {
        std::string page = startPage;
        Clock::time_point lastPress;
        std::map<std::string, KeyBinding> bindings;
        std::map<std::string, Held> held;
    };

    struct Marked {
        Mark mark;
        Clock::time_point until;
    };

    void refresh();
    Value buildRoot() const;
    Value elsewhereWorkspaces() const;
    std::string prefix() const;
    // The press of the key on the phone, taken off its held keys; none when the phone or the
    // press is unknown. `at`, when given, becomes the phone's last press.
    std::optional<Held> takeHeld(const PhoneKey& key, std::optional<Clock::time_point> at);
    Task<void> start(std::vector<Action> actions, std::optional<std::string> key,
                     std::optional<std::string> phone, KeyBinding binding, Task<void> wait);
    Awaitable<void> runInTask(std::vector<Action> actions, std::optional<std::string> key,
                              std::optional<std::string> phone, KeyBinding binding,
                              Task<void> wait);
    void actionsFailed(const std::optional<std::string>& key, const std::exception& error);
    Awaitable<void> performAction(const Action& action, const std::optional<std::string>& key,
                                  const std::optional<std::string>& phone,
                                  const KeyBinding& binding);
    void showPage(const std::string& target, const std::optional<std::string>& phone);
    Awaitable<void> open(std::string target);
    Awaitable<void> run(const Action::Run& action, const Expression::Scope& scope,
                        const std::optional<std::string>& key,
                        const std::optional<std::string>& phone, const KeyBinding& binding);
    Value pluginArgument(const Action::Plugin& action, const Expression::Scope& scope) const;

    Executor executor_;
    DeckFile file_;
    std::map<std::string, Value> values_;
    std::set<std::string> stale_;
    std::optional<std::string> workspacesPlugin_;
    std::vector<Tool> tools_;
    std::optional<DeckLayout> previewLayout_;
    std::filesystem::path folder_;
    std::map<std::string, Phone> phones_;
    std::map<std::string, Marked> marks_;
    std::uint64_t loads_ = 0;
    std::vector<bool> triggerStates_;
    Log log_{"deck"};
    RunLog runLog_;
    // The tasks started for actions; the finished ones are dropped as new ones start.
    std::vector<Task<void>> tasks_;
    // The root, built on first use after the values changed.
    mutable std::optional<Value> root_;
};

} // namespace quorvane
