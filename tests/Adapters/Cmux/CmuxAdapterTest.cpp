/*
 * Checks how cmux's raw list becomes workspaces and which requests the select and create actions
 * send. The first tests call static functions and need no socket. The fixture's tests run an
 * adapter against a FakeCmux on a socket in a temporary home, with a FakeLauncher recording the
 * applications started. An action runs to its end before the test reads the recorded requests and
 * launches. The adapter remembers window ids and the fake remembers requests, so the order of
 * actions within a test matters.
 */
#include "Adapters/Cmux/CmuxAdapter.h"

#include "Adapters/Cmux/CmuxError.h"
#include "Support/AdapterRuns.h"
#include "Support/FakeCmux.h"
#include "Support/FakeLauncher.h"
#include "Support/RunLoop.h"
#include "Support/TempHome.h"

#include "Json/DecodingError.h"
#include <gtest/gtest.h>

namespace quorvane {
namespace {

using nlohmann::json;
using testing::FakeCmux;
using testing::FakeLauncher;
using testing::runLoop;
using testing::TempHome;

// One terminal is made for each state, and nullopt stands for a terminal that reports none, which
// is not the same input as an empty state.
CmuxAdapter::RawWorkspace raw(std::vector<std::optional<std::string>> agentStates,
                              std::optional<std::int64_t> unread = std::nullopt) {
    CmuxAdapter::RawWorkspace workspace{.id = "w",
                                        .windowID = "x",
                                        .title = "t",
                                        .isSelected = std::nullopt,
                                        .unreadCount = unread,
                                        .currentDirectory = std::nullopt,
                                        .terminals = {}};
    for (auto& state : agentStates) {
        workspace.terminals.push_back({state});
    }
    return workspace;
}

TEST(CmuxWorkspaces, StatusFromAgentAndProgramStates) {
    struct Case {
        const char* name;
        CmuxAdapter::RawWorkspace workspace;
        std::set<std::string> programStates;
        AgentStatus status;
    };
    // The agent's state decides first whether there is an agent: with only absent or empty states
    // the result is noAgent, even when a program reports "working" or "error". After that a
    // program state can raise the result, so an idle agent with a blocked program is blocked. Done
    // needs unread items: "done" alone gives idle, "done" with 3 unread gives done, and an idle
    // agent with 1 unread gives done only while no program is working. Unknown program states such
    // as "paused" change nothing.
    std::vector<Case> cases = {
        {"no agent state", raw({std::nullopt, ""}), {"working"}, AgentStatus::noAgent},
        {"no terminals", raw({}), {"error"}, AgentStatus::noAgent},
        {"waiting beats thinking",
         raw({"Waiting for input", "Thinking"}),
         {},
         AgentStatus::blocked},
        {"running tool", raw({"Running tool"}), {}, AgentStatus::working},
        {"done alone", raw({"done"}), {}, AgentStatus::idle},
        {"done and unread", raw({"done"}, 3), {}, AgentStatus::done},
        {"idle, none unread", raw({"idle"}, 0), {}, AgentStatus::idle},
        {"permission in capitals", raw({"PERMISSION needed"}), {}, AgentStatus::blocked},
        {"program error", raw({"idle"}), {"error"}, AgentStatus::error},
        {"program done", raw({"idle"}), {"done"}, AgentStatus::idle},
        {"program done, unread", raw({"idle"}, 1), {"done"}, AgentStatus::done},
        {"program working", raw({"idle"}, 1), {"working"}, AgentStatus::working},
        {"program blocked", raw({"idle"}), {"blocked"}, AgentStatus::blocked},
        {"unknown program state", raw({"idle"}), {"paused", ""}, AgentStatus::idle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CmuxAdapter::workspaceFromRaw(c.workspace, c.programStates).status, c.status);
    }
}

TEST(CmuxWorkspaces, DecodesTheList) {
    // The first entry has a member the decoder doesn't know and a terminal without a state; the
    // second has null or absent optional members. Both must decode.
    json result = json::parse(R"({"workspaces": [
        {"id": "a", "window_id": "1", "title": "A", "is_selected": true, "unread_count": 2,
         "current_directory": "/no/such/folder", "terminals": [{"agent_state": "idle"}, {}],
         "extra": [1]},
        {"id": "b", "window_id": "2", "title": "B", "is_selected": null, "terminals": null}
    ]})");
    auto list = CmuxAdapter::WorkspaceList::decode(result);
    ASSERT_EQ(list.workspaces.size(), 2u);
    Workspace a = CmuxAdapter::workspaceFromRaw(list.workspaces[0], {});
    // The status is done because one terminal is idle and 2 items are unread. The folder is passed
    // on although it does not exist, since the conversion makes no check of it.
    EXPECT_EQ(a, (Workspace{.id = "a",
                            .title = "A",
                            .status = AgentStatus::done,
                            .selected = true,
                            .name = std::nullopt,
                            .topic = std::nullopt,
                            .app = std::nullopt,
                            .stale = false,
                            .folder = "/no/such/folder"}));
    Workspace b = CmuxAdapter::workspaceFromRaw(list.workspaces[1], {});
    // A null is_selected reads as not selected, and null terminals read as none, which gives
    // noAgent.
    EXPECT_FALSE(b.selected);
    EXPECT_EQ(b.status, AgentStatus::noAgent);
    EXPECT_EQ(b.folder, std::nullopt);

