/*
 * Reads tmux's panes by running its command-line client over and over, and turns them into
 * workspaces with the status of the agents in them. Each poll lists the panes, finds their agents,
 * lets the tracker say which screens to capture, and then groups everything by window. A
 * successful poll leaves a map from window to session, which focusing a window needs, so that
 * fails until a poll has listed the window. Focusing and creating windows list the clients afresh,
 * pick one hosted by an application on this computer, and bring that application forward last.
 */
#include "Adapters/Tmux/TmuxAdapter.h"

#include "AgentStatus/AgentIdentity.h"
#include "Async/Sleep.h"
#include "Desktop/Processes.h"
#include "Process/Command.h"
#include "Workspaces/LocalFolder.h"

namespace quorvane {

namespace {

// tmux expands "#" formats in a window's start folder, and "##" stands for a plain "#". The folder
// /src/c#/app is passed as /src/c##/app.
std::string doubledHashes(const std::string& text) {
    std::string out;
    for (char c : text) {
        out.push_back(c);
        if (c == '#') {
            out.push_back('#');
        }
    }
    return out;
}

// The agent of each pane that runs one: by its command's name, else by the arguments of its
// terminal's foreground processes (read only then, once per pane, from one update of the
// process table for all panes).
std::map<std::string, std::string> agentsOf(const std::vector<TmuxAdapter::Pane>& panes,
                                            Processes::Table& processes) {
    std::map<std::string, std::string> agents;
    std::set<std::string> identified;
    processes.expire();
    for (const auto& pane : panes) {
        // A window linked into several sessions has its panes listed once for each, so repeated
        // ids are passed over.
        if (!identified.insert(pane.id).second) {
            continue;
        }
        // The first row of a pane gives its device.
        std::optional<std::int32_t> device = Processes::terminalNamed(pane.tty);
        // Called only if the command's name is not enough. It holds a reference to the process
        // table, so it must not be kept beyond this call. A terminal name that gives no device
        // yields no arguments.
        AgentIdentity::ForegroundArguments foreground =
            [device, &processes]() -> std::vector<std::vector<std::string>> {
            return device ? processes.foregroundArguments(*device)
                          : std::vector<std::vector<std::string>>{};
        };
        // A pane without an agent gets no entry, and later lookups read that as none.
        if (auto agent = AgentIdentity::agent(pane.command, foreground)) {
            agents.emplace(pane.id, std::move(*agent));
        }
    }
    return agents;
}

// One tracker terminal per row, in listing order.
std::vector<AgentStatusTracker::Terminal>
trackerTerminals(const std::vector<TmuxAdapter::Pane>& panes,
                 const std::map<std::string, std::string>& agents) {
    std::vector<AgentStatusTracker::Terminal> terminals;
    terminals.reserve(panes.size());
    for (const auto& pane : panes) {
        std::optional<std::string> agent;
        if (auto found = agents.find(pane.id); found != agents.end()) {
            agent = found->second;
        }
        // Panes without an agent are passed on too, with an empty agent, and repeated rows are
        // kept.
        terminals.push_back({pane.id, std::move(agent), pane.title, pane.activity});
    }
    return terminals;
}

} // namespace

TmuxAdapter::TmuxAdapter(Executor executor) : TmuxAdapter(std::move(executor), Options{}) {}

TmuxAdapter::TmuxAdapter(Executor executor, Options options)
    : executor_(std::move(executor)), options_(std::move(options)) {}

Awaitable<std::string> TmuxAdapter::tmux(std::vector<std::string> words) const {
    // -u is an option of tmux itself, not of the command it runs, so it has to come before the
    // command's words. It makes tmux write UTF-8 whatever the locale says.
    words.insert(words.begin(), "-u");
    Command::Spec spec{
        .executable = options_.program, .arguments = std::move(words), .timeout = timeout};
    co_return co_await Command::run(spec);
}

Awaitable<std::vector<TmuxAdapter::Client>> TmuxAdapter::listClients() const {
    std::vector<std::string> words{"list-clients", "-F", clientFormat()};
    std::string listing = co_await tmux(std::move(words));
    co_return parseClients(listing);
}

Awaitable<TmuxAdapter::Listings> TmuxAdapter::listings(bool clients) const {
    std::vector<std::string> words{"list-panes", "-a", "-F", paneFormat()};
    if (clients) {
        // An argument of just ";" starts another command in the same run of tmux, so one process
        // gives both listings. The mark printed between them is what splitListings() divides the
        // output at.
        std::vector<std::string> more{";", "display-message", "-p", listingMark(),
                                      ";", "list-clients",    "-F", clientFormat()};
        words.insert(words.end(), more.begin(), more.end());
    }
    std::string output = co_await tmux(std::move(words));
    auto [panes, listed] = splitListings(output);
    Listings found{parsePanes(panes), parseClients(listed)};
    co_return found;
}

TerminalApp::Lookup TmuxAdapter::lookup() const {
    return options_.desktop.application ? options_.desktop.application
                                        : TerminalApp::systemLookup();
}

std::vector<std::pair<TmuxAdapter::Client, DesktopApp>>
TmuxAdapter::candidates(const std::vector<Client>& clients,
                        const TerminalApp::Lookup& lookup) const {
    std::vector<std::pair<Client, DesktopApp>> out;
    // A client whose process leads to no application is left out. The listing's order is kept, and
    // it decides ties in focus() and create(), where the earlier client stays chosen.
    for (const auto& client : clients) {
        if (auto app = TerminalApp::hosting(client.pid, lookup)) {
            out.emplace_back(client, std::move(*app));
        }
    }
    return out;
}

Stream<ToolRead> TmuxAdapter::readings() {
    // The stream's coroutine works on `this`, so the adapter has to outlive the stream.
    return Stream<ToolRead>(executor_,
                            [this](Stream<ToolRead>::Sink sink) { return tmuxReads(sink); });
}

Awaitable<void> TmuxAdapter::tmuxReads(Stream<ToolRead>::Sink sink) {
    // Tracker and process table belong to this one stream and last from poll to poll; sessions_ is
    // shared with focus().
    AgentStatusTracker tracker;
    Processes::Table processes;
    Kind previous = Kind::none;
    std::string previousText;
    for (;;) {
        co_await throwIfCancelled();
        // Taken before the poll, so a reading carries the time its poll began, however long tmux
        // took.
        auto at = std::chrono::system_clock::now();
        Reading<ToolWorkspace> reading;
        Kind kind = Kind::online;
        std::string text;
        try {
            auto workspaces = co_await tmuxPoll(tracker, processes);
            if (previous == Kind::offline) {
                log_.info("tmux is back");
            }
            reading = Reading<ToolWorkspace>::online(std::move(workspaces));
        } catch (const std::exception& error) {
            // A cancellation has to leave the loop here; otherwise it would be reported as a
            // failed reading and polling would go on.
            rethrowIfCancellation(error);
            text = error.what();
            if (tmuxOffline(text)) {
                kind = Kind::offline;
                if (previous != Kind::offline) {
                    log_.error("tmux: %{public}s", text);
                }
                reading = Reading<ToolWorkspace>::offline();
            } else {
                kind = Kind::failed;
                // A failure is logged when it first appears or its text changes. For polls that go
                // offline, offline, failed "x", failed "x", online, the log gets one error,
                // nothing, an error with "tmux is back", nothing, and nothing.
                if (previous != Kind::failed || previousText != text) {
                    log_.error("tmux: %{public}s", text);
                    if (previous == Kind::offline) {
                        log_.info("tmux is back");
                    }
                }
                reading = Reading<ToolWorkspace>::failed(text);
            }
        }
        sink.push(ToolRead{std::move(reading), at});
        previous = kind;
        previousText = std::move(text);
        // The pause starts after the poll has ended, so polls of one stream do not overlap.
        co_await sleep(kind == Kind::offline ? options_.absentPause : options_.pause);
    }
}

Awaitable<std::vector<ToolWorkspace>> TmuxAdapter::tmuxPoll(AgentStatusTracker& tracker,
                                                            Processes::Table& processes) {
    // The clients are listed, by the same run of tmux as the panes, only when an application
    // is in front.
    std::optional<std::int32_t> front = co_await options_.desktop.frontmostProcess();
    Listings listed = co_await listings(front.has_value());
    const std::vector<Pane>& panes = listed.panes;

    std::map<std::string, std::string> agents = agentsOf(panes, processes);
    std::vector<AgentStatusTracker::Terminal> terminals = trackerTerminals(panes, agents);
    // The tracker must see this poll's terminals before any screen is handed to it, as its answer
    // decides which panes are captured.
    std::vector<std::string> toRead = tracker.terminalsToRead(terminals);

    std::set<std::string> shown;
    if (front) {
        shown = shownSessions(listed.clients, *front);
    }
    // With no application in front `shown` is empty.
    std::set<std::string> visible = tmuxVisiblePanes(panes, shown);

    for (const auto& id : toRead) {
        std::vector<std::string> capture{"capture-pane", "-p", "-t", id};
        std::optional<std::string> screen;
        try {
            screen = co_await tmux(std::move(capture));
        } catch (const Command::Failure&) {
            // A pane that closed since the listing: its reading stays as it was.
        }
        if (screen) {
            tracker.read(id, *screen);
        }
    }

    // Readings are taken only after the captures above, so that they include the screens just
    // read.
    auto grouped = tmuxWorkspaces(panes, tracker.readings(), visible, agents);
    std::map<std::string, std::string> sessions;
    std::vector<ToolWorkspace> workspaces;
    workspaces.reserve(grouped.size());
    for (auto& [workspace, session] : grouped) {
        // The id is copied before the workspace is moved in the next line; the other way round
        // would store an emptied id.
        sessions.emplace(workspace.id, session);
        workspaces.push_back(std::move(workspace));
    }
    // Replaced only once the whole poll has succeeded, so after a failed poll focus() still has
    // the windows of the last good one.
    sessions_ = std::move(sessions);
    co_return workspaces;
}

std::set<std::string> TmuxAdapter::shownSessions(const std::vector<Client>& clients,
                                                 std::int32_t front) const {
    std::set<std::string> shown;
    for (const auto& [client, app] : candidates(clients, lookup())) {
        if (app.pid == front) {
            shown.insert(client.sessionID);
        }
    }
    return shown;
}

Awaitable<void> TmuxAdapter::focus(std::string workspaceId, std::optional<std::string> terminalId) {
    auto found = sessions_.find(workspaceId);
    if (found == sessions_.end()) {
        throw Command::Failure("no tmux window " + workspaceId);
    }
    // Copied because the next statement suspends, and a poll finishing meanwhile replaces
    // sessions_ and would leave `found` dangling.
    std::string session = found->second;
    auto shown = candidates(co_await listClients(), lookup());
    if (shown.empty()) {
        throw Command::Failure("no terminal on this computer shows tmux");
    }
    const auto* chosen = &shown.front();
    // A client already showing the session beats one that does not; between equals the later
    // activity wins. For session $1 and clients A ($2, activity 90), B ($1, 50) and C ($1, 70),
    // the choice goes from A to B, because B shows the session, and then to C, because 70 is above
    // 50.
    for (const auto& candidate : shown) {
        bool showsSession = candidate.first.sessionID == session;
        bool chosenShows = chosen->first.sessionID == session;
        if ((showsSession && !chosenShows) ||
            (showsSession == chosenShows && candidate.first.activity > chosen->first.activity)) {
            chosen = &candidate;
        }
    }
    // The target names session and window together, as in "$1:@4", so the client ends up on the
    // right window even if it was showing another session.
    std::vector<std::string> switchWords{"switch-client", "-c", chosen->first.name, "-t",
                                         session + ":" + workspaceId};
    co_await tmux(std::move(switchWords));
    if (terminalId) {
        std::vector<std::string> selectWords{"select-pane", "-t", *terminalId};
        co_await tmux(std::move(selectWords));
    }
    // Comes last, so that a tmux command that fails leaves the user's front application as it is.
    co_await options_.desktop.bringForward(chosen->second);
}

Awaitable<void> TmuxAdapter::create(std::optional<std::string> folder) {
    auto shown = candidates(co_await listClients(), lookup());
    if (shown.empty()) {
        throw Command::Failure("no terminal on this computer shows tmux");
    }
    const auto* chosen = &shown.front();
    // No session is asked for here, so the client with the latest activity wins and the new window
    // goes into its session.
    for (const auto& candidate : shown) {
        if (candidate.first.activity > chosen->first.activity) {
            chosen = &candidate;
        }
    }
    std::optional<std::string> in = folder ? folder : localFolder(chosen->first.path);
    // A real folder is escaped to be taken literally, while the fallback is left as a format for
    // tmux to expand to the session's own folder.
    std::string folderArgument = in ? doubledHashes(*in) : "#{session_path}";
    // -a with the target "$1:{end}" puts the window after the session's last one.
    std::vector<std::string> words{
        "new-window", "-a", "-t", chosen->first.sessionID + ":{end}", "-c", folderArgument};
    co_await tmux(std::move(words));
    co_await options_.desktop.bringForward(chosen->second);
}

} // namespace quorvane
