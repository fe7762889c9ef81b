// How the plugin host runs program plugins and carries out actions.
#include "Async/Sleep.h"
#include "DeckEngine/Folder/PluginHost.h"
#include "DeckEngine/Folder/PluginHostRunning.h"

namespace quorvane {

// Runs at once, then pauses after the end of each run, so a program that takes 5 seconds with
// `every` at 30 starts about every 35 seconds. A failed run is returned as text by `runOnce` and
// doesn't end the loop.
Awaitable<void> PluginHost::scheduleLoop(Weak weak, std::shared_ptr<Running> instance) {
    std::chrono::duration<double> every(*instance->manifest.every);
    auto pause = std::chrono::duration_cast<std::chrono::steady_clock::duration>(every);
    for (;;) {
        if (weak.expired()) {
            co_return;
        }
        try {
            co_await runInTurn(weak, instance);
        } catch (const std::exception& error) {
            if (isCancellation(error)) {
                co_return;
            }
        }
        co_await throwIfCancelled();
        co_await sleep(pause);
    }
}

Awaitable<std::optional<std::string>> PluginHost::runInTurn(Weak weak,
                                                            std::shared_ptr<Running> instance) {
    // A loop, not a single wait: when several callers wait for the same run, the first to resume
    // makes the instance busy again and the others must wait once more. `busy` is copied because
    // the instance's own handle is replaced when the run ends.
    while (instance->busy) {
        Task<void> busy = instance->busy;
        co_await busy.join();
    }
    // Checked after the wait, during which the instance may have been stopped.
    if (instance->stopped) {
        throw Command::Failure("plugin " + instance->name + " stopped");
    }
    auto executor = co_await asio::this_coro::executor;
    auto run = Task<std::optional<std::string>>::spawn(executor, runOnce(weak, instance));
    // Nothing suspends between the busy check and this call, so two waiters can't both take the
    // turn. The instance stays busy until the run itself ends, even if this caller gives up
    // earlier.
    instance->waitFor(executor, run);
    instance->cancelRun = [run]() mutable { run.cancel(); };
    try {
        co_return co_await run.join();
    } catch (...) {
        // Reached when the caller is cancelled while waiting; the run would otherwise go on
        // without it.
        run.cancel();
        throw;
    }
}

Awaitable<std::optional<std::string>> PluginHost::runOnce(Weak weak,
                                                          std::shared_ptr<Running> instance) {
    const PluginManifest& manifest = instance->manifest;
    const PluginHost* host = weak.get();
    if (!manifest.run || !host) {
        co_return std::nullopt;
    }
    // `lastRun` records the start of a run, while `lastSuccess` records its end.
    Clock::time_point started = host->now();
    Command::Spec spec = PluginProgram::spec({.plugin = instance->name,
                                              .words = *manifest.run,
                                              .folder = host->folderOf(manifest),
                                              .timeout = host->timeout_});

    std::optional<std::string> error;
    try {
        Command::Result result = co_await Command::outcome(spec);
        instance->stderr = PluginProgram::errorLines(result.errors);
        // With a nonzero exit status the output is not parsed, and the last published value stays.
        if (result.status != 0) {
            error = PluginProgram::exitText(result.status, instance->stderr);
        } else {
            try {
                Value value = parsePluginOutput(result.output);
                // Mismatches with the declared values are reported but don't fail the run. They
                // are collected before the value is moved into the host.
                instance->problems = checkPluginValues(value, manifest.values);
                // Looked up again, since the host may have gone or replaced this instance while
                // the program ran.
                PluginHost* self = weak.get();
                if (self && self->holds(*instance)) {
                    instance->published = true;
                    self->values_[instance->name] = std::move(value);
                    self->onChange();
                }
            } catch (const Command::Failure& failure) {
                error = failure.description();
            }
        }
    } catch (const Command::Failure& failure) {
        error = failure.description();
    } catch (const std::exception& failure) {
        // A cancelled run leaves `lastRun` and `error` as they were and logs nothing.
        if (isCancellation(failure)) {
            co_return "stopped";
        }
        error = failure.what();
    }

    PluginHost* self = weak.get();
    instance->lastRun = started;
    instance->error = error;
    if (error) {
        // A program that did not run is logged with the lines of the last run that finished.
        std::string entry = "plugin " + instance->name + " failed: " + *error;
        for (const auto& line : instance->stderr) {
            entry += "\n" + line;
        }
        if (self) {
            self->log(entry);
        }
    } else if (self) {
        instance->lastSuccess = self->now();
    } else {
        instance->lastSuccess = Clock::now();
    }
    // Needed besides the call made on publishing: during a first run `lastRun` was still unset
    // then, so the state read as starting.
    if (self) {
        self->onChange();
    }
    co_return error;
}

Awaitable<void> PluginHost::actionCommand(PluginProgram::Run run) {
    Command::Spec spec = PluginProgram::spec(run);
    Command::Result result = co_await Command::outcome(spec);
    result.checked(spec.executable, spec.arguments);
}

Awaitable<void> PluginHost::performIn(std::shared_ptr<Running> instance, std::string action,
                                      Value argument) {
    // The instance keeps its implementation alive while the action runs.
    co_await instance->builtIn->perform(std::move(action), std::move(argument));
}

// Checks the action against the manifest, then chooses how to carry it out. "refresh" takes its
// turn with the scheduled runs; other actions don't wait and may overlap a run.
Awaitable<void> PluginHost::perform(std::string plugin, std::string action, Value argument) {
    auto found = running_.find(plugin);
    if (found == running_.end()) {
        throw Command::Failure("there's no plugin " + plugin + " running");
    }
    // Keeps the instance, and the manifest referred to below, alive if `run` erases its entry
    // during a suspension.
    std::shared_ptr<Running> instance = found->second;
    const PluginManifest& manifest = instance->manifest;
    if (!manifest.actions.contains(action)) {
        throw Command::Failure(plugin + " has no action " + action);
    }
    Awaitable<void> operation;
    if (instance->builtIn) {
        operation = performIn(instance, std::move(action), std::move(argument));
    } else if (manifest.isTool || manifest.source.kind == PluginManifest::Source::Kind::builtIn) {
        throw Command::Failure("plugin " + plugin + " isn't available");
    } else if (action == "refresh") {
        if (auto error = co_await runInTurn(lifetime_.weak(), instance)) {
            throw Command::Failure(*error);
        }
        co_return;
    } else if (!manifest.run) {
        co_return;
    } else {
        // The action's name follows the plugin's own run words, and the argument, if it yields a
        // word, comes last.
        PluginProgram::Run run{.plugin = plugin,
                               .words = *manifest.run,
                               .extra = {action},
                               .folder = folderOf(manifest),
                               .timeout = timeout_};
        if (auto word = PluginProgram::argumentWord(action, argument)) {
            run.extra.push_back(std::move(*word));
        }
        operation = actionCommand(std::move(run));
    }
    auto task = Task<void>::spawn(executor_, std::move(operation));
    // Numbered across the whole host, so two actions of the same name running at once have
    // separate entries for `stop` to cancel.
    std::uint64_t id = ++nextAction_;
    instance->cancelActions[id] = [task]() mutable { task.cancel(); };
    try {
        co_await task.join();
    } catch (...) {
        task.cancel();
        instance->cancelActions.erase(id);
        throw;
    }
    // After the join only the instance and locals are touched, because the host may be gone by
    // now.
    instance->cancelActions.erase(id);
}

} // namespace quorvane