    // In turn: no list, no window_id, a number as id, an object in place of the array, and a
    // number as agent state. One bad member, even deep in a terminal, rejects the whole list.
    for (const char* bad :
         {R"({})", R"({"workspaces": [{"id": "a", "title": "A"}]})",
          R"({"workspaces": [{"id": 1, "window_id": "1", "title": "A"}]})", R"({"workspaces": {}})",
          R"({"workspaces": [{"id": "a", "window_id": "1", "title": "A",
                                               "terminals": [{"agent_state": 3}]}]})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(CmuxAdapter::WorkspaceList::decode(json::parse(bad)), DecodingError);
    }
}

TEST(CmuxWorkspaces, ReleasedBuilds) {
    // The home folder enters only the first build's socket path; the nightly one is fixed in /tmp,
    // so a temporary home does not isolate it.
    auto apps = CmuxAdapter::releasedBuilds("/home/u");
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0].name, "cmux");
    EXPECT_EQ(apps[0].socketPath, "/home/u/.local/state/cmux/cmux.sock");
    EXPECT_EQ(apps[0].bundleID, "com.cmuxterm.app");
    EXPECT_EQ(apps[1].name, "cmux Nightly");
    EXPECT_EQ(apps[1].socketPath, "/tmp/cmux-nightly.sock");
    EXPECT_EQ(apps[1].bundleID, "com.cmuxterm.app.nightly");
}

class CmuxAdapterTest : public ::testing::Test {
protected:
    TempHome home;
    // Members are built in the order they are declared and destroyed in reverse: the path needs
    // the home, the fake listens at the path, and the adapter uses the io_context and the
    // launcher, so it comes last and goes first.
    std::string path = (home.path() / "cmux.sock").string();
    FakeCmux cmux{path};
    FakeLauncher launcher{home.path(), {"com.cmuxterm.app"}};
    asio::io_context io;
    CmuxAdapter adapter{io.get_executor(), {"cmux", path, "com.cmuxterm.app"}, launcher.opener()};

    // The error text of an action, or "" when it succeeded.
    std::string attempt(std::function<Awaitable<void>()> action) {
        return testing::attemptError(io, std::move(action));
    }

    void list(json workspaces) { cmux.setWorkspaces(std::move(workspaces)); }
};

TEST_F(CmuxAdapterTest, SelectListsOnceForAnUnknownIdThenSelectsFocusesAndActivates) {
    list(json::parse(R"([{"id": "a", "window_id": "1", "title": "A"},
                         {"id": "a", "window_id": "2", "title": "A again"},
                         {"id": "b", "window_id": "3", "title": "B"}])"));
    // No window is known for "a" yet, so this lists first. That one list also teaches the adapter
    // the window of "b", and the second selection goes out without another.
    EXPECT_EQ(attempt([&] { return adapter.select("a"); }), "");
    // The list holds "a" twice, in windows 1 and 2; the first entry wins.
    EXPECT_EQ(adapter.windows(), (std::map<std::string, std::string>{{"a", "1"}, {"b", "3"}}));
    EXPECT_EQ(attempt([&] { return adapter.select("b"); }), "");
    EXPECT_EQ(cmux.server().methods(),
              (std::vector<std::string>{"mobile.workspace.list", "workspace.select", "window.focus",
                                        "workspace.select", "window.focus"}));
    auto selects = cmux.requestsOf("workspace.select");
    EXPECT_EQ(selects[0]["params"], json({{"workspace_id", "a"}, {"window_id", "1"}}));
    EXPECT_EQ(cmux.requestsOf("window.focus")[1]["params"], json({{"window_id", "3"}}));
    // cmux does not run as a desktop application here, so each selection starts it.
    EXPECT_EQ(launcher.launched(2), "com.cmuxterm.app\ncom.cmuxterm.app\n");
}

TEST_F(CmuxAdapterTest, SelectOfAWorkspaceCmuxDoesNotListSendsNothingElse) {
    list(json::parse(R"([{"id": "a", "window_id": "1", "title": "A"}])"));
    // The id is still unknown after the list, so the action ends with an error before anything is
    // selected, focused or started.
    EXPECT_EQ(attempt([&] { return adapter.select("gone"); }), "no cmux workspace gone");
    EXPECT_EQ(cmux.server().methods(), (std::vector<std::string>{"mobile.workspace.list"}));
    EXPECT_EQ(launcher.launched(), "");
}

