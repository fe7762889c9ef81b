#include "App/Agents.h"

#include "AgentHooks/Focus.h"
#include "AgentHooks/HookAgent.h"
#include "AgentHooks/HookSettings.h"
#include "App/HookSocketServer.h"
#include "Async/Sleep.h"
#include "Desktop/InstalledApps.h"
#include "Desktop/Opener.h"
#include "Desktop/ProcessStartTime.h"
#include "Desktop/TerminalApp.h"
#include "HookLine/HookLine.h"
#include "Platform/Paths.h"
#include "Platform/Uuid.h"

#include <system_error>
#include <unistd.h>

namespace quorvane {

namespace {

// The hook helper installed beside this executable.
std::optional<std::filesystem::path> helperBesideExecutable() {
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::nullopt;
    }
    return executable.parent_path() / "quorvane-hook";
}

} // namespace

Agents::Setup Agents::Setup::standard() {
    Setup setup;
    setup.home = paths::home();
    setup.socket = HookLine::socketPath();
    setup.sessionsFile = SessionStore::standardFile();
    setup.helper = helperBesideExecutable();
    setup.clock = [] { return std::chrono::system_clock::now(); };
    setup.isAlive = isProcessAlive;
    setup.frontmost = []() -> Awaitable<std::optional<std::string>> {
        auto pid = co_await TerminalApp::frontmost();
        if (!pid) {
            co_return std::nullopt;
        }
        auto app = InstalledApps::current()->application(*pid);
        if (!app || app->id.empty()) {
            co_return std::nullopt;
        }
        co_return app->id;
    };
    setup.open = [](FocusTarget target) -> Awaitable<void> {
        co_await Focus::open(std::move(target), Opener::standard());
    };
    return setup;
}

Agents::Agents(Executor executor, Setup setup)
    : executor_(std::move(executor)), setup_(std::move(setup)), store_(setup_.sessionsFile) {
    try {
        sessions_ = store_.restore(setup_.clock(), setup_.isAlive);
    } catch (const std::exception&) {
        storageFailed_ = true;
        log_.error("Couldn't restore recent agent sessions");
    }
    linkHook();
    refreshConnections();
    startListening();
    tick_ = Task<void>::spawn(executor_, tickLoop(lifetime_.weak()));
    frontmostWatch_ = Task<void>::spawn(executor_, frontmostLoop(lifetime_.weak()));
}

Agents::~Agents() {
    saveSessions();
    lifetime_.end();
    tick_.cancel();
    frontmostWatch_.cancel();
    socket_.reset();
}

void Agents::changed() {
    if (onStateChange) {
        onStateChange();
    }
}

void Agents::linkHook() {
    if (!setup_.helper) {
        return;
    }
    const std::filesystem::path link = HookSettings::link(setup_.home);
    try {
        std::filesystem::create_directories(link.parent_path());
        std::error_code unread;
        auto current = std::filesystem::read_symlink(link, unread);
        if (unread || current != *setup_.helper) {
            auto temporary = link.parent_path() / (".quorvane-hook." + makeUuid());
            std::filesystem::create_symlink(*setup_.helper, temporary);
            if (::rename(temporary.c_str(), link.c_str()) != 0) {
                std::error_code error(errno, std::generic_category());
                std::filesystem::remove(temporary, unread);
                throw std::filesystem::filesystem_error("rename", temporary, link, error);
            }
        }
    } catch (const std::exception& error) {
        log_.error("Can't link the agents' hook: %{public}s", std::string(error.what()));
    }
    for (const HookSettings& settings : HookSettings::all()) {
        try {
            if (settings.isInstalled(setup_.home) && settings.isConnected(setup_.home) &&
                !settings.isCurrent({.home = setup_.home, .hook = link})) {
                settings.connect({.home = setup_.home, .hook = link});
            }
        } catch (const std::exception& error) {
            log_.error("Can't update ~/%{public}s: %{public}s", settings.file,
                       std::string(error.what()));
        }
    }
}

void Agents::refreshConnections() {
    std::vector<Connection> rows;
    for (const HookSettings& settings : HookSettings::installed(setup_.home)) {
        Connection row;
        row.id = settings.agent.id;
        row.name = settings.agent.name;
        row.connected = settings.isConnected(setup_.home);
        if (auto found = reports_.find(row.id); found != reports_.end()) {
            row.lastReport = found->second;
        }
        rows.push_back(std::move(row));
    }
    if (rows != connections_) {
        connections_ = std::move(rows);
        changed();
    }
}

void Agents::setHooks(const std::string& agentID, bool on) {
    auto installed = HookSettings::installed(setup_.home);
    auto settings = std::find_if(installed.begin(), installed.end(),
                                 [&](const HookSettings& s) { return s.agent.id == agentID; });
    if (settings == installed.end()) {
        return;
    }
    try {
        if (on) {
            settings->connect({.home = setup_.home, .hook = HookSettings::link(setup_.home)});
        } else {
            settings->disconnect(setup_.home);
        }
        if (problem_) {
            problem_.reset();
            changed();
        }
    } catch (const std::exception& error) {
        std::string text = "Can't change ~/" + settings->file + ": " + error.what();
        log_.error("%{public}s", text);
        if (problem_ != text) {
            problem_ = text;
            changed();
        }
    }
    refreshConnections();
}

void Agents::startListening() {
    Weak weak = lifetime_.weak();
    Executor executor = executor_;
    try {
        socket_ = std::make_unique<HookSocketServer>(
            setup_.socket, [lines = lines_, weak, executor](std::string line) {
                enqueue(lines, weak, executor, std::move(line));
            });
        listening_ = true;
    } catch (const std::exception& error) {
        log_.error("Agents' hooks can't reach Quorvane: %{public}s", std::string(error.what()));
    }
}

Awaitable<void> Agents::tickLoop(Weak weak) {
    for (std::uint64_t pass = 1;; ++pass) {
        std::chrono::steady_clock::duration period;
        {
            Agents* alive = weak.get();
            if (!alive) {
                co_return;
            }
            Agents& self = *alive;
            if (self.sessions_.tick(self.setup_.clock(), self.setup_.isAlive) && self.onChange) {
                self.onChange();
            }
            self.publish();
            self.logDroppedLines();
            if (pass % 15 == 0) {
                self.refreshConnections();
            }
            period = self.setup_.tickPeriod;
        }
        if (!co_await sleepUnlessCancelled(period)) {
            co_return;
        }
    }
}

Awaitable<void> Agents::frontmostLoop(Weak weak) {
    for (;;) {
        std::function<Awaitable<std::optional<std::string>>()> ask;
        std::chrono::steady_clock::duration period;
        {
            Agents* self = weak.get();
            if (!self || !self->setup_.frontmost) {
                co_return;
            }
            ask = self->setup_.frontmost;
            period = self->setup_.frontmostPeriod;
        }
        try {
            std::optional<std::string> frontmost = co_await ask();
            Agents* self = weak.get();
            if (!self) {
                co_return;
            }
            if (frontmost != self->frontmost_) {
                self->frontmost_ = frontmost;
                if (frontmost) {
                    self->appActivated(*frontmost);
                }
            }
        } catch (...) {
            if (isCancellation(std::current_exception())) {
                co_return;
            }
        }
        if (!co_await sleepUnlessCancelled(period)) {
            co_return;
        }
    }
}

} // namespace quorvane
