/*
 * Drives a cmux app over its socket and turns its JSON answers into workspaces with one agent
 * status each. Listing the workspaces also replaces the shared map from workspace id to window id,
 * which selecting reads because its requests name both. Creating a workspace ends by selecting it,
 * and as its id is normally not in the map yet, that makes one more listing. The decoders throw on
 * a wrong shape, and the error passes through the coroutine to its caller.
 */
#include "Adapters/Cmux/CmuxAdapter.h"

#include "Adapters/Cmux/CmuxError.h"
#include "Desktop/TerminalApp.h"
#include "Text/Unicode.h"
#include "Workspaces/LocalFolder.h"
#include "Workspaces/ToolWorkspace.h"

#include "Json/JsonReading.h"
#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <string_view>

namespace quorvane {

namespace {

void expectList(const nlohmann::json& value, const std::string& key) {
    if (!value.is_array()) {
        throw DecodingError(DecodingError::Kind::typeMismatch,
                            "The value of \"" + key + "\" should be a list.");
    }
}

CmuxAdapter::RawWorkspace decodeWorkspace(const nlohmann::json& json) {
    decoding::expectObject(json, "A workspace");
    CmuxAdapter::RawWorkspace raw;
    raw.id = decoding::requiredString(json, "id");
    raw.windowID = decoding::requiredString(json, "window_id");
    raw.title = decoding::requiredString(json, "title");
    raw.isSelected = decoding::optionalFlag(json, "is_selected");
    raw.unreadCount = decoding::optionalInteger(json, "unread_count");
    raw.currentDirectory = decoding::optionalString(json, "current_directory");
    // Absent and null both mean no terminals; any other value that is not a list throws.
    const auto* terminals = decoding::member(json, "terminals");
    if (terminals != nullptr && !terminals->is_null()) {
        expectList(*terminals, "terminals");
        for (const auto& terminal : *terminals) {
            decoding::expectObject(terminal, "A terminal");
            // A terminal with no agent_state is still added, with an empty optional.
            raw.terminals.push_back({decoding::optionalString(terminal, "agent_state")});
        }
    }
    return raw;
}

// Matches inside longer words too, so "input" is found in "awaiting_input". The text must already
// be lower case, as the words are.
bool containsAny(const std::string& text, const std::array<std::string_view, 4>& words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view word) { return text.find(word) != std::string::npos; });
}

} // namespace

CmuxAdapter::WorkspaceList CmuxAdapter::WorkspaceList::decode(const nlohmann::json& json) {
    decoding::expectObject(json, "The result");
    const auto& workspaces = decoding::required(json, "workspaces");
    expectList(workspaces, "workspaces");
    WorkspaceList list;
    // An entry that fails to decode throws out of the loop, so a partial list is never returned.
    for (const auto& workspace : workspaces) {
        list.workspaces.push_back(decodeWorkspace(workspace));
    }
    return list;
}

CmuxAdapter::Created CmuxAdapter::Created::decode(const nlohmann::json& json) {
    decoding::expectObject(json, "The result");
    return {decoding::requiredString(json, "workspace_id")};
}

std::vector<CmuxAdapter::App> CmuxAdapter::releasedBuilds(const std::filesystem::path& home) {
    return {
        {"cmux", (home / ".local/state/cmux/cmux.sock").string(), "com.cmuxterm.app"},
        {"cmux Nightly", "/tmp/cmux-nightly.sock", "com.cmuxterm.app.nightly"},
    };
}

std::vector<std::unique_ptr<CmuxAdapter>>
CmuxAdapter::releasedBuilds(Executor executor, const std::filesystem::path& home) {
    std::vector<std::unique_ptr<CmuxAdapter>> adapters;
    for (auto& app : releasedBuilds(home)) {
        adapters.push_back(std::make_unique<CmuxAdapter>(executor, std::move(app)));
    }
    return adapters;
}

CmuxAdapter::CmuxAdapter(Executor executor, App app, Opener opener)
    : CmuxAdapter(std::move(executor), std::move(app), std::move(opener), Timing{}) {}

// The app is moved into shared_, so client_ takes the socket path from there and shared_ has to be
// initialised first.
CmuxAdapter::CmuxAdapter(Executor executor, App app, Opener opener, Timing timing)
    : executor_(std::move(executor)),
      shared_(
          std::make_shared<Shared>(Shared{.app = std::move(app), .timing = timing, .windows = {}})),
      client_(shared_->app.socketPath, timing.requestTimeoutSeconds), opener_(std::move(opener)) {}

