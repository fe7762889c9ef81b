#pragma once

#include "Adapters/Herdr/HerdrClient.h"
#include "Async/Asio.h"
#include "Desktop/DesktopAnswers.h"
#include "Desktop/TerminalApp.h"
#include "Platform/Log.h"
#include "Workspaces/TerminalSource.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// The terminal tool herdr: its workspaces, panes and tab layouts from one session snapshot per
// poll, each pane's terminal device from herdr's process information (asked once per
// terminal), the agent state herdr reports per pane, and focus and create. Every member is used
// on the adapter's executor.
class HerdrAdapter : public TerminalSource {
public:
    // The result of "session.snapshot". Throws DecodingError.
    struct Snapshot {
        struct Workspace {
            std::string workspaceID;
            std::string label;
            bool focused = false;
            std::optional<std::string> activeTabID;
        };
        struct Pane {
            std::string paneID;
            std::string terminalID;
            std::string workspaceID;
            std::string tabID;
            std::string agentStatus;
            std::optional<std::string> foregroundCwd;
            std::optional<std::string> cwd;
        };
        struct Layout {
            std::string tabID;
            bool zoomed = false;
            std::optional<std::string> focusedPaneID;
        };

        std::vector<Workspace> workspaces;
        std::vector<Pane> panes;
        std::vector<Layout> layouts;

        // Reads {"snapshot": {...}}.
        static Snapshot decode(const nlohmann::json& result);
    };

    // The shell process of a pane, from "pane.process_info": {"process_info": {"shell_pid": n}}.
    // Throws DecodingError.
    static std::int32_t shellPID(const nlohmann::json& result);

    // The parameters of "workspace.create": "cwd" only when there is a folder.
    struct CreateParams {
        std::optional<std::string> cwd;
        bool focus = true;
        nlohmann::json json() const;
    };

    // What the adapter asks the desktop; empty members ask the system.
    using Desktop = DesktopAnswers;

    // The pauses of the poll loop.
    struct Timing {
        std::chrono::steady_clock::duration poll = std::chrono::seconds(1);
        std::chrono::steady_clock::duration absentPoll = std::chrono::seconds(5);
        int requestTimeoutSeconds = LineClient::defaultTimeoutSeconds;
    };

    // herdr's control socket in a home folder: ~/.config/herdr/herdr.sock.
    static std::string socketPathIn(const std::filesystem::path& home);

    // Opens nothing.
    HerdrAdapter(Executor executor, std::string socketPath);
    HerdrAdapter(Executor executor, std::string socketPath, Desktop desktop, Timing timing);

    std::string name() const override { return "herdr"; }
    const std::string& socketPath() const { return shared_->socketPath; }

    // A new stream of polls: one ToolRead a second (every 5 s while herdr is not running).
    Stream<ToolRead> readings() override;

    // Focuses the workspace, and the pane when given, then brings the application that runs
    // the herdr client to the front (nothing is activated when none is found). Throws
    // HerdrError, DecodingError or Command::Failure.
    Awaitable<void> focus(std::string workspaceId, std::optional<std::string> terminalId) override;

    // Creates a workspace in the folder (none: the focused workspace's folder when it is a
    // local one, else herdr's choice), focused, and activates herdr's application.
    Awaitable<void> create(std::optional<std::string> folder) override;

    // The tool workspaces of a snapshot: `terminalNames` maps pane ids to terminal names;
    // panes are visible only while herdr is `frontmost`.
    static std::vector<ToolWorkspace>
    herdrWorkspaces(const std::map<std::string, std::string>& terminalNames, bool frontmost,
                    const Snapshot& snapshot);

    // The reading that herdr's "agent_status" stands for, if any.
    static std::optional<ScreenReading> screenReading(const std::string& agentStatus);

    // Whether an argument list is the herdr client's: the program "herdr" with options only,
    // none of them naming a session, a machine or a remote.
    static bool isHerdrClient(const std::vector<std::string>& arguments);

    // What the adapter and its polls share; a poll keeps it alive.
    struct Shared {
        std::string socketPath;
        Desktop desktop;
        Timing timing;
        Log log{"herdr"};
    };

    // The desktop application of the herdr client, if one runs.
    static std::optional<DesktopApp> herdrApplication(const Desktop& desktop);

private:
    Awaitable<void> activate();

    Executor executor_;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<HerdrClient> client_;
    HerdrClient focusClient_;
};

} // namespace quorvane
