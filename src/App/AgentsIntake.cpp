#include "AgentHooks/AgentEvent.h"
#include "AgentHooks/Placement.h"
#include "App/Agents.h"
#include "App/IsoTime.h"
#include "Async/Blocking.h"
#include "Desktop/AppRef.h"
#include "Desktop/InstalledApps.h"
#include "Desktop/Processes.h"
#include "HookLine/HookLine.h"
#include "Platform/ClockTime.h"
#include "Platform/FileBytes.h"
#include "Text/Utf8.h"

namespace quorvane {

void Agents::receiveLine(std::string_view bytes) {
    enqueue(lines_, lifetime_.weak(), executor_, std::string(bytes));
}

void Agents::enqueue(const std::shared_ptr<HookLineQueue>& lines, const Weak& weak,
                     const Executor& executor, std::string line) {
    if (lines->push(std::move(line)) != HookLineQueue::Pushed::queuedIdle) {
        return;
    }
    asio::post(executor,
               [weak, executor] { asio::co_spawn(executor, drainLines(weak), asio::detached); });
}

Awaitable<void> Agents::drainLines(Weak weak) {
    for (;;) {
        std::optional<std::string> line;
        {
            Agents* self = weak.get();
            if (!self) {
                co_return;
            }
            line = self->lines_->take();
            if (!line) {
                self->logDroppedLines();
                co_return;
            }
            co_await self->intake(std::move(*line));
        }
        // One line at a time: the phones, the main loop and the timers run in between.
        Executor executor = co_await asio::this_coro::executor;
        co_await asio::post(executor, asio::use_awaitable);
    }
}

void Agents::logDroppedLines() {
    if (std::size_t dropped = lines_->takeDropped(); dropped > 0) {
        log_.error("Dropped %{public}s hook lines that came faster than the app could take them",
                   std::to_string(dropped));
    }
}

Awaitable<void> Agents::intake(std::string bytes) {
    Weak weak = lifetime_.weak();
    auto line = HookLine::decode(bytes);
    if (!line) {
        co_return;
    }
    Time now = setup_.clock();
    auto previous = reports_.find(line->agent);
    bool refresh = previous == reports_.end() || now - previous->second >= std::chrono::seconds(60);
    reports_[line->agent] = now;
    if (refresh) {
        refreshConnections();
    }
    auto event = AgentEvent::from(*line);
    if (!event) {
        co_return;
    }
    std::shared_ptr<const DesktopApps> installed = InstalledApps::current();
    std::vector<Ancestor> ancestors;
    for (std::int32_t pid : line->pids) {
        ancestors.push_back(ancestorForPid(pid, *installed));
    }
    std::optional<std::string> originator;
    if (line->agent == "codex" && event->transcript) {
        originator = co_await codexOriginator(*event->transcript);
        if (!weak.get()) {
            co_return;
        }
        now = setup_.clock();
    }
    const DesktopApps& apps = *installed;
    Place place = Placement::place(ancestors, originator, [&apps](const std::string& id) {
        return appNameForBundleID(id, apps);
    });
    auto process = agentProcess(ancestors);
    std::optional<std::string> terminal;
    if (process) {
        if (auto device = Processes::terminalOf(process->pid)) {
            terminal = Processes::nameOfTerminal(*device);
        }
    }
    AgentSessions::Origin origin;
    if (auto* app = std::get_if<Place::App>(&place.value)) {
        origin.app = app->app;
        origin.frontmost = frontmost_;
    } else if (std::holds_alternative<Place::Unknown>(place.value) && !terminal) {
        noteUnplaced(*event, originator, now);
        co_return;
    }
    origin.tty = terminal;
    origin.process = process;
    // A time that the clock cannot hold counts as absent.
    std::optional<Time> at =
        line->time ? clockTime(std::chrono::duration<double>(*line->time)) : std::nullopt;
    apply(*event, origin, at.value_or(now));
}

void Agents::apply(const AgentEvent& event, const AgentSessions::Origin& origin, Time at) {
    sessions_.apply(event, origin, at);
    if (onChange) {
        onChange();
    }
}

void Agents::noteUnplaced(const AgentEvent& event, const std::optional<std::string>& originator,
                          Time now) {
    std::string note;
    if (!originator) {
        note = "a process without an app";
    } else if (*originator == "codex-tui") {
        note = "Codex's shared daemon, for a terminal it doesn't name (codex --no-daemon shows on "
               "its pane)";
        if (!codexInDaemon_) {
            codexInDaemon_ = true;
            changed();
        }
    } else {
        note = "a daemon of " + *originator;
    }
    unplaced_.push_back(isoTime(now) + " " + event.agent + " " + event.session + ": in " + note);
    if (unplaced_.size() > unplacedKept) {
        unplaced_.erase(unplaced_.begin(), unplaced_.end() - unplacedKept);
    }
}

Awaitable<std::optional<std::string>> Agents::codexOriginator(std::string transcript) {
    if (auto cached = originators_.find(transcript); cached != originators_.end()) {
        co_return cached->second;
    }
    Weak weak = lifetime_.weak();
    auto read = [transcript] { return readFileStart(transcript, transcriptReadLimit); };
    std::optional<std::string> bytes = co_await runBlocking(std::move(read));
    if (!bytes || !weak.get()) {
        co_return std::nullopt;
    }
    std::string text = text::repairUtf8(*bytes);
    std::string_view first(text);
    first = first.substr(0, first.find('\n'));
    auto originator = Placement::originator(first);
    if (originator) {
        originators_[transcript] = *originator;
    } else {
        originators_.erase(transcript);
    }
    co_return originator;
}

void Agents::appActivated(const std::string& bundleID) {
    sessions_.appCameToFront(bundleID, setup_.clock());
    publish();
}

} // namespace quorvane
