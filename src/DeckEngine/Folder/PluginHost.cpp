/*
 * Matches the set of running plugin instances to the manifests it is given and derives each
 * plugin's health from what its instance recorded. `run` stops and erases outdated instances, then
 * `start` spawns a value loop for a built-in or tool plugin, or a schedule loop for a program
 * plugin. The loops hold the host weakly and their instance by shared pointer, so a stopped
 * instance can outlive its place in `running_`. They must therefore look the host up again after a
 * suspension and ask `holds` before writing to `values_`. States are not stored: `pluginState`
 * computes them from the instance's fields at the time asked.
 */
#include "DeckEngine/Folder/PluginHost.h"

#include "DeckEngine/Folder/PluginHostRunning.h"

#include <array>
#include <utility>

namespace quorvane {

namespace {

// Serves both directions of the conversion. A new state needs a row here and a larger array size,
// or `stateText` returns an empty text for it.
constexpr std::array<std::pair<PluginHost::State, std::string_view>, 4> stateTexts{{
    {PluginHost::State::starting, "starting"},
    {PluginHost::State::running, "running"},
    {PluginHost::State::stale, "stale"},
    {PluginHost::State::failed, "failed"},
}};

} // namespace

std::string_view PluginHost::stateText(State state) {
    for (const auto& [known, text] : stateTexts) {
        if (known == state) {
            return text;
        }
    }
    return {};
}

std::optional<PluginHost::State> PluginHost::stateNamed(std::string_view text) {
    for (const auto& [state, known] : stateTexts) {
        if (known == text) {
            return state;
        }
    }
    return std::nullopt;
}

PluginHost::PluginHost(Executor executor, Setup setup)
    : executor_(std::move(executor)), tool_(std::move(setup.tool)),
      folder_(std::move(setup.folder)), clock_(std::move(setup.clock)), timeout_(setup.timeout) {
    for (auto& builtIn : setup.builtIns) {
        // The name is copied out first because the same statement that uses it as the key moves
        // the whole built-in.
        std::string name = builtIn.manifest.name;
        builtIns_.insert_or_assign(std::move(name), std::move(builtIn));
    }
}

PluginHost::~PluginHost() {
    // Ended before the cancels, so that a task woken by them finds no host through its weak
    // handle.
    lifetime_.end();
    for (auto& [name, instance] : running_) {
        stop(*instance);
    }
}

PluginHost::Clock::time_point PluginHost::now() const {
    return clock_ ? clock_() : Clock::now();
}

// Compares the instance's address, not just its name: after a manifest change the name belongs to
// a new instance, and a late result of the old one must not overwrite its value.
bool PluginHost::holds(const Running& instance) const {
    auto found = running_.find(instance.name);
    return found != running_.end() && found->second.get() == &instance;
}

std::filesystem::path PluginHost::folderOf(const PluginManifest& manifest) const {
    if (manifest.source.kind == PluginManifest::Source::Kind::folder) {
        return manifest.source.folder;
    }
    return folder_;
}

void PluginHost::run(const std::map<std::string, PluginManifest>& plugins) {
    std::map<std::string, Task<void>> predecessors;
    for (auto entry = running_.begin(); entry != running_.end();) {
        const auto& [name, instance] = *entry;
        auto wanted = plugins.find(name);
        if (wanted != plugins.end() && wanted->second == instance->manifest) {
            ++entry;
            continue;
        }
        stop(*instance);
        // Taken before the erase, so that the new instance can wait for it. If the old instance
        // was itself still waiting for an earlier one, `busy` is that wait, and the chain holds.
        if (instance->busy) {
            predecessors[name] = instance->busy;
        }
        if (wanted == plugins.end()) {
            values_.erase(name);
        }
        // `name` and `instance` refer into the erased entry and can't be used after this.
        entry = running_.erase(entry);
    }
    // The map is in ascending name order.
    for (const auto& [name, manifest] : plugins) {
        if (!running_.contains(name)) {
            auto predecessor = predecessors.find(name);
            start(name, manifest,
                  predecessor != predecessors.end() ? predecessor->second : Task<void>());
        }
    }
    onChange();
}

void PluginHost::start(const std::string& name, const PluginManifest& manifest,
                       Task<void> predecessor) {
    auto instance = std::make_shared<Running>(name, manifest);
    running_[name] = instance;
    // Set before the loop is spawned, so that its first `runInTurn` already finds the instance
    // busy.
    if (predecessor) {
        instance->waitFor(executor_, std::move(predecessor));
    }
    std::optional<BuiltIn> implementation;
    if (manifest.isTool) {
        if (tool_) {
            implementation = tool_(manifest);
        }
    } else if (manifest.source.kind == PluginManifest::Source::Kind::builtIn) {
        if (auto found = builtIns_.find(name); found != builtIns_.end()) {
            implementation = found->second;
        }
    } else {
        // Without a schedule no task is spawned, and the program runs when its "refresh" action
        // asks for it.
        if (manifest.every) {
            instance->task = Task<void>::spawn(executor_, scheduleLoop(lifetime_.weak(), instance));
        }
        return;
    }
    // With no implementation the instance stays listed without a task: its state remains starting,
    // and `perform` reports that it isn't available.
    if (implementation) {
        instance->builtIn = std::move(implementation);
        instance->task = Task<void>::spawn(executor_, valueLoop(lifetime_.weak(), instance));
    }
}

void PluginHost::stop(Running& instance) {
    // Set before the cancels: a `runInTurn` still waiting for its turn checks this flag and throws
    // instead of starting a program.
    instance.stopped = true;
    instance.task.cancel();
    if (instance.cancelRun) {
        instance.cancelRun();
    }
    // A copy, because a cancelled action erases its own entry from `cancelActions`, which could
    // invalidate the loop's iterator.
    auto actions = instance.cancelActions;
    for (const auto& [id, cancel] : actions) {
        cancel();
    }
}

Awaitable<void> PluginHost::valueLoop(Weak weak, std::shared_ptr<Running> instance) {
    try {
        Stream<Value> stream = instance->builtIn->values();
        for (;;) {
            std::optional<Value> element = co_await stream.next();
            PluginHost* self = weak.get();
            if (!element || !self || !self->holds(*instance)) {
                co_return;
            }
            PluginHost& host = *self;
            instance->lastRun = host.now();
            std::string error = element->member("error").text();
            if (!error.empty()) {
                // A tool that repeats the same error is logged once; a success in between resets
                // the error, so the next failure is logged again.
                if (instance->manifest.isTool && instance->error != error) {
                    host.log("plugin " + instance->name + " failed: " + error);
                }
                instance->error = std::move(error);
            } else {
                instance->lastSuccess = instance->lastRun;
                instance->error.reset();
            }
            // A value that carries an error is published too; `lastSuccess` is what tells stale
            // from failed.
            instance->published = true;
            host.values_[instance->name] = std::move(*element);
            host.onChange();
        }
    } catch (const std::exception&) {
        // A stream that fails ends the plugin's values; its last value stays.
    }
}

PluginHost::State PluginHost::pluginState(const Running& instance, Clock::time_point now) {
    if (instance.builtIn) {
        if (!instance.published) {
            return State::starting;
        }
        if (!instance.error) {
            return State::running;
        }
        return instance.lastSuccess ? State::stale : State::failed;
    }
    if (!instance.lastRun) {
        return State::starting;
    }
    // A run has ended but no output was ever accepted, so there is no earlier value to call stale.
    if (!instance.published) {
        return State::failed;
    }
    if (instance.error) {
        return State::stale;
    }
    if (!instance.manifest.every) {
        return State::running;
    }
    // Allows for about two intervals: with `every` at 30 the limit is 61 seconds, so a success 61
    // seconds ago still counts as running and one 62 seconds ago is stale.
    std::chrono::duration<double> limit(2 * *instance.manifest.every + 1);
    if (instance.lastSuccess && now - *instance.lastSuccess > limit) {
        return State::stale;
    }
    return State::running;
}

std::optional<PluginHost::State> PluginHost::pluginState(const std::string& name,
                                                         Clock::time_point now) const {
    auto found = running_.find(name);
    if (found == running_.end()) {
        return std::nullopt;
    }
    return pluginState(*found->second, now);
}

std::set<std::string> PluginHost::stale(Clock::time_point now) const {
    std::set<std::string> names;
    for (const auto& [name, instance] : running_) {
        // Includes a changed plugin whose new instance is still starting, since `run` kept the old
        // instance's value.
        if (values_.contains(name) && pluginState(*instance, now) != State::running) {
            names.insert(name);
        }
    }
    return names;
}

std::map<std::string, PluginHost::Report> PluginHost::reports(Clock::time_point now) const {
    std::map<std::string, Report> reports;
    for (const auto& [name, instance] : running_) {
        reports.emplace(name, Report{.state = pluginState(*instance, now),
                                     .lastRun = instance->lastRun,
                                     .error = instance->error,
                                     .stderr = instance->stderr,
                                     .problems = instance->problems});
    }
    return reports;
}

} // namespace quorvane
