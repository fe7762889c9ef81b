#pragma once

#include "DeckEngine/Folder/PluginHost.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// One running instance of a plugin, shared by the host and the instance's tasks.
struct PluginHost::Running : std::enable_shared_from_this<Running> {
    Running(std::string name, PluginManifest manifest)
        : name(std::move(name)), manifest(std::move(manifest)) {}

    std::string name;
    // What the instance was started with; never changes.
    const PluginManifest manifest;
    // Built-in and tool plugins.
    std::optional<BuiltIn> builtIn;
    // The value loop or the schedule loop.
    Task<void> task;
    // Ends when the run in progress (or the previous instance's last run) has ended.
    Task<void> busy;
    std::uint64_t busyToken = 0;
    std::function<void()> cancelRun;
    std::map<std::uint64_t, std::function<void()>> cancelActions;
    bool stopped = false;
    bool published = false;
    std::optional<Clock::time_point> lastRun;
    std::optional<Clock::time_point> lastSuccess;
    std::optional<std::string> error;
    std::vector<std::string> stderr;
    std::vector<std::string> problems;

    // Makes `busy` a task that ends once `awaited` has ended, and then clears `busy` and
    // `cancelRun` unless a later task has taken its place.
    template <class T> void waitFor(const Executor& executor, Task<T> awaited) {
        std::uint64_t token = ++busyToken;
        busy = Task<void>::spawn(executor,
                                 clearBusyAfter(weak_from_this(), std::move(awaited), token));
    }

private:
    template <class T>
    static Awaitable<void> clearBusyAfter(std::weak_ptr<Running> instance, Task<T> awaited,
                                          std::uint64_t token) {
        try {
            co_await awaited.join();
        } catch (...) {
            // Only its end counts.
        }
        if (auto alive = instance.lock(); alive && alive->busyToken == token) {
            alive->busy = Task<void>();
            alive->cancelRun = nullptr;
        }
    }
};

} // namespace quorvane