// Both references must outlive the coroutine. The map is replaced only after the answer has
// decoded, so a failed call leaves the earlier one in place. If an id came twice, emplace would
// keep the first window.
Awaitable<std::vector<CmuxAdapter::RawWorkspace>> CmuxAdapter::refreshList(Shared& shared,
                                                                           CmuxClient& client) {
    CmuxClient::Params none;
    nlohmann::json result = co_await client.call("mobile.workspace.list", none);
    WorkspaceList list = WorkspaceList::decode(result);
    std::map<std::string, std::string> windows;
    for (const auto& workspace : list.workspaces) {
        windows.emplace(workspace.id, workspace.windowID);
    }
    shared.windows = std::move(windows);
    co_return std::move(list.workspaces);
}

// Uses the known window if there is one, else lists once and throws if the id is still absent. The
// adapter must outlive the coroutine, which uses client_ and opener_ after its waits.
Awaitable<void> CmuxAdapter::select(std::string workspaceId) {
    auto shared = shared_;
    std::optional<std::string> window;
    if (auto found = shared->windows.find(workspaceId); found != shared->windows.end()) {
        window = found->second;
    } else {
        auto listed = co_await refreshList(*shared, client_);
        auto same = std::find_if(listed.begin(), listed.end(),
                                 [&](const RawWorkspace& raw) { return raw.id == workspaceId; });
        if (same == listed.end()) {
            throw CmuxError("no cmux workspace " + workspaceId);
        }
        window = same->windowID;
    }
    // Each step is awaited before the next, so if selecting throws, no window is focused and the
    // app is not activated.
    CmuxClient::Params selection{{"workspace_id", workspaceId}, {"window_id", *window}};
    co_await client_.send("workspace.select", selection);
    CmuxClient::Params focus{{"window_id", *window}};
    co_await client_.send("window.focus", focus);
    co_await TerminalApp::activate(shared->app.bundleID, opener_);
}

Awaitable<void> CmuxAdapter::create(std::optional<std::string> folder) {
    auto shared = shared_;
    CmuxClient::Params params;
    // An empty folder counts as none given. The selected workspace's folder then stands in if
    // localFolder() accepts it; otherwise the request goes out without working_directory.
    if (folder && !folder->empty()) {
        params["working_directory"] = *folder;
    } else {
        auto listed = co_await refreshList(*shared, client_);
        auto selected = std::find_if(listed.begin(), listed.end(), [](const RawWorkspace& raw) {
            return raw.isSelected.value_or(false);
        });
        if (selected != listed.end()) {
            if (auto local = localFolder(selected->currentDirectory)) {
                params["working_directory"] = *local;
            }
        }
    }
    nlohmann::json result = co_await client_.call("workspace.create", params);
    Created created = Created::decode(result);
    co_await select(created.workspaceID);
}

// The blocked words are tested first, so "Running, needs input" is blocked although it also
// contains "running". Text with none of the words, such as "ready", is idle.
AgentStatus CmuxAdapter::classifyAgentState(const std::string& text) {
    std::string lower = text::lowercased(text);
    if (containsAny(lower, {"input", "permission", "approval", "question"})) {
        return AgentStatus::blocked;
    }
    if (containsAny(lower, {"running", "thinking", "reading", "working"})) {
        return AgentStatus::working;
    }
    return AgentStatus::idle;
}

Workspace CmuxAdapter::workspaceFromRaw(const RawWorkspace& raw,
                                        const std::set<std::string>& states) {
    std::vector<AgentStatus> statuses;
    for (const auto& state : states) {
        if (auto status = recordStatus(state)) {
            statuses.push_back(*status);
        }
    }
    // The record states count only beside a terminal that reports an agent. With no non-empty
    // agent_state the result is noAgent, whatever the states gave.
    bool anyAgent = false;
    for (const auto& terminal : raw.terminals) {
        if (terminal.agentState && !terminal.agentState->empty()) {
            statuses.push_back(classifyAgentState(*terminal.agentState));
            anyAgent = true;
        }
    }
    AgentStatus status = AgentStatus::noAgent;
    if (anyAgent) {
        status = maxAgentStatus(statuses).value_or(AgentStatus::noAgent);
        // Unread items turn only idle into done: with an unread count of 2, idle becomes done but
        // working stays working. A missing count is taken as 0.
        if (status == AgentStatus::idle && raw.unreadCount.value_or(0) > 0) {
            status = AgentStatus::done;
        }
    }
    return Workspace{.id = raw.id,
                     .title = raw.title,
                     .status = status,
                     .selected = raw.isSelected.value_or(false),
                     .name = std::nullopt,
                     .topic = std::nullopt,
                     .app = std::nullopt,
                     .stale = false,
                     .folder = raw.currentDirectory};
}

} // namespace quorvane
