#pragma once

#include "AgentStatus/AgentStatusTracker.h"
#include "Async/Asio.h"
#include "Desktop/DesktopAnswers.h"
#include "Desktop/Processes.h"
#include "Desktop/TerminalApp.h"
#include "Platform/Log.h"
#include "Workspaces/TerminalSource.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvane {

// tmux, driven through its command-line client: every window of every session is a workspace,
// every pane a terminal. Agents in panes are recognised by their command and read from their
// screens. Focus and create act through the tmux client that a desktop application shows.
class TmuxAdapter final : public TerminalSource {
public:
    // One row of the pane listing.
    struct Pane {
        std::string id{};
        std::string sessionID{};
        std::string windowID{};
        std::string windowName{};
        bool autoNamed = false;
        bool active = false; // the window is its session's active window
        bool attached = false;
        std::string tty{}; // without "/dev/"
        std::string command{};
        std::string activity{}; // the window's last activity, not interpreted
        std::string title{};
        bool zoomed = false;
        bool paneActive = false;
        std::string path{};

        bool operator==(const Pane&) const = default;
    };

    // One row of the client listing.
    struct Client {
        std::string name{}; // what switch-client takes after -c
        std::int32_t pid = 0;
        std::int64_t activity = 0;
        std::string sessionID{};
        std::string path{};

        bool operator==(const Client&) const = default;
    };

    using Desktop = DesktopAnswers;

    struct Options {
        // The tmux client: a name on the search path, or a path.
        std::string program = "tmux";
        std::chrono::steady_clock::duration pause = std::chrono::seconds(1);
        // The pause after a poll that found tmux absent.
        std::chrono::steady_clock::duration absentPause = std::chrono::seconds(5);
        Desktop desktop{};
    };

    static constexpr std::chrono::seconds timeout{5};

    explicit TmuxAdapter(Executor executor);
    TmuxAdapter(Executor executor, Options options);

    std::string name() const override { return "tmux"; }
    // One ToolRead per poll; each stream polls on its own, with its own screen tracker.
    Stream<ToolRead> readings() override;
    // Shows window `workspaceId` (and pane `terminalId`) in the tmux client of a desktop
    // application, preferring one that shows the window's session, and brings that
    // application to the front.
    Awaitable<void> focus(std::string workspaceId, std::optional<std::string> terminalId) override;
    // Opens a tmux window at the end of the most recently active client's session, in
    // `folder` or that client's folder, and brings its application to the front.
    Awaitable<void> create(std::optional<std::string> folder) override;

    // The listing formats: tmux format variables joined by U+001F.
    static const std::string& paneFormat();
    static const std::string& clientFormat();

    // The line that tmux prints between the pane and the client listing when one run of it
    // lists both.
    static const std::string& listingMark();
    // The pane and the client listing of such a run, split at its last line that is the mark
    // (a window's name may hold one, a client's folder hardly); without one, all is panes.
    static std::pair<std::string_view, std::string_view> splitListings(std::string_view output);

    // Rows of the listings in order; malformed rows are dropped.
    static std::vector<Pane> parsePanes(std::string_view listing);
    static std::optional<Pane> parsePane(std::string_view line);
    static std::vector<Client> parseClients(std::string_view listing);
    static std::optional<Client> parseClient(std::string_view line);

    // The panes on screen: the active window's panes (only the active pane of a zoomed one)
    // of the sessions in `shownSessions`.
    static std::set<std::string> tmuxVisiblePanes(const std::vector<Pane>& panes,
                                                  const std::set<std::string>& shownSessions);

    // One workspace per window, in the order of the windows' first rows, each paired with the
    // session through which it is focused.
    static std::vector<std::pair<ToolWorkspace, std::string>> tmuxWorkspaces(
        const std::vector<Pane>& panes, const std::map<std::string, ScreenReading>& screens,
        const std::set<std::string>& visible, const std::map<std::string, std::string>& agents);

    // A window's title from its rows: the name the user gave it, else a topic from the titles
    // of panes with a reading, else the name of an agent in it, else tmux's name.
    static std::string windowTitle(const std::vector<const Pane*>& rows,
                                   const std::map<std::string, ScreenReading>& screens,
                                   const std::map<std::string, std::string>& agents);

    // Whether a failure means that no tmux server or no tmux program is there.
    static bool tmuxOffline(const std::string& description);

private:
    // What a kind of poll outcome was, for deciding what to log.
    enum class Kind { none, online, failed, offline };

    struct Listings {
        std::vector<Pane> panes;
        std::vector<Client> clients;
    };

    Awaitable<std::string> tmux(std::vector<std::string> words) const;
    Awaitable<std::vector<Client>> listClients() const;
    // The pane listing and, with `clients`, the client listing, from one run of tmux.
    Awaitable<Listings> listings(bool clients) const;
    Awaitable<void> tmuxReads(Stream<ToolRead>::Sink sink);
    // One poll, with the stream's tracker and process table.
    Awaitable<std::vector<ToolWorkspace>> tmuxPoll(AgentStatusTracker& tracker,
                                                   Processes::Table& processes);
    // The sessions that the clients shown by the frontmost application `front` show.
    std::set<std::string> shownSessions(const std::vector<Client>& clients,
                                        std::int32_t front) const;
    // The clients that run inside a desktop application, with that application.
    std::vector<std::pair<Client, DesktopApp>> candidates(const std::vector<Client>& clients,
                                                          const TerminalApp::Lookup& lookup) const;
    TerminalApp::Lookup lookup() const;

    Executor executor_;
    Options options_;
    // Window id to the session it is focused through, from the last successful poll.
    std::map<std::string, std::string> sessions_;
    Log log_{"tmux"};
};

} // namespace quorvane
