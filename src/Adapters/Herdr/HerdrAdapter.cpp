/*
 * Polls herdr over its control socket, turns each session snapshot into tool workspaces, and sends
 * focus and create requests back. A stream from readings() runs a loop that fetches a snapshot,
 * adds terminal names and the frontmost state, and pushes a ToolRead for good and failed rounds
 * alike. The adapter and its loops share the socket path, desktop hooks and timing through one
 * reference-counted object. Requests from focus() and create() use a second client, apart from the
 * polling one, and both end by bringing herdr's desktop application forward.
 */
#include "Adapters/Herdr/HerdrAdapter.h"

#include "Adapters/Herdr/HerdrError.h"
#include "Async/Sleep.h"
#include "Desktop/Processes.h"
#include "Workspaces/LocalFolder.h"

#include "Json/JsonReading.h"
#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

namespace quorvane {

namespace {

// Returns a reference into the caller's JSON, which has to outlive its use. An empty list passes.
const nlohmann::json& requiredList(const nlohmann::json& object, std::string_view key) {
    const auto& value = decoding::required(object, key);
    if (!value.is_array()) {
        throw DecodingError(DecodingError::Kind::typeMismatch,
                            "The value of \"" + std::string(key) + "\" should be a list.");
    }
    return value;
}

// The pane that a workspace shows: the active tab's focused pane, else the tab's first pane.
const HerdrAdapter::Snapshot::Pane*
focusedPane(const HerdrAdapter::Snapshot::Workspace& workspace,
            const std::vector<const HerdrAdapter::Snapshot::Pane*>& panes,
            const std::map<std::string, const HerdrAdapter::Snapshot::Layout*>& layouts) {
    if (!workspace.activeTabID) {
        return nullptr;
    }
    // The layout's focused pane counts only if it is among this workspace's panes; an id that is
    // not in the list falls through to the tab's first pane.
    if (auto layout = layouts.find(*workspace.activeTabID);
        layout != layouts.end() && layout->second->focusedPaneID) {
        for (const auto* pane : panes) {
            if (pane->paneID == *layout->second->focusedPaneID) {
                return pane;
            }
        }
    }
    for (const auto* pane : panes) {
        if (pane->tabID == *workspace.activeTabID) {
            return pane;
        }
    }
    return nullptr;
}

// One poll's look at herdr: the snapshot, the terminal devices not yet known, and whether
// herdr's application is frontmost.
Awaitable<std::vector<ToolWorkspace>> herdrSnapshot(HerdrClient& client,
                                                    std::map<std::string, std::int32_t>& devices,
                                                    const HerdrAdapter::Desktop& desktop) {
    nlohmann::json none = nlohmann::json::object();
    nlohmann::json result = co_await client.herdrCall("session.snapshot", none);
    auto snapshot = HerdrAdapter::Snapshot::decode(result);

    std::set<std::string> terminals;
    for (const auto& pane : snapshot.panes) {
        terminals.insert(pane.terminalID);
    }
    // Forgetting terminals that left the snapshot keeps the cache from growing, and an id that
    // comes back is asked for again.
    std::erase_if(devices, [&](const auto& entry) { return !terminals.contains(entry.first); });
    for (const auto& pane : snapshot.panes) {
        // A terminal whose lookup failed has no entry, so it is tried again on the next poll.
        if (devices.contains(pane.terminalID)) {
            continue;
        }
        std::optional<std::int32_t> shell;
        try {
            nlohmann::json params = {{"pane_id", pane.paneID}};
            shell = HerdrAdapter::shellPID(co_await client.herdrCall("pane.process_info", params));
        } catch (const std::exception& error) {
            // One pane that cannot be queried, perhaps because it has just closed, must not cost
            // the whole poll. Cancellation still has to get out.
            rethrowIfCancellation(error);
        }
        if (shell) {
            if (auto device = Processes::terminalOf(*shell)) {
                devices[pane.terminalID] = *device;
            }
        }
    }
    std::map<std::string, std::string> names;
    // Devices are keyed by terminal id, but herdrWorkspaces looks names up by pane id. Pane p1 on
    // terminal t1 therefore gets the name of t1's device, stored under p1.
    for (const auto& pane : snapshot.panes) {
        auto device = devices.find(pane.terminalID);
        if (device == devices.end() || names.contains(pane.paneID)) {
            continue;
        }
        if (auto name = Processes::nameOfTerminal(device->second)) {
            names.emplace(pane.paneID, *name);
        }
    }
    auto front = co_await desktop.frontmostProcess();
    bool frontmost = false;
    // The search for herdr's application is skipped when no process is frontmost; no pane then
    // counts as visible.
    if (front) {
        auto app = HerdrAdapter::herdrApplication(desktop);
        frontmost = app && app->pid == *front;
    }
    co_return HerdrAdapter::herdrWorkspaces(names, frontmost, snapshot);
}

// How the previous round of herdrReads ended, with none before the first. It lets the loop log
// changes instead of every round.
enum class Kind { none, online, failed, offline };

// Both shared pointers are taken by value, so the coroutine keeps their objects alive while it
// runs. The device cache and log state belong to this one stream. Only an exception, such as
// cancellation, ends the loop.
Awaitable<void> herdrReads(std::shared_ptr<HerdrAdapter::Shared> shared,
                           std::shared_ptr<HerdrClient> client, Stream<ToolRead>::Sink sink) {
    std::map<std::string, std::int32_t> devices;
    Kind previous = Kind::none;
    std::string previousFailure;
    for (;;) {
        co_await throwIfCancelled();
        // Taken before the requests, so a reading carries the time its round began.
        auto at = std::chrono::system_clock::now();
        Reading<ToolWorkspace> reading = Reading<ToolWorkspace>::offline();
        auto wait = shared->timing.poll;
        try {
            auto workspaces = co_await herdrSnapshot(*client, devices, shared->desktop);
            if (previous == Kind::offline) {
                shared->log.info("herdr is back");
            }
            reading = Reading<ToolWorkspace>::online(std::move(workspaces));
            previous = Kind::online;
        } catch (const std::exception& error) {
            rethrowIfCancellation(error);
            // Only a HerdrError can report herdr as absent; any other error, a decoding error
            // included, becomes a failed reading at the normal pace.
            const auto* herdr = dynamic_cast<const HerdrError*>(&error);
            std::string text = error.what();
            if (herdr != nullptr && herdr->appAbsent()) {
                if (previous != Kind::offline) {
                    shared->log.info("herdr: %{public}s", text);
                }
                previous = Kind::offline;
                wait = shared->timing.absentPoll;
            } else {
                // The same failure in a row is logged once: texts A, A, B give two lines. After a
                // good round A is logged again, because previous is then online.
                if (previous != Kind::failed || previousFailure != text) {
                    shared->log.info("herdr: %{public}s", text);
                    // This round overwrites the offline state, so the next good round could no
                    // longer report the return.
                    if (previous == Kind::offline) {
                        shared->log.info("herdr is back");
                    }
                }
                reading = Reading<ToolWorkspace>::failed(text);
                previous = Kind::failed;
                previousFailure = text;
            }
        }
        sink.push(ToolRead{std::move(reading), at});
        // C++ allows no co_await inside a catch handler, so the handler only sets wait and the
        // pause happens here.
        co_await sleep(wait);
    }
}

} // namespace

// One item that does not decode throws and drops the whole snapshot, so callers get no partly
// filled one. Ids are not matched against each other here.
HerdrAdapter::Snapshot HerdrAdapter::Snapshot::decode(const nlohmann::json& result) {
    decoding::expectObject(result, "The result");
    const auto& object = decoding::required(result, "snapshot");
    decoding::expectObject(object, "The value of \"snapshot\"");
    Snapshot snapshot;
    for (const auto& item : requiredList(object, "workspaces")) {
        decoding::expectObject(item, "A workspace");
        snapshot.workspaces.push_back({decoding::requiredString(item, "workspace_id"),
                                       decoding::requiredString(item, "label"),
                                       decoding::requiredFlag(item, "focused"),
                                       decoding::optionalString(item, "active_tab_id")});
    }
    for (const auto& item : requiredList(object, "panes")) {
        decoding::expectObject(item, "A pane");
        snapshot.panes.push_back({decoding::requiredString(item, "pane_id"),
                                  decoding::requiredString(item, "terminal_id"),
                                  decoding::requiredString(item, "workspace_id"),
                                  decoding::requiredString(item, "tab_id"),
                                  decoding::requiredString(item, "agent_status"),
                                  decoding::optionalString(item, "foreground_cwd"),
                                  decoding::optionalString(item, "cwd")});
    }
    for (const auto& item : requiredList(object, "layouts")) {
        decoding::expectObject(item, "A layout");
        snapshot.layouts.push_back({decoding::requiredString(item, "tab_id"),
                                    decoding::requiredFlag(item, "zoomed"),
                                    decoding::optionalString(item, "focused_pane_id")});
    }
    return snapshot;
}

std::int32_t HerdrAdapter::shellPID(const nlohmann::json& result) {
    decoding::expectObject(result, "The result");
    const auto& info = decoding::required(result, "process_info");
    decoding::expectObject(info, "The value of \"process_info\"");
    std::int64_t pid = decoding::requiredInteger(info, "shell_pid");
    // Checked at 64 bits before narrowing, since a bare cast could name a different process:
    // 4294967297 would become 1.
    if (pid < std::numeric_limits<std::int32_t>::min() ||
        pid > std::numeric_limits<std::int32_t>::max()) {
        throw DecodingError(DecodingError::Kind::dataCorrupted,
                            "The number " + std::to_string(pid) +
                                " of \"shell_pid\" is out of range.");
    }
    return static_cast<std::int32_t>(pid);
}

// Without a folder the key is left out, not sent as null: {"focus":true} against
// {"cwd":"/tmp/a","focus":true}.
nlohmann::json HerdrAdapter::CreateParams::json() const {
    nlohmann::json params = {{"focus", focus}};
    if (cwd) {
        params["cwd"] = *cwd;
    }
    return params;
}

std::string HerdrAdapter::socketPathIn(const std::filesystem::path& home) {
    return (home / ".config/herdr/herdr.sock").string();
}

HerdrAdapter::HerdrAdapter(Executor executor, std::string socketPath)
    : HerdrAdapter(std::move(executor), std::move(socketPath), Desktop{}, Timing{}) {}

// Members are built in the order the header declares them. Both clients read the path from
// shared_, because socketPath has been moved from by then, so shared_ must stay declared before
// them.
HerdrAdapter::HerdrAdapter(Executor executor, std::string socketPath, Desktop desktop,
                           Timing timing)
    : executor_(std::move(executor)),
      shared_(std::make_shared<Shared>(Shared{
          .socketPath = std::move(socketPath), .desktop = std::move(desktop), .timing = timing})),
      client_(std::make_shared<HerdrClient>(shared_->socketPath, timing.requestTimeoutSeconds)),
      focusClient_(shared_->socketPath, timing.requestTimeoutSeconds) {}

// The lambda holds the two shared pointers instead of the adapter itself. Several streams would
// share one client, but each has its own device cache.
Stream<ToolRead> HerdrAdapter::readings() {
    auto shared = shared_;
    auto client = client_;
    return Stream<ToolRead>(executor_,
                            [shared, client](Stream<ToolRead>::Sink sink) -> Awaitable<void> {
                                co_await herdrReads(shared, client, sink);
                            });
}

// Matches the status exactly. An unknown one gives no reading, and its terminal is still listed,
// without a screen state.
std::optional<ScreenReading> HerdrAdapter::screenReading(const std::string& agentStatus) {
    using State = ScreenReading::State;
    if (agentStatus == "working") {
        return ScreenReading{State::working, 2, true, false};
    }
    if (agentStatus == "blocked") {
        return ScreenReading{State::blocked, 2, true, false};
    }
    if (agentStatus == "idle") {
        return ScreenReading{State::idle, 2, true, false};
    }
    // Also reported as idle; only the last flag tells it from the status above.
    if (agentStatus == "done") {
        return ScreenReading{State::idle, 2, true, true};
    }
    return std::nullopt;
}

// Keeps herdr's order of workspaces and panes. A pane whose workspace is not listed is left out,
// while a workspace without panes still appears, with no folder or terminals. The local maps and
// lists point into the snapshot, which must not change during the call.
std::vector<ToolWorkspace>
HerdrAdapter::herdrWorkspaces(const std::map<std::string, std::string>& terminalNames,
                              bool frontmost, const Snapshot& snapshot) {
    std::map<std::string, const Snapshot::Layout*> layouts;
    for (const auto& layout : snapshot.layouts) {
        layouts.emplace(layout.tabID, &layout);
    }
    std::vector<ToolWorkspace> result;
    for (const auto& workspace : snapshot.workspaces) {
        std::vector<const Snapshot::Pane*> panes;
        for (const auto& pane : snapshot.panes) {
            if (pane.workspaceID == workspace.workspaceID) {
                panes.push_back(&pane);
            }
        }
        std::optional<std::string> folder;
        if (const auto* shown = focusedPane(workspace, panes, layouts)) {
            folder = shown->foregroundCwd ? shown->foregroundCwd : shown->cwd;
        }
        ToolWorkspace tool{.id = workspace.workspaceID,
                           .title = workspace.label,
                           .selected = workspace.focused,
                           .name = std::nullopt,
                           .topic = std::nullopt,
                           .folder = folder,
                           .terminals = {}};
        for (const auto* pane : panes) {
            bool visible = false;
            // With p1 and p2 in the active tab and p2 focused, both are visible unzoomed, but only
            // p2 when zoomed. A tab without a layout counts as unzoomed; a zoomed one without a
            // focused pane shows none.
            if (frontmost && workspace.focused && workspace.activeTabID &&
                pane->tabID == *workspace.activeTabID) {
                auto layout = layouts.find(pane->tabID);
                visible = layout == layouts.end() || !layout->second->zoomed ||
                          layout->second->focusedPaneID == pane->paneID;
            }
            auto name = terminalNames.find(pane->paneID);
            tool.terminals.push_back(ToolTerminal{
                .id = pane->paneID,
                .tty = name != terminalNames.end() ? std::optional<std::string>(name->second)
                                                   : std::nullopt,
                .visible = visible,
                .screen = screenReading(pane->agentStatus),
                .records = {}});
        }
        result.push_back(std::move(tool));
    }
    return result;
}

bool HerdrAdapter::isHerdrClient(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return false;
    }
    std::string last;
    std::string_view program = arguments.front();
    // Finds the last non-empty part of the program path, so /usr/bin/herdr and herdr/ both give
    // "herdr".
    while (!program.empty()) {
        auto slash = program.find('/');
        std::string_view part = program.substr(0, slash);
        if (!part.empty()) {
            last = part;
        }
        if (slash == std::string_view::npos) {
            break;
        }
        program.remove_prefix(slash + 1);
    }
    if (last != "herdr") {
        return false;
    }
    // Any word without a leading dash rules the process out, so "herdr x" fails. Plain "herdr"
    // passes, as the range is then empty.
    return std::all_of(arguments.begin() + 1, arguments.end(), [](const std::string& argument) {
        return argument.starts_with("-") && argument != "--session" && argument != "--machine" &&
               argument != "--remote";
    });
}

