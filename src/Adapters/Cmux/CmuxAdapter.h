#pragma once

#include "Adapters/Cmux/CmuxClient.h"
#include "Async/Asio.h"
#include "Desktop/Opener.h"
#include "Platform/Log.h"
#include "Workspaces/WorkspaceSource.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quorvane {

// One cmux app: its workspaces with the state of the agents in their terminals, read through
// its control socket and its event stream, and the actions that show or make a workspace.
// Every member is used on the adapter's executor.
class CmuxAdapter : public WorkspaceSource {
public:
    // Which app: the display name, its control socket and its application id.
    struct App {
        std::string name;
        std::string socketPath;
        std::string bundleID;
    };

    // The pauses of the readings loop.
    struct Timing {
        // From a wake-up to the list request, so that bursts of events make one request.
        std::chrono::steady_clock::duration coalescing = std::chrono::milliseconds(200);
        // A list request at least this often.
        std::chrono::steady_clock::duration ticker = std::chrono::seconds(10);
        // Before subscribing again after the event stream ended.
        std::chrono::steady_clock::duration resubscribe = std::chrono::seconds(2);
        // Before subscribing again while nothing listens on the socket.
        std::chrono::steady_clock::duration absentRetry = std::chrono::seconds(5);
        // Bounds on each send and receive of a request, and on the silence of the event stream.
        int requestTimeoutSeconds = LineClient::defaultTimeoutSeconds;
        int eventTimeoutSeconds = 60;
    };

    // One workspace of "mobile.workspace.list".
    struct RawWorkspace {
        struct Terminal {
            std::optional<std::string> agentState;
            bool operator==(const Terminal&) const = default;
        };

        std::string id;
        std::string windowID;
        std::string title;
        std::optional<bool> isSelected;
        std::optional<std::int64_t> unreadCount;
        std::optional<std::string> currentDirectory;
        std::vector<Terminal> terminals;

        bool operator==(const RawWorkspace&) const = default;
    };

    // The result of "mobile.workspace.list": {"workspaces": [...]}. Throws DecodingError.
    struct WorkspaceList {
        std::vector<RawWorkspace> workspaces;
        static WorkspaceList decode(const nlohmann::json& json);
    };

    // The result of "workspace.create": {"workspace_id": ...}. Throws DecodingError.
    struct Created {
        std::string workspaceID;
        static Created decode(const nlohmann::json& json);
    };

    // The two released apps, "cmux" and "cmux Nightly", whether or not they are installed.
    static std::vector<App> releasedBuilds(const std::filesystem::path& home);
    static std::vector<std::unique_ptr<CmuxAdapter>>
    releasedBuilds(Executor executor, const std::filesystem::path& home);

    // Opens nothing. `opener` launches the app after a selection when it does not run.
    CmuxAdapter(Executor executor, App app, Opener opener = Opener::standard());
    CmuxAdapter(Executor executor, App app, Opener opener, Timing timing);

    std::string name() const override { return shared_->app.name; }
    const std::string& socketPath() const { return shared_->app.socketPath; }
    const std::string& bundleID() const { return shared_->app.bundleID; }

    // A new stream of readings, delivered only when they change: the first about a coalescing
    // pause after the call, then after events and ticks. Each stream has its own connections.
    Stream<Reading<Workspace>> readings() override;

    // Shows the workspace in its cmux window and brings the app to the front. Throws
    // CmuxError, DecodingError or Command::Failure.
    Awaitable<void> select(std::string workspaceId) override;

    // Makes a cmux workspace in the folder (none: the selected workspace's folder when it is
    // a local one, else cmux's choice), then selects it.
    Awaitable<void> create(std::optional<std::string> folder) override;

    // The workspace of a listed one with the program states reported for its terminals.
    static Workspace workspaceFromRaw(const RawWorkspace& raw, const std::set<std::string>& states);

    // The status that cmux's text for an agent's state means.
    static AgentStatus classifyAgentState(const std::string& text);

    // The window of each workspace as last listed (for tests).
    std::map<std::string, std::string> windows() const { return shared_->windows; }

    // What the adapter and its readings streams share; a stream keeps it alive.
    struct Shared {
        App app;
        Timing timing;
        Log log{"cmux"};
        std::map<std::string, std::string> windows;
    };

    // Lists the workspaces through `client` and replaces the window map with what it lists.
    static Awaitable<std::vector<RawWorkspace>> refreshList(Shared& shared, CmuxClient& client);

private:
    Executor executor_;
    std::shared_ptr<Shared> shared_;
    CmuxClient client_;
    Opener opener_;
};

} // namespace quorvane
