/*
 * Checks how Focus chooses what to bring to the front for a workspace and how it then does so.
 * Focus::target weighs the workspace against the open editor windows and a lookup of desktop
 * sessions, and answers with a folder, a link, an application or nothing. The windows come from
 * lock files, which readLockFiles collects and editorWindows parses and filters; Focus::open
 * passes the chosen target to an Opener. Each test gets its own temporary home with a project
 * folder in it.
 */
#include "AgentHooks/Focus.h"

#include "AgentHooks/SessionFixture.h"
#include "Desktop/Opener.h"
#include "Support/FakeLauncher.h"
#include "Support/RunLoop.h"
#include "Support/TempHome.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quorvane {
namespace {

using namespace quorvane::testing;

// Adds one session when none is given, so the workspace always has at least one, as target would
// find it in use.
AgentWorkspace workspace(std::optional<AppRef> app, std::string folder,
                         std::vector<AgentSession> sessions = {}) {
    if (sessions.empty()) {
        AgentSession session;
        session.agent = "Claude Code";
        session.id = "s1";
        session.app = app;
        session.folder = folder;
        sessions.push_back(session);
    }
    return AgentWorkspace{.id = (app ? app->bundleID : "") + ":" + folder,
                          .app = app,
                          .folder = folder,
                          .sessions = std::move(sessions),
                          .workspace = {}};
}

// Leaves app and folder unset; these tests give them on the workspace instead.
AgentSession agentSession(std::string agent, std::string id, std::vector<std::string> roots = {}) {
    AgentSession session;
    session.agent = std::move(agent);
    session.id = std::move(id);
    session.roots = std::move(roots);
    return session;
}

// The lookup for tests in which no session is known to the desktop application.
std::optional<std::string> noDesktopSession(const std::string&) {
    return std::nullopt;
}

// The name matters as much as the id: a window belongs to this application only if its editor is
// called the same.
const AppRef code{"com.microsoft.VSCode", "Visual Studio Code"};

class FocusTest : public ::testing::Test {
protected:
    TempHome home;
    // Built from home, so it has to be declared after it: members are initialised in the order of
    // their declaration.
    std::string folder = (home.path() / "project").string();
    // The folder must really exist, since target does not hand out a missing one.
    void SetUp() override { std::filesystem::create_directories(folder); }
};

// A folder is opened only when a window of the same editor already shows it. Otherwise just the
// application comes to the front, because opening the folder could bring up a window that was not
// there.
TEST_F(FocusTest, AnEditorWindowShowingExactlyTheFolder) {
    auto window = [](std::vector<std::string> folders, std::string editor = "Visual Studio Code") {
        return EditorWindow{std::move(editor), std::move(folders)};
    };
    struct Case {
        const char* name;
        std::vector<EditorWindow> windows;
        std::vector<std::string> roots;
        bool opensFolder;
    };
    // Paths are compared by meaning, so "/./" at the end does no harm. A window with two folders
    // fits only if a session's roots are exactly the workspace's folder.
    const Case cases[] = {
        {"the same folder written differently", {window({folder + "/./"})}, {}, true},
        {"a multi-root window", {window({folder, "/tmp"})}, {}, false},
        {"a multi-root window, but a session's roots are the folder",
         {window({folder, "/tmp"})},
         {folder},
         true},
        {"another editor's window", {window({folder}, "Cursor")}, {}, false},
        {"no window", {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto target =
            Focus::target(workspace(code, folder, {agentSession("Claude Code", "s1", c.roots)}),
                          c.windows, noDesktopSession);
        EXPECT_EQ(target, c.opensFolder ? FocusTarget::folder(code.bundleID, folder)
                                        : FocusTarget::app(code.bundleID));
    }
    // Only an absolute existing folder goes to the opener.
    for (std::string bad : {std::string("-rf"), std::string("relative"), folder + "/missing"}) {
        EXPECT_EQ(Focus::target(workspace(code, bad), {window({bad})}, noDesktopSession),
                  FocusTarget::app(code.bundleID))
            << bad;
    }
    EXPECT_EQ(Focus::target(workspace(code, ""), {window({""})}, noDesktopSession),
              FocusTarget::app(code.bundleID));
}

TEST_F(FocusTest, DesktopAgentLinksAndOtherApplications) {
    const AppRef codex{"com.openai.codex", "Codex"};
    // The session of the other agent comes first, so the link must be found by agent and not by
    // position. Its id is percent-encoded: "/" becomes %2F, the space %20, "?" %3F and "#" %23.
    auto codexWorkspace = workspace(
        codex, folder, {agentSession("Claude Code", "c1"), agentSession("Codex", "thread/1 ?#")});
    EXPECT_EQ(Focus::target(codexWorkspace, {}, noDesktopSession),
              FocusTarget::url("codex://threads/thread%2F1%20%3F%23"));
    EXPECT_EQ(Focus::target(workspace(codex, folder, {agentSession("Claude Code", "c1")}), {},
                            noDesktopSession),
              FocusTarget::app(codex.bundleID));

    const AppRef claude{"com.anthropic.claudefordesktop", "Claude"};
    auto claudeWorkspace = workspace(
        claude, folder, {agentSession("Claude Code", "a"), agentSession("Claude Code", "b")});
    // Knows only "b", so target has to go on to the second session after "a" gives nothing.
    auto continued = [](const std::string& id) -> std::optional<std::string> {
        if (id == "b") {
            return "local_x y&z";
        }
        return std::nullopt;
    };
    EXPECT_EQ(Focus::target(claudeWorkspace, {}, continued),
              FocusTarget::url("claude://code/continue?session=local_x%20y&z"));
    EXPECT_EQ(Focus::target(claudeWorkspace, {}, noDesktopSession),
              FocusTarget::app(claude.bundleID));

    EXPECT_EQ(Focus::target(workspace(AppRef{"org.gnome.Terminal", "Terminal"}, folder), {},
                            noDesktopSession),
              FocusTarget::app("org.gnome.Terminal"));
    // Without an application there is nothing to bring to the front.
    EXPECT_EQ(Focus::target(workspace(std::nullopt, folder), {}, noDesktopSession), std::nullopt);
}

TEST_F(FocusTest, EditorWindowsFromLockFiles) {
    auto ide = home.path() / ".claude" / "ide";
    // A missing folder gives an empty list and no error.
    EXPECT_TRUE(Focus::readLockFiles().empty());
    std::filesystem::create_directories(ide);
    auto write = [&](const char* name, const char* text) { std::ofstream(ide / name) << text; };
    write("1.lock", R"({"pid": 10, "ideName": "Visual Studio Code", "workspaceFolders": ["/a"],
                       "authToken": "x"})");
    write("2.lock", R"({"pid": 11, "ideName": "Cursor", "workspaceFolders": ["/b", "/c"]})");
    write("3.lock", R"({"pid": 12, "ideName": "Gone", "workspaceFolders": ["/d"]})");
    write("4.lock", R"({"pid": 13, "ideName": "Empty", "workspaceFolders": []})");
    write("5.lock", R"({"pid": 14, "workspaceFolders": ["/e"]})");
    // 4294967296 is 2^32 and does not fit the 32-bit pid, so this lock must be dropped and not cut
    // down to 0.
    write("6.lock", R"({"pid": 4294967296, "ideName": "Big", "workspaceFolders": ["/f"]})");
    write("7.lock", "not json");
    write("notes.txt", R"({"pid": 10, "ideName": "Text", "workspaceFolders": ["/g"]})");
    // Neither a folder, a pipe nor a file over a mebibyte is read.
    std::filesystem::create_directories(ide / "8.lock");
    // Opening a pipe for reading would block until someone writes to it, so it has to be
    // recognised before it is opened.
    ASSERT_EQ(::mkfifo((ide / "9.lock").c_str(), 0600), 0);
    std::ofstream(ide / "10.lock") << std::string(1024 * 1024 + 1, ' ');
    auto files = Focus::readLockFiles();
    // These are 1.lock to 7.lock. The one that is not JSON is among them, because the contents are
    // parsed only in editorWindows.
    EXPECT_EQ(files.size(), 7u);
    std::vector<std::int32_t> asked;
    auto windows = Focus::editorWindows(files, [&](std::int32_t pid) {
        // Records the order of the questions; pid 12 is reported as gone, which removes the third
        // window.
        asked.push_back(pid);
        return pid != 12;
    });
    EXPECT_EQ(windows, (std::vector<EditorWindow>{{"Visual Studio Code", {"/a"}},
                                                  {"Cursor", {"/b", "/c"}}}));
    // Liveness is asked only for locks that list folders.
    EXPECT_EQ(asked, (std::vector<std::int32_t>{10, 11, 12}));
}

TEST_F(FocusTest, OpenLaunchesTheEntryOpensTheLinkOrStartsTheApplication) {
    testing::FakeLauncher launcher(home.path(), {"org.test.code"});
    Opener opener = launcher.opener();
    asio::io_context io;
    runLoop(io, Focus::open(FocusTarget::folder("org.test.code", folder), opener));
    runLoop(io, Focus::open(FocusTarget::url("codex://threads/1"), opener));
    // The application does not run, so it is started.
    runLoop(io, Focus::open(FocusTarget::app("org.test.code"), opener));
    // One line for each open, in order: the application with the folder as its argument, the
    // link's handler with the link, and the application alone.
    EXPECT_EQ(launcher.launched(3), "org.test.code " + folder + "\n" +
                                        testing::FakeLauncher::handler +
                                        " codex://threads/1\norg.test.code\n");
}

} // namespace
} // namespace quorvane
