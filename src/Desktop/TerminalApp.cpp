/*
 * Finds the application behind a process by asking a Lookup about it and then about its parents; a
 * terminal name is first resolved to its device and that device's processes. Overloads without a
 * Lookup or source fill in the desktop's own. Window work goes through runBlocking, while the
 * hosting lookups run directly on the caller's thread. `activate` joins the two halves:
 * processesOf finds what to raise, and the opener launches only when it finds nothing.
 */
#include "Desktop/TerminalApp.h"

#include "Async/Blocking.h"
#include "Desktop/InstalledApps.h"
#include "Desktop/Opener.h"
#include "Desktop/Processes.h"
#include "Platform/Frontmost.h"
#include "Platform/ProcessStatus.h"
#include "Platform/WindowActivation.h"

#include <memory>

namespace quorvane {

TerminalApp::Lookup TerminalApp::systemLookup() {
    // The outer shared pointer is one slot for all copies of the returned function, so the
    // applications are fetched once, at the first call. Later changes are seen only through a new
    // systemLookup.
    auto apps = std::make_shared<std::shared_ptr<const DesktopApps>>();
    return [apps](std::int32_t pid) {
        if (!*apps) {
            *apps = InstalledApps::current();
        }
        return (*apps)->application(pid);
    };
}

std::optional<DesktopApp> TerminalApp::hosting(std::int32_t pid) {
    return hosting(pid, systemLookup());
}

std::optional<DesktopApp> TerminalApp::hosting(std::int32_t pid, const Lookup& lookup) {
    if (pid <= 0) {
        return std::nullopt;
    }
    for (int examined = 1;; ++examined) {
        if (auto app = lookup(pid)) {
            return app;
        }
        auto parent = Processes::parentOf(pid);
        // The limit is tested after the lookup, so the 64th process is still asked. It also ends
        // the climb whatever parents are reported, as each is read at a different moment.
        if (!parent || *parent <= 1 || examined >= maxExamined) {
            return std::nullopt;
        }
        pid = *parent;
    }
}

std::optional<DesktopApp> TerminalApp::hostingTerminal(const std::string& name) {
    return hostingTerminal(name, systemLookup());
}

std::optional<DesktopApp> TerminalApp::hostingTerminal(const std::string& name,
                                                       const Lookup& lookup) {
    auto device = Processes::terminalNamed(name);
    if (!device) {
        return std::nullopt;
    }
    for (std::int32_t pid : Processes::ttyPIDs(*device)) {
        if (auto app = hosting(pid, lookup)) {
            return app;
        }
    }
    return std::nullopt;
}

Awaitable<std::optional<std::int32_t>> TerminalApp::frontmost() {
    FrontmostSource source = [] { return activeWindowPid(); };
    return frontmost(std::move(source));
}

Awaitable<std::optional<std::int32_t>> TerminalApp::frontmost(FrontmostSource source) {
    auto read = [source = std::move(source)]() -> std::optional<std::int32_t> {
        // A source that throws counts as no frontmost application. So does an empty one, since
        // calling an empty std::function throws.
        try {
            return source();
        } catch (...) {
            return std::nullopt;
        }
    };
    co_return co_await runBlocking(std::move(read));
}

Awaitable<void> TerminalApp::bringToFront(const DesktopApp& app) {
    if (app.pid <= 0) {
        co_return;
    }
    auto raise = [pids = std::vector<std::int32_t>{app.pid}] { activateTopmostWindow(pids); };
    co_await runBlocking(std::move(raise));
}

std::vector<std::int32_t> TerminalApp::processesOf(const std::string& applicationId,
                                                   const Lookup& lookup) {
    std::vector<std::int32_t> pids;
    for (std::int32_t pid : allProcessIds()) {
        // Each process is asked about by itself, without climbing to its parents, so a shell
        // inside a terminal counts only if `lookup` says so.
        if (auto app = lookup(pid); app && app->id == applicationId) {
            pids.push_back(pid);
        }
    }
    return pids;
}

Awaitable<void> TerminalApp::activate(std::string applicationId, const Opener& opener) {
    Lookup lookup = systemLookup();
    co_await activate(std::move(applicationId), opener, std::move(lookup));
}

Awaitable<void> TerminalApp::activate(std::string applicationId, const Opener& opener,
                                      Lookup lookup) {
    auto raise = [applicationId, lookup = std::move(lookup)] {
        auto pids = processesOf(applicationId, lookup);
        if (!pids.empty()) {
            activateTopmostWindow(pids);
        }
        // Tells whether processes were found, not whether a window was raised: an application
        // running without a window is not launched again.
        return !pids.empty();
    };
    bool running = co_await runBlocking(std::move(raise));
    if (!running) {
        co_await opener.launch(applicationId);
    }
}

} // namespace quorvane
