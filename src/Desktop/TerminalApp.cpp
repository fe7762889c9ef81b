#include "Desktop/TerminalApp.h"

#include "Async/Blocking.h"
#include "Desktop/Opener.h"
#include "Desktop/Processes.h"
#include "Platform/Frontmost.h"

#include <memory>

namespace quorvane {

namespace {

// The desktop's own answer, reading the application entries on first use only.
TerminalApp::Lookup systemLookup() {
    auto apps = std::make_shared<std::optional<DesktopApps>>();
    return [apps](std::int32_t pid) {
        if (!*apps) {
            apps->emplace();
        }
        return (*apps)->application(pid);
    };
}

Awaitable<void> nothing() {
    co_return;
}

} // namespace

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
        try {
            return source();
        } catch (...) {
            return std::nullopt;
        }
    };
    co_return co_await runBlocking(std::move(read));
}

Awaitable<void> TerminalApp::bringToFront(const DesktopApp& app) {
    return bringToFront(app, Opener::standard());
}

Awaitable<void> TerminalApp::bringToFront(const DesktopApp& app, const Opener& opener) {
    if (app.id.empty()) {
        return nothing();
    }
    std::vector<std::string> arguments;
    return opener.launch(app.id, std::move(arguments));
}

} // namespace quorvane