TEST_F(CmuxAdapterTest, AFailedSelectionStopsThere) {
    list(json::parse(R"([{"id": "a", "window_id": "1", "title": "A"}])"));
    // The error carries a code but no message, so the text expected below ends right after the
    // second colon and its space.
    cmux.scriptReply("workspace.select", {{"ok", false}, {"error", {{"code", "not_found"}}}});
    EXPECT_EQ(attempt([&] { return adapter.select("a"); }), "workspace.select: not_found: ");
    // Focus and launch come after the selection, and its failure must keep both from happening.
    EXPECT_EQ(cmux.count("window.focus"), 0u);
    EXPECT_EQ(launcher.launched(), "");
}

TEST_F(CmuxAdapterTest, CreateFolders) {
    std::string existing = home.path().string();
    struct Case {
        const char* name;
        std::optional<std::string> folder;
        json selected; // the selected workspace's current_directory
        json params;
    };
    // A given folder is sent as it stands, without a look at the disk, and an empty one counts as
    // none. With no folder given, the selected workspace's folder is used, but a missing or
    // relative one is left out, and then params is an empty object.
    std::vector<Case> cases = {
        {"given folder, unchecked",
         "/no/such/folder",
         nullptr,
         {{"working_directory", "/no/such/folder"}}},
        {"empty folder is none", "", nullptr, json::object()},
        {"selected workspace's folder", std::nullopt, existing, {{"working_directory", existing}}},
        {"selected folder missing", std::nullopt, "/no/such/folder", json::object()},
        {"selected folder relative", std::nullopt, "relative", json::object()},
        {"selected without folder", std::nullopt, nullptr, json::object()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json workspaces = json::array();
        // This entry is not selected yet has an existing folder, so taking the folder from the
        // wrong workspace would show in the cases that expect empty params.
        workspaces.push_back(
            {{"id", "other"}, {"window_id", "0"}, {"title", "O"}, {"current_directory", existing}});
        workspaces.push_back({{"id", "s"},
                              {"window_id", "1"},
                              {"title", "S"},
                              {"is_selected", true},
                              {"current_directory", c.selected}});
        // The fake's create reply names the workspace "created". It has to be in the list, because
        // the selection that follows creation looks up its window, 2, there.
        workspaces.push_back({{"id", "created"}, {"window_id", "2"}, {"title", "New"}});
        list(workspaces);
        // The fake keeps its requests across the cases, so the count is taken before each one;
        // exactly one more afterwards means that back() belongs to this case.
        std::size_t before = cmux.count("workspace.create");
        EXPECT_EQ(attempt([&] { return adapter.create(c.folder); }), "");
        auto creates = cmux.requestsOf("workspace.create");
        ASSERT_EQ(creates.size(), before + 1);
        EXPECT_EQ(creates.back()["params"], c.params);
        EXPECT_EQ(cmux.requestsOf("workspace.select").back()["params"],
                  json({{"workspace_id", "created"}, {"window_id", "2"}}));
    }
}

TEST_F(CmuxAdapterTest, CreateReplies) {
    // The result has an id, but under another name than the one create reads, so decoding fails
    // and there is no workspace to select.
    cmux.scriptReply("workspace.create", {{"ok", true}, {"result", {{"id", "x"}}}});
    EXPECT_EQ(attempt([&] { return adapter.create("/f"); }),
              "The member \"workspace_id\" is missing.");
    // A create without a result is an error even though ok is true, since the new workspace's id
    // is needed next.
    cmux.scriptReply("workspace.create", {{"ok", true}});
    EXPECT_EQ(attempt([&] { return adapter.create("/f"); }), "workspace.create: no result");
    EXPECT_EQ(cmux.count("workspace.select"), 0u);
}

TEST_F(CmuxAdapterTest, ActionsWithoutCmux) {
    cmux.server().stop();
    // The error is caught here because attempt returns only its text, and this test also needs
    // appAbsent. The lambda is kept in a variable: its coroutine reaches the captures through the
    // lambda object, which therefore has to live until the run ends.
    auto body = [&]() -> Awaitable<bool> {
        try {
            co_await adapter.select("a");
        } catch (const CmuxError& error) {
            // rfind with position 0 yields 0 only if the text starts with the prefix. The system's
            // reason after "connect: " is left open.
            EXPECT_EQ(error.description().rfind("cmux socket " + path + ": connect: ", 0), 0u);
            co_return error.appAbsent();
        }
        // Reached only if no CmuxError was thrown, which makes the expectation below fail.
        co_return false;
    };
    EXPECT_TRUE(runLoop(io, body()));
}

} // namespace
} // namespace quorvane
