/*
 * Polls Rex by running a snapshot script through its command line, and turns the decoded sessions,
 * windows and blocks into tool workspaces. Blocks that do not report a status themselves go
 * through the agent status tracker, which picks the screens to read. Each successful poll replaces
 * last_, the record of sessions, apps and folders on screen. focus() and create() work from that
 * record instead of asking Rex again, so both throw until a poll has filled it.
 */
#include "Adapters/Rex/RexAdapter.h"

#include "AgentStatus/AgentIdentity.h"
#include "Async/Sleep.h"
#include "Desktop/Processes.h"
#include "Process/Command.h"
#include "Workspaces/LocalFolder.h"

#include <nlohmann/json.hpp>

namespace quorvane {

namespace {

// The tracker's view of a block that may show an agent.
AgentStatusTracker::Terminal trackerTerminal(const RexAdapter::Snapshot::Pane& pane,
                                             const std::map<std::string, std::int32_t>& devices,
                                             Processes::Table& processes) {
    // A block without screen text gets no device even if the map has one, so its foreground
    // arguments come back empty. The lambda refers to the process table, which must outlive it;
    // the table is consulted only if the lambda is called.
    std::optional<std::int32_t> device;
    if (auto found = devices.find(pane.id); found != devices.end() && pane.screen) {
        device = found->second;
    }
    AgentIdentity::ForegroundArguments foreground =
        [device, &processes]() -> std::vector<std::vector<std::string>> {
        return device ? processes.foregroundArguments(*device)
                      : std::vector<std::vector<std::string>>{};
    };
    // A short mark that changes when the screen text does. std::hash is only stable within one run
    // of the program, so the mark must not be stored beyond it.
    std::size_t hash = pane.screen ? std::hash<std::string>{}(*pane.screen) : 0;
    return {pane.id, AgentIdentity::agent(RexAdapter::commandName(pane.program), foreground),
            pane.title.value_or(""), std::to_string(hash)};
}

// Every block of the snapshot, with its session and window, in order.
struct Placed {
    // These point into the snapshot, so its sessions, windows and panes must stay in place while
    // the list is in use.
    const RexAdapter::Snapshot::Session* session;
    const RexAdapter::Snapshot::Window* window;
    const RexAdapter::Snapshot::Pane* pane;
};

std::vector<Placed> allPanes(const RexAdapter::Snapshot& snapshot) {
    std::vector<Placed> out;
    for (const auto& session : snapshot.sessions) {
        for (const auto& window : session.windows) {
            for (const auto& pane : window.panes) {
                out.push_back({&session, &window, &pane});
            }
        }
    }
    return out;
}

// Brings the device map up to date: blocks that are gone lose their entry; a block whose
// process has a terminal now gets it; any other entry stays.
void updateDevices(std::map<std::string, std::int32_t>& devices, const std::vector<Placed>& panes) {
    std::set<std::string> ids;
    for (const auto& placed : panes) {
        ids.insert(placed.pane->id);
    }
    std::erase_if(devices, [&](const auto& entry) { return !ids.contains(entry.first); });
    for (const auto& placed : panes) {
        // A block without a process id, or whose process has no terminal at the moment, keeps the
        // device found earlier.
        if (placed.pane->pid) {
            if (auto device = Processes::terminalOf(*placed.pane->pid)) {
                devices[placed.pane->id] = *device;
            }
        }
    }
}

} // namespace

RexAdapter::RexAdapter(Executor executor) : RexAdapter(std::move(executor), Options{}) {}

RexAdapter::RexAdapter(Executor executor, Options options)
    : executor_(std::move(executor)), options_(std::move(options)) {}

Stream<ToolRead> RexAdapter::readings() {
    return Stream<ToolRead>(executor_,
                            [this](Stream<ToolRead>::Sink sink) { return pollLoop(sink); });
}

Awaitable<void> RexAdapter::pollLoop(Stream<ToolRead>::Sink sink) {
    // Devices, tracker and process table live as long as this stream and carry over from poll to
    // poll, so a second stream starts with its own.
    PollState state;
    std::optional<Reading<ToolWorkspace>> previous;
    for (;;) {
        co_await throwIfCancelled();
        auto at = std::chrono::system_clock::now();
        bool wasOffline = previous && *previous == Reading<ToolWorkspace>::offline();
        Reading<ToolWorkspace> reading;
        try {
            auto workspaces = co_await poll(state);
            if (wasOffline) {
                log_.info("Rex is back");
            }
            reading = Reading<ToolWorkspace>::online(std::move(workspaces));
        } catch (const std::exception& error) {
            rethrowIfCancellation(error);
            std::string text = error.what();
            // Absence is recognised from the error text alone. A change of that text's wording
            // would turn offline readings into failed ones, with the shorter or longer pause that
            // goes with them.
            if (rexAbsent(text)) {
                if (!wasOffline) {
                    log_.info("Rex: %{public}s", text);
                }
                reading = Reading<ToolWorkspace>::offline();
            } else {
                reading = Reading<ToolWorkspace>::failed(text);
                // Compared with the whole previous reading, so a failure that repeats unchanged is
                // logged once.
                if (!previous || *previous != reading) {
                    log_.info("Rex: %{public}s", text);
                    if (wasOffline) {
                        log_.info("Rex is back");
                    }
                }
            }
        }
        // Worked out before reading is moved into previous, since the pause below still depends on
        // it. The sink gets a copy for the same reason.
        bool offline = reading == Reading<ToolWorkspace>::offline();
        sink.push(ToolRead{reading, at});
        previous = std::move(reading);
        co_await sleep(offline ? options_.absentPause : options_.pause);
    }
}

Awaitable<std::vector<ToolWorkspace>> RexAdapter::poll(PollState& state) {
    std::vector<std::string> arguments{"do", "-e", std::string(rexSnapshotScript())};
    std::string output = co_await rexRun(std::move(arguments));
    Snapshot snapshot = Snapshot::decode(output);

    std::vector<Placed> panes = allPanes(snapshot);
    // Has to run before the candidates are built, because trackerTerminal looks devices up in this
    // map.
    updateDevices(state.devices, panes);
    std::vector<AgentStatusTracker::Terminal> candidates;
    // Read again on the first block of this poll that needs it.
    state.processes.expire();
    for (const auto& placed : panes) {
        // Blocks that report their own status are kept away from the tracker.
        if (!placed.pane->reportsStatus()) {
            candidates.push_back(trackerTerminal(*placed.pane, state.devices, state.processes));
        }
    }
    std::vector<std::string> toRead = state.tracker.terminalsToRead(candidates);

    std::optional<std::int32_t> front = co_await options_.desktop.frontmostProcess();
    std::set<std::string> visible = visiblePanes(snapshot, front);

    std::map<std::string, const std::string*> screens;
    for (const auto& placed : panes) {
        if (placed.pane->screen) {
            screens.emplace(placed.pane->id, &*placed.pane->screen);
        }
    }
    // The requested screens are already in the snapshot, so no further command is run. They must
    // be fed in before readings() is called below, or the workspaces would show the tracker's
    // state from before this poll.
    for (const auto& id : toRead) {
        if (auto found = screens.find(id); found != screens.end()) {
            state.tracker.read(id, *found->second);
        }
    }

    Ttys ttys;
    for (const auto& [block, device] : state.devices) {
        if (auto name = Processes::nameOfTerminal(device)) {
            ttys.emplace(block, std::move(*name));
        }
    }
    auto paired =
        workspaces(snapshot.sessions, snapshot.apps, state.tracker.readings(), ttys, visible);

    // Filled locally and assigned at the end with no suspension in between, so focus() and
    // create() see one complete poll. If a poll throws earlier, last_ keeps the values of the last
    // good one.
    Last last;
    std::vector<ToolWorkspace> result;
    result.reserve(paired.size());
    for (auto& [workspace, session] : paired) {
        // The id and folder are copied here, before the workspace is moved into the result.
        last.sessions.emplace(workspace.id, session);
        if (workspace.selected && workspace.folder) {
            last.onScreen.push_back({session, *workspace.folder});
        }
        result.push_back(std::move(workspace));
    }
    if (!snapshot.sessions.empty()) {
        last.lastSession = snapshot.sessions.back().id;
    }
    // The apps may be moved only now, after visiblePanes and workspaces have used them.
    last.apps = std::move(snapshot.apps);
    last_ = std::move(last);
    co_return result;
}

Awaitable<void> RexAdapter::bringToFront(const Snapshot::App& app) const {
    // An app without a process id or a hosting application is left alone without an error; the Rex
    // command before it has already taken effect.
    if (!app.pid) {
        co_return;
    }
    auto hosting = options_.desktop.application
                       ? TerminalApp::hosting(*app.pid, options_.desktop.application)
                       : TerminalApp::hosting(*app.pid);
    if (!hosting) {
        co_return;
    }
    co_await options_.desktop.bringForward(std::move(*hosting));
}

Awaitable<void> RexAdapter::focus(std::string workspaceId, std::optional<std::string> terminalId) {
    auto found = last_.sessions.find(workspaceId);
    std::optional<std::string> session;
    if (found != last_.sessions.end()) {
        session = found->second;
    }
    // Copied because a poll may replace last_ while the commands below are awaited. app points
    // into this copy, so it stays valid until bringToFront.
    std::vector<Snapshot::App> apps = last_.apps;
    if (!session) {
        throw Command::Failure("no Rex tab " + workspaceId);
    }
    const Snapshot::App* app = appFor(*session, apps);
    if (app == nullptr) {
        throw Command::Failure("no Rex app on this computer");
    }
    // A workspace id is a Rex window id. For window w3 in session s1 of app a the arguments are -C
    // a do session.select session_id=s1 window_id=w3.
    std::vector<std::string> select{"-C",
                                    app->id,
                                    "do",
                                    "session.select",
                                    "session_id=" + *session,
                                    "window_id=" + workspaceId};
    co_await rexRun(std::move(select));
    if (terminalId) {
        std::string parameters;
        try {
            parameters = argumentsText({{"block_id", *terminalId}, {"session_id", *session}});
        } catch (const nlohmann::json::exception&) {
            // Passed empty, as the client is told when the object cannot be written.
        }
        std::vector<std::string> call{"api", "call", "session.focus_block", parameters};
        co_await rexRun(std::move(call));
    }
    co_await bringToFront(*app);
}

Awaitable<void> RexAdapter::create(std::optional<std::string> folder) {
    // Copies again, for the same reason as in focus(). The new tab goes to the last session in the
    // snapshot's order, not to the one on screen.
    std::optional<std::string> session = last_.lastSession;
    std::vector<Last::OnScreen> onScreen = last_.onScreen;
    std::vector<Snapshot::App> apps = last_.apps;
    if (!session) {
        throw Command::Failure("no Rex session to open a tab in");
    }
    const Snapshot::App* app = appFor(*session, apps);
    if (app == nullptr) {
        throw Command::Failure("no Rex app on this computer");
    }
    std::optional<std::string> in = folder;
    if (!in) {
        // A folder on screen in the target session comes first, then one from another session of
        // the same app. For session s2 with s1 at /a and s2 at /b on screen the result is /b; with
        // only s1 on screen it is /a, if the app lists s1.
        std::optional<std::string> found;
        for (const auto& entry : onScreen) {
            if (entry.session == *session) {
                found = entry.folder;
                break;
            }
        }
        if (!found) {
            for (const auto& entry : onScreen) {
                if (std::find(app->sessions.begin(), app->sessions.end(), entry.session) !=
                    app->sessions.end()) {
                    found = entry.folder;
                    break;
                }
            }
        }
        in = localFolder(found);
    }
    std::map<std::string, std::string> fields{{"session", *session}, {"app", app->id}};
    if (in) {
        fields.emplace("cwd", *in);
    }
    std::string parameters;
    // nlohmann throws when text is not valid UTF-8, which a folder name can be. Unlike in focus(),
    // this stops the request before any command runs.
    try {
        parameters = argumentsText(fields);
    } catch (const nlohmann::json::exception&) {
        throw Command::Failure("the folder of the new Rex tab is not valid text");
    }
    // The values travel as one JSON argument after --args and are not pasted into the script, so
    // quotes or spaces in a folder name cannot alter its code.
    std::vector<std::string> arguments{"do", "-e", std::string(rexNewTabScript()), "--args",
                                       parameters};
    co_await rexRun(std::move(arguments));
    co_await bringToFront(*app);
}

} // namespace quorvane
