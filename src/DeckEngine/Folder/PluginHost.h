#pragma once

#include "Async/Lifetime.h"
#include "Async/Stream.h"
#include "Async/Task.h"
#include "DeckEngine/Folder/PluginManifest.h"
#include "DeckEngine/Folder/PluginProgram.h"
#include "DeckEngine/Language/Value.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// Runs the plugins that the deck reads: one instance for every enabled plugin, whose newest
// published value it keeps by name; carries out plugin actions; reports each plugin's health.
// Built-in and tool plugins publish through a stream of values; program plugins are run on
// their schedule (and by their "refresh" action), one run at a time. Lives on the loop of its
// executor; nothing it runs throws past it.
class PluginHost {
public:
    using Clock = std::chrono::system_clock;

    // A plugin that the app implements itself.
    struct BuiltIn {
        PluginManifest manifest;
        // A new stream of the plugin's whole published values.
        std::function<Stream<Value>()> values;
        // Carries out an action with its argument; throws an error of one sentence.
        std::function<Awaitable<void>(std::string action, Value argument)> perform;
    };

    // The implementation of a tool plugin, or none when its manifest cannot run as a tool.
    using ToolMaker = std::function<std::optional<BuiltIn>(const PluginManifest&)>;

    enum class State { starting, running, stale, failed };
    static std::string_view stateText(State state);
    static std::optional<State> stateNamed(std::string_view text);

    // One plugin's health, for the status file.
    struct Report {
        State state = State::starting;
        std::optional<Clock::time_point> lastRun;
        std::optional<std::string> error;
        std::vector<std::string> stderr;
        std::vector<std::string> problems;
        bool operator==(const Report&) const = default;
    };

    struct Setup {
        // Keyed by their manifests' names, which are unique.
        std::vector<BuiltIn> builtIns{};
        // The deck folder: where plugins defined in deck.json run.
        std::filesystem::path folder{};
        ToolMaker tool{};
        // The time of runs and values; none is the system clock.
        std::function<Clock::time_point()> clock{};
        // The time limit of a program run or action.
        std::chrono::duration<double> timeout = PluginProgram::timeLimit;
    };

    PluginHost(Executor executor, Setup setup);
    // Stops every instance.
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // Called whenever values or plugin states may have changed.
    std::function<void()> onChange = [] {};
    // Takes one entry for the run log (it may span several lines).
    std::function<void(const std::string&)> log = [](const std::string&) {};

    // The newest value that each running plugin published, by name.
    const std::map<std::string, Value>& values() const { return values_; }

    // Brings the running instances in line with the plugins to run: an instance whose manifest
    // is gone or changed is stopped (a changed plugin keeps its value until its new instance
    // publishes), new ones start in name order, and a new instance's first run waits for the
    // old instance's last. Calls onChange.
    void run(const std::map<std::string, PluginManifest>& plugins);

    // Carries out a plugin's action. Throws Command::Failure ("there's no plugin <plugin>
    // running", "<plugin> has no action <action>", "plugin <plugin> isn't available", a
    // refresh's run error) or what the built-in or the action's program throws.
    Awaitable<void> perform(std::string plugin, std::string action, Value argument);

    // The running plugins that have a value but whose state is not running.
    std::set<std::string> stale(Clock::time_point now) const;
    // The report of every running plugin.
    std::map<std::string, Report> reports(Clock::time_point now) const;
    // The state of a running plugin, or none when it does not run.
    std::optional<State> pluginState(const std::string& name, Clock::time_point now) const;

private:
    struct Running;
    using Weak = Lifetime<PluginHost>::Weak;

    void start(const std::string& name, const PluginManifest& manifest, Task<void> predecessor);
    static void stop(Running& running);
    static State pluginState(const Running& running, Clock::time_point now);
    Clock::time_point now() const;
    // Whether `running` still holds this very instance.
    bool holds(const Running& instance) const;
    std::filesystem::path folderOf(const PluginManifest& manifest) const;

    static Awaitable<void> valueLoop(Weak weak, std::shared_ptr<Running> running);
    static Awaitable<void> scheduleLoop(Weak weak, std::shared_ptr<Running> running);
    static Awaitable<std::optional<std::string>> runInTurn(Weak weak,
                                                           std::shared_ptr<Running> running);
    static Awaitable<std::optional<std::string>> runOnce(Weak weak,
                                                         std::shared_ptr<Running> running);
    static Awaitable<void> actionCommand(PluginProgram::Run run);
    static Awaitable<void> performIn(std::shared_ptr<Running> running, std::string action,
                                     Value argument);

    Executor executor_;
    std::map<std::string, BuiltIn> builtIns_;
    ToolMaker tool_;
    std::filesystem::path folder_;
    std::function<Clock::time_point()> clock_;
    std::chrono::duration<double> timeout_;
    std::map<std::string, Value> values_;
    std::map<std::string, std::shared_ptr<Running>> running_;
    std::uint64_t nextAction_ = 0;
    // Tasks hold the host weakly through this.
    Lifetime<PluginHost> lifetime_{this};
};

} // namespace quorvane
