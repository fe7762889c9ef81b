/*
 * Carries each terminal tool's readings through one shared join and back out as that tool's plugin
 * value. A stream from values() registers its tool in tools_, passes its readings to receive() and
 * removes the tool when the source ends. An accepted reading and a removal both run update(),
 * which joins all tools at once, hands the result to Agents and publishes the values that changed.
 * Actions go the other way through perform(), which looks up the terminal to focus in the last
 * join's result.
 */
#include "App/TerminalJoin.h"

#include "App/Agents.h"
#include "App/NewFolder.h"
#include "DeckEngine/Language/WorkspaceValue.h"
#include "Process/Command.h"

namespace quorvane {

TerminalJoin::TerminalJoin(Executor executor, Agents& agents)
    : executor_(std::move(executor)), agents_(agents) {}

TerminalJoin::~TerminalJoin() {
    // Ended before any member is destroyed, so a stream or action that outlives the join gets null
    // from its Weak, not a half-destroyed object.
    lifetime_.end();
}

PluginHost::BuiltIn TerminalJoin::builtIn(PluginManifest manifest,
                                          std::shared_ptr<TerminalSource> source) {
    Weak weak = lifetime_.weak();
    // Copied before the manifest is moved away below.
    std::string name = manifest.name;
    PluginHost::BuiltIn plugin;
    plugin.manifest = std::move(manifest);
    plugin.values = [weak, name, source]() -> Stream<Value> {
        TerminalJoin* self = weak.get();
        if (!self) {
            // A join that is gone publishes nothing: a stream that ends at once.
            return Stream<Value>(Executor(asio::system_executor()),
                                 [](Stream<Value>::Sink) -> Awaitable<void> { co_return; });
        }
        return self->values(name, source);
    };
    plugin.perform = [weak, name, source](std::string action, Value argument) {
        return perform(weak, name, source, std::move(action), std::move(argument));
    };
    return plugin;
}

Stream<Value> TerminalJoin::values(const std::string& name,
                                   std::shared_ptr<TerminalSource> source) {
    // Tells apart the streams opened under one name. A newer stream's entry replaces the older
    // one, and the older stream, still running with its smaller number, can then neither deliver
    // readings nor erase the new entry.
    std::uint64_t run = ++nextRun_;
    return Stream<Value>(
        executor_,
        [weak = lifetime_.weak(), name, run, source](Stream<Value>::Sink sink) -> Awaitable<void> {
            if (TerminalJoin* self = weak.get()) {
                Tool tool{run, sink, std::nullopt, std::nullopt, std::nullopt, {}};
                self->tools_.insert_or_assign(name, std::move(tool));
            } else {
                co_return;
            }
            try {
                Stream<ToolRead> reads = source->readings();
                while (auto read = co_await reads.next()) {
                    TerminalJoin* self = weak.get();
                    if (!self) {
                        break;
                    }
                    self->receive(name, run, std::move(*read));
                }
            } catch (...) {
            }
            // Reached when the source ends and also when it throws. Either way the tool leaves the
            // join, and update() recomputes the others without it.
            if (TerminalJoin* self = weak.get()) {
                auto entry = self->tools_.find(name);
                if (entry != self->tools_.end() && entry->second.run == run) {
                    self->tools_.erase(entry);
                    self->update();
                }
            }
        });
}

void TerminalJoin::receive(const std::string& name, std::uint64_t run, ToolRead read) {
    auto entry = tools_.find(name);
    if (entry == tools_.end() || entry->second.run != run) {
        return;
    }
    Tool& tool = entry->second;
    using Failed = Reading<ToolWorkspace>::Failed;
    // A failed read keeps the last good one, so the join still gets that while the error is shown.
    // The next good read clears the error.
    if (const auto* failure = std::get_if<Failed>(&read.reading.value)) {
        tool.error = failure->message;
    } else {
        tool.last = std::move(read);
        tool.error.reset();
    }
    update();
}

// The order matters: the joined keys are set before agents_.publish(), and each tool's finished
// part is stored before toolValue() reads it. A tool with an error can be passed in both ways, its
// last read in reads and its name in failing.
void TerminalJoin::update() {
    std::map<std::string, ToolRead> reads;
    std::set<std::string> failing;
    for (const auto& [name, tool] : tools_) {
        if (tool.last) {
            reads.emplace(name, *tool.last);
        }
        if (tool.error) {
            failing.insert(name);
        }
    }
    auto result = join_.run(reads, agents_.sessions().inTerminals(), failing,
                            std::chrono::system_clock::now());
    joined_ = result.joined;
    std::set<SessionKey> terminals;
    for (const auto& [key, where] : joined_) {
        terminals.insert(key);
    }
    agents_.setJoined(std::move(terminals), std::move(result.pendingCompletions));
    agents_.publish();
    for (auto& [name, finished] : result.tools) {
        if (auto entry = tools_.find(name); entry != tools_.end()) {
            entry->second.finished = std::move(finished);
        }
    }
    for (auto& [name, tool] : tools_) {
        auto value = toolValue(tool);
        // An unchanged value is not sent again, and a tool with neither a read nor an error has
        // none to send.
        if (!value || (tool.published && *tool.published == *value)) {
            continue;
        }
        tool.published = *value;
        tool.output.replace(std::move(*value));
    }
}

std::optional<Value> TerminalJoin::toolValue(const Tool& tool) {
    using Online = Reading<ToolWorkspace>::Online;
    Value::Object members;
    Value::Array workspaces;
    // Tested before the missing read, so a tool whose very first read fails still publishes a
    // value, with running false and the error.
    if (tool.error) {
        members["running"] =
            Value(tool.last && std::holds_alternative<Online>(tool.last->reading.value));
        // A copy of each workspace, since only the published ones are marked stale, not those kept
        // in finished.
        for (Workspace workspace : tool.finished.workspaces) {
            workspace.stale = true;
            workspaces.push_back(workspaceValue(workspace));
        }
        members["error"] = Value(*tool.error);
    } else if (!tool.last) {
        return std::nullopt;
    } else if (!std::holds_alternative<Online>(tool.last->reading.value)) {
        members["running"] = Value(false);
    } else {
        members["running"] = Value(true);
        for (const Workspace& workspace : tool.finished.workspaces) {
            workspaces.push_back(workspaceValue(workspace));
        }
    }
    members["workspaces"] = Value(std::move(workspaces));
    return Value(std::move(members));
}

// Static and with its parameters by value, because the coroutine may outlive the join and the
// caller's arguments. The tool is reached through source, which needs no join.
Awaitable<void> TerminalJoin::perform(Weak weak, std::string name,
                                      std::shared_ptr<TerminalSource> source, std::string action,
                                      Value argument) {
    if (action == "new") {
        std::optional<std::string> folder = newFolderArgument(argument);
        co_await source->create(std::move(folder));
        co_return;
    }
    auto target = argument.focusTarget();
    if (!target) {
        throw Command::Failure(name + ".focus needs a workspace's id");
    }
    std::optional<std::string> terminal;
    if (TerminalJoin* self = weak.get()) {
        auto entry = self->tools_.find(name);
        if (entry != self->tools_.end()) {
            // target->agent chooses the map in which the id is looked up. Without a match the
            // source gets the id alone and the join is told nothing.
            const auto& map =
                target->agent ? entry->second.finished.agent : entry->second.finished.focus;
            if (auto found = map.find(target->id); found != map.end()) {
                terminal = found->second;
            }
        }
    }
    co_await source->focus(target->id, terminal);
    if (terminal) {
        // The join may have gone during the wait, so the weak reference is asked again. A focus
        // that threw doesn't get here; after one that succeeded, the values are recomputed at once
        // instead of at the next read.
        if (TerminalJoin* self = weak.get()) {
            self->join_.focused(name, *terminal);
            self->update();
        }
    }
}

} // namespace quorvane