// Gives the application of the first herdr process that has a terminal, runs with client arguments
// and has a hosting application. A process that fails a test is skipped, so it cannot hide a later
// one that fits.
std::optional<DesktopApp> HerdrAdapter::herdrApplication(const Desktop& desktop) {
    for (std::int32_t pid : Processes::pidsNamed("herdr")) {
        if (!Processes::terminalOf(pid)) {
            continue;
        }
        auto arguments = Processes::arguments(pid);
        if (!arguments || !isHerdrClient(*arguments)) {
            continue;
        }
        auto app = desktop.application ? TerminalApp::hosting(pid, desktop.application)
                                       : TerminalApp::hosting(pid);
        if (app) {
            return app;
        }
    }
    return std::nullopt;
}

// Finding no application is a normal end, not an error, so focus and create still succeed.
Awaitable<void> HerdrAdapter::activate() {
    auto shared = shared_;
    auto app = herdrApplication(shared->desktop);
    if (!app) {
        co_return;
    }
    co_await shared->desktop.bringForward(std::move(*app));
}

// terminalId is a pane id, as herdrWorkspaces puts it into ToolTerminal. A rejected request throws
// and skips the later steps; if the pane is refused, the workspace is already focused but the
// application is not brought forward.
Awaitable<void> HerdrAdapter::focus(std::string workspaceId,
                                    std::optional<std::string> terminalId) {
    nlohmann::json workspace = {{"workspace_id", workspaceId}};
    co_await focusClient_.herdrCall("workspace.focus", workspace);
    if (terminalId) {
        nlohmann::json pane = {{"pane_id", *terminalId}};
        co_await focusClient_.herdrCall("pane.focus", pane);
    }
    co_await activate();
}

Awaitable<void> HerdrAdapter::create(std::optional<std::string> folder) {
    CreateParams params;
    // An empty folder string counts as no folder.
    if (folder && !folder->empty()) {
        params.cwd = folder;
    } else {
        nlohmann::json none = nlohmann::json::object();
        auto snapshot = Snapshot::decode(co_await focusClient_.herdrCall("session.snapshot", none));
        // Only the selected flag and the folder are read from this result, so it needs neither
        // terminal names nor the frontmost state.
        auto workspaces = herdrWorkspaces({}, false, snapshot);
        auto selected = std::find_if(workspaces.begin(), workspaces.end(),
                                     [](const ToolWorkspace& w) { return w.selected; });
        if (selected != workspaces.end()) {
            // If localFolder gives no folder here, cwd stays unset and json() leaves the key out.
            params.cwd = localFolder(selected->folder);
        }
    }
    nlohmann::json created = params.json();
    co_await focusClient_.herdrCall("workspace.create", created);
    co_await activate();
}

} // namespace quorvane
