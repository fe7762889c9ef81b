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

// Rex, driven through its command-line client `rex`: each poll runs one Lua script inside the
// Rex server that gathers every session's windows and terminal blocks. Every window is a
// workspace, every terminal block a terminal; blocks that report no status of their own are
// read from their screens. Focus and new tab act through the Rex desktop app's client.
class RexAdapter final : public TerminalSource {
public:
    // What the snapshot script prints.
    struct Snapshot {
        struct Pane {
            std::string id{};
            std::optional<std::int32_t> pid{};
            std::optional<std::string> program{};
            std::optional<std::string> title{};
            std::optional<std::string> cwd{};
            std::vector<StatusRecord> records{};
            std::optional<std::string> screen{};

            // Whether a record without an id reports one of the agent states, so that the
            // block tells its agent's state itself.
            bool reportsStatus() const;
            bool operator==(const Pane&) const = default;
        };
        struct Window {
            std::string id{};
            std::optional<std::string> label{};
            std::optional<std::string> zoomed{};
            std::optional<std::string> focused{};
            std::vector<Pane> panes{};
            bool operator==(const Window&) const = default;
        };
        struct Session {
            std::string id{};
            std::optional<std::string> active{};
            std::vector<Window> windows{};
            bool operator==(const Session&) const = default;
        };
        // A connected Rex desktop app client.
        struct App {
            std::string id{};
            std::optional<std::int32_t> pid{};
            std::vector<std::string> sessions{};
            bool operator==(const App&) const = default;
        };

        std::vector<Session> sessions{};
        std::vector<App> apps{};

        // Decodes the script's JSON; throws Command::Failure naming what does not fit.
        static Snapshot decode(std::string_view json);
        bool operator==(const Snapshot&) const = default;
    };

    using Desktop = DesktopAnswers;

    struct Options {
        std::chrono::steady_clock::duration pause = std::chrono::seconds(1);
        // The pause after a poll that found Rex absent.
        std::chrono::steady_clock::duration absentPause = std::chrono::seconds(5);
        Desktop desktop{};
    };

    static constexpr std::chrono::seconds timeout{5};
    // The desktop entry of the Rex app, whose program's folder holds the client.
    static constexpr std::string_view desktopEntryID = "com.superlogical.rex";

    explicit RexAdapter(Executor executor);
    RexAdapter(Executor executor, Options options);

    std::string name() const override { return "Rex"; }
    Stream<ToolRead> readings() override;
    // Shows window `workspaceId` (and block `terminalId`) in the app that shows its session,
    // then brings that app to the front.
    Awaitable<void> focus(std::string workspaceId, std::optional<std::string> terminalId) override;
    // Opens a window with a shell block in the last session, in `folder` or the folder of a
    // window on screen, and brings the app to the front.
    Awaitable<void> create(std::optional<std::string> folder) override;

    // The client: "rex" beside the program of the Rex app's desktop entry when that is an
    // executable file, else "rex" on the search path. Looked up on every call.
    static std::string rexBinaryPath();
    // Runs the client with "--autostart=false" and `arguments`; gives its output. Throws the
    // Command::Failure of the run.
    static Awaitable<std::string> rexRun(std::vector<std::string> arguments);
    // Whether a failure means that no Rex server runs or no client is installed.
    static bool rexAbsent(const std::string& description);
    static std::string_view rexSnapshotScript();
    static std::string_view rexNewTabScript();

    // The JSON text of an object of texts: sorted keys, compact, every "/" written "\/".
    // Throws nlohmann::json::exception when a text is not UTF-8.
    static std::string argumentsText(const std::map<std::string, std::string>& fields);

    // A block's terminal device name, by block id.
    using Ttys = std::map<std::string, std::string>;

    // The blocks on screen in the frontmost app `frontmost`.
    static std::set<std::string> visiblePanes(const Snapshot& snapshot,
                                              std::optional<std::int32_t> frontmost);
    // One workspace per window of every session, in order, each with its session's id.
    static std::vector<std::pair<ToolWorkspace, std::string>>
    workspaces(const std::vector<Snapshot::Session>& sessions,
               const std::vector<Snapshot::App>& apps,
               const std::map<std::string, ScreenReading>& readings, const Ttys& ttys,
               const std::set<std::string>& visible);
    // The label, unless it is empty or Rex's own "Window <last 8 characters of the id>".
    static std::optional<std::string> windowName(const Snapshot::Window& window);
    static std::string paneTopic(const Snapshot::Pane& pane);
    static std::optional<std::string> paneName(const Snapshot::Window& window);
    // The last non-empty part of a program's path, or "".
    static std::string commandName(const std::optional<std::string>& program);
    // The app that shows the session, else the first app.
    static const Snapshot::App* appFor(const std::string& session,
                                       const std::vector<Snapshot::App>& apps);

private:
    // What the latest successful poll left for the actions.
    struct Last {
        struct OnScreen {
            std::string session;
            std::string folder;
        };
        std::map<std::string, std::string> sessions; // window id to session id
        std::optional<std::string> lastSession;
        std::vector<OnScreen> onScreen;
        std::vector<Snapshot::App> apps;
    };
    // What one stream keeps from poll to poll.
    struct PollState {
        AgentStatusTracker tracker;
        std::map<std::string, std::int32_t> devices; // block id to terminal device
        Processes::Table processes;
    };

    Awaitable<void> pollLoop(Stream<ToolRead>::Sink sink);
    Awaitable<std::vector<ToolWorkspace>> poll(PollState& state);
    Awaitable<void> bringToFront(const Snapshot::App& app) const;

    Executor executor_;
    Options options_;
    Last last_;
    Log log_{"rex"};
};

} // namespace quorvane
