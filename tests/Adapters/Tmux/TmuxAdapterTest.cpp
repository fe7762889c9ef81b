// The adapter against a real tmux server of its own, with stand-in agents in its panes and
// tmux clients attached on pseudo-terminals.
#include "Adapters/Tmux/TmuxAdapter.h"

#include "Process/Command.h"
#include "Support/AdapterRuns.h"
#include "Support/Eventually.h"
#include "Support/RunLoop.h"
#include "Support/TestChild.h"
#include "Support/TmuxServer.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using testing::environmentWith;
using testing::eventually;
using testing::runLoop;
using testing::TestChild;
using testing::TmuxServer;
using Lists = std::vector<std::vector<std::string>>;

std::filesystem::path screen(const std::string& agent, const std::string& name) {
    return std::filesystem::path(QUORVANE_TEST_DATA) / "AgentStatus" / "screens" / agent /
           (name + ".txt");
}

// The last line of a file that has text.
std::string lastLine(const std::filesystem::path& file) {
    // Lines of spaces alone are passed over, because a saved screen may end in blank rows that
    // would match anywhere. A file without text gives an empty string.
    std::ifstream in(file);
    std::string line, last;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" ") != std::string::npos) {
            last = line;
        }
    }
    return last;
}

// The adapter sees the desktop through callbacks that read this fixture's members, so a test
// changes `front` or `apps` to change what the adapter finds. tmux itself is real: tests set it up
// through `server` and check the outcome by asking it again.
class TmuxAdapterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no sessions are made on a
        // server that isn't private.
        ASSERT_TRUE(testing::tmuxIsPrivate());
        // The observer holds a pointer to this fixture, so TearDown must put the former one back
        // before the fixture is gone.
        previousObserver = Log::setObserver([this](const Log::Entry& entry) {
            if (entry.category == "tmux") {
                logged.push_back(entry);
            }
        });
        project = server.folder() / "project";
        std::filesystem::create_directories(project);
        // A real program named like the agent (a copy of sleep), and a script whose name only
        // its arguments show.
        std::filesystem::copy_file("/bin/sleep", server.bin() / "claude");
        std::filesystem::copy_file("/bin/sleep", server.bin() / "gemini");
        // The script prints the screen file itself and keeps its shell while the sleep runs, so
        // tmux reports the pane's command as "sh" and not "codex".
        server.script("codex", "cat \"$1\"; sleep 100000");
    }
    void TearDown() override { Log::setObserver(previousObserver); }

    // A pane command that prints a screen, then runs the stand-in `agent`.
    static std::string agentCommand(const std::string& agent, const std::string& fixture) {
        // The screen is printed before the agent takes over. With exec the agent replaces the
        // pane's shell, so tmux reports the agent's name as the current command; the number is the
        // time that the copied sleep waits.
        return "cat '" + screen(agent, fixture).string() + "'; exec " + agent + " 100000";
    }

    void waitForScreen(const std::string& pane, const std::string& agent,
                       const std::string& fixture, const std::string& command) {
        std::string line = lastLine(screen(agent, fixture));
        // Both conditions are needed. The last line shows that the whole screen has been printed,
        // and the command shows that the agent has started, which happens after the printing.
        ASSERT_TRUE(eventually([&] {
            return server.tmux({"capture-pane", "-p", "-t", pane}).find(line) !=
                       std::string::npos &&
                   server.display(pane, "#{pane_current_command}") == command;
        })) << pane;
    }

    // Window work:0 holds claude (blocked) and codex (working) side by side; work:1, named
    // "notes", holds gemini (idle). Session "side" has a window of its own and work:0
    // linked in.
    void makeSessions() {
        // The size is set because a detached session has no client to take it from. 59 rows and
        // tmux's one status line make up the 60 rows of the terminals in `attach`, so attaching
        // doesn't resize the panes.
        server.tmux({"new-session", "-d", "-s", "main", "-x", "220", "-y", "59", "-c",
                     project.string(), agentCommand("claude", "blocked-bash-permission")});
        claudeWindow = server.display("main:0", "#{window_id}");
        // The id must be read before the split, which makes the new pane the active one. The same
        // query then gives the codex pane.
        claudePane = server.display("main:0", "#{pane_id}");
        server.tmux({"split-window", "-h", "-t", claudePane, "-c", project.string(),
                     "codex '" + screen("codex", "working-status").string() + "'"});
        codexPane = server.display("main:0", "#{pane_id}");
        server.tmux({"new-window", "-t", "main:1", "-c", project.string(),
                     agentCommand("gemini", "idle-message-box")});
        notesWindow = server.display("main:1", "#{window_id}");
        geminiPane = server.display("main:1", "#{pane_id}");
        // Naming a window by hand turns off tmux's automatic renaming for it. That is how this
        // window has a name of its own, while the claude window counts as unnamed.
        server.tmux({"rename-window", "-t", notesWindow, "notes"});
        // Opening main:1 made it the current window, so this goes back, and a client attached to
        // "main" shows the two agents.
        server.tmux({"select-window", "-t", claudeWindow});
        server.tmux({"new-session", "-d", "-s", "side", "-x", "220", "-y", "59"});
        otherWindow = server.display("side:0", "#{window_id}");
        // Linking also selects the linked window, so the next command returns "side" to its own
        // window. Without that, a client on "side" would show the agents too.
        server.tmux({"link-window", "-a", "-s", claudeWindow, "-t", "side:0"});
        server.tmux({"select-window", "-t", "side:0"});
        // The wait comes last, so that the agents start side by side. The codex pane is expected
        // to run "sh", since its agent is a script.
        waitForScreen(claudePane, "claude", "blocked-bash-permission", "claude");
        waitForScreen(codexPane, "codex", "working-status", "sh");
        waitForScreen(geminiPane, "gemini", "idle-message-box", "gemini");
    }

    // A tmux client attached to `session` in a terminal of its own, which the desktop takes
    // for the application `appID`.
    TestChild& attach(const std::string& session, const std::string& appID) {
        // The count is taken before the start and compared with the count after, so this works for
        // a second client as well. It returns once tmux lists the new client.
        std::size_t before = clientCount();
        // Each child is held by pointer, so the returned reference stays valid when a later attach
        // makes the vector grow.
        clients.push_back(std::make_unique<TestChild>(
            TestChild::Spec{.arguments = {"tmux", "-u", "attach-session", "-t", session},
                            .environment = environmentWith(server.environment()),
                            .terminal = TestChild::Terminal{220, 60}}));
        TestChild& client = *clients.back();
        // The client's own process stands for the application, so setting `front` to its pid puts
        // that terminal in front.
        apps[client.pid()] = DesktopApp{client.pid(), appID, appID};
        EXPECT_TRUE(eventually([&] { return clientCount() > before; }));
        return client;
    }

    // tmux prints one line for each client, so the newlines are the clients.
    std::size_t clientCount() {
        std::string listing = server.tmux({"list-clients", "-F", "#{client_pid}"});
        return static_cast<std::size_t>(std::count(listing.begin(), listing.end(), '\n'));
    }

    // A format's value for what the client of process `pid` shows.
    std::string shownBy(pid_t pid, const std::string& format) {
        // The separator is part of the match, so pid 12 doesn't take the line of pid 123. The
        // value is cut at the first separator and may contain more of them; it is empty if the
        // client is no longer listed.
        std::istringstream listing(server.tmux({"list-clients", "-F", "#{client_pid}|" + format}));
        std::string line;
        while (std::getline(listing, line)) {
            if (line.starts_with(std::to_string(pid) + "|")) {
                return line.substr(line.find('|') + 1);
            }
        }
        return "";
    }

    // The short pauses keep tests that wait for several polls quick. The callbacks capture the
    // fixture, so an adapter made from these options must not outlive it.
    TmuxAdapter::Options options() {
        TmuxAdapter::Options made;
        made.pause = 20ms;
        made.absentPause = 40ms;
        // Zero and negative values mean that no application is in front; -1 is the starting value.
        made.desktop.frontmost = [this]() -> std::optional<std::int32_t> {
            std::int32_t pid = front.load();
            return pid > 0 ? std::optional(pid) : std::nullopt;
        };
        made.desktop.application = [this](std::int32_t pid) -> std::optional<DesktopApp> {
            auto found = apps.find(pid);
            return found == apps.end() ? std::nullopt : std::optional(found->second);
        };
        // The application is taken by value, so the coroutine owns its copy. Its id is noted for
        // tests to compare the applications brought up and their order.
        made.desktop.bringToFront = [this](DesktopApp app) -> Awaitable<void> {
            broughtToFront.push_back(app.id);
            co_return;
        };
        return made;
    }

    // The first `count` reads of a new stream; `between` runs after each read.
    std::vector<ToolRead> reads(TmuxAdapter& adapter, std::size_t count,
                                const std::function<void(std::size_t)>& between = {}) {
        // The stream is new, but the adapter stays the same, so what it learned in these reads is
        // still there for a later `focus` or `create`.
        return testing::firstReads<ToolRead>(io, adapter, count, between);
    }

    // Runs the action to its end and gives the error's message, or an empty string when it
    // succeeds.
    std::string failure(Awaitable<void> action) {
        return testing::commandFailure(io, std::move(action));
    }

    std::vector<std::string> messages(Log::Level level) const {
        std::vector<std::string> out;
        for (const auto& entry : logged) {
            if (entry.level == level) {
                out.push_back(entry.message);
            }
        }
        return out;
    }

    // Members are destroyed in reverse order, so the attached clients go before the server that
    // they are attached to.
    TmuxServer server;
    std::filesystem::path project;
    asio::io_context io;
    std::atomic<std::int32_t> front{-1};
    std::map<std::int32_t, DesktopApp> apps;
    std::vector<std::string> broughtToFront;
    std::vector<std::unique_ptr<TestChild>> clients;
    std::vector<Log::Entry> logged;
    Log::Observer previousObserver;
    std::string claudeWindow, notesWindow, otherWindow, claudePane, codexPane, geminiPane;
};

// The pointer leads into the given list, so the read that owns the list must be kept for as long
// as it is used. An unknown id gives null, which tests assert on before they go on.
const ToolWorkspace* find(const std::vector<ToolWorkspace>& workspaces, const std::string& id) {
    for (const auto& workspace : workspaces) {
        if (workspace.id == id) {
            return &workspace;
        }
    }
    return nullptr;
}

// The reference leads into `read`, which is why tests first copy a read into a local variable. For
// an offline or failed reading the check fails and an empty static list is returned, so that the
// caller can go on without a crash.
const std::vector<ToolWorkspace>& online(const ToolRead& read) {
    static const std::vector<ToolWorkspace> none;
    const auto* value = std::get_if<Reading<ToolWorkspace>::Online>(&read.reading.value);
    EXPECT_NE(value, nullptr);
    return value ? value->items : none;
}

// The first read is checked window by window: the agents' window on show in front, a named window
// behind it, and a plain shell in a session without a client.
TEST_F(TmuxAdapterTest, ReadsAgentsFromTheirPanesScreens) {
    makeSessions();
    TestChild& terminal = attach("main", "org.example.Terminal");
    front = terminal.pid();
    TmuxAdapter adapter(io.get_executor(), options());
    auto before = std::chrono::system_clock::now();
    auto read = reads(adapter, 1).at(0);
    EXPECT_GE(read.at, before);
    const auto& workspaces = online(read);
    // "main" has two windows and "side" one of its own. Counting the linked window in both
    // sessions would give four.
    ASSERT_EQ(workspaces.size(), 3u);

    // The linked window is listed once, through its first session.
    const ToolWorkspace* agents = find(workspaces, claudeWindow);
    ASSERT_NE(agents, nullptr);
    // The window has no name of its own, so the title comes from an agent in it. The named window
    // below keeps "notes" even though gemini runs there.
    EXPECT_EQ(agents->title, "Claude Code");
    EXPECT_EQ(agents->name, std::nullopt);
    EXPECT_TRUE(agents->selected);
    EXPECT_EQ(agents->folder, project.string());
    ASSERT_EQ(agents->terminals.size(), 2u);
    const auto& claude = agents->terminals[0];
    const auto& codex = agents->terminals[1];
    EXPECT_EQ(claude.id, claudePane);
    ASSERT_TRUE(claude.tty);
    // The name comes without the leading /dev/, as Linux numbers its pseudo-terminals under pts/.
    EXPECT_TRUE(claude.tty->starts_with("pts/")) << *claude.tty;
    EXPECT_TRUE(claude.visible);
    ASSERT_TRUE(claude.screen);
    EXPECT_EQ(claude.screen->state, ScreenReading::State::blocked);
    EXPECT_EQ(codex.id, codexPane);
    ASSERT_TRUE(codex.screen);
    EXPECT_EQ(codex.screen->state, ScreenReading::State::working);
    // Both panes lie side by side in the window on show, so both are visible, not just the active
    // one.
    EXPECT_TRUE(codex.visible);

    const ToolWorkspace* notes = find(workspaces, notesWindow);
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->title, "notes");
    EXPECT_EQ(notes->name, "notes");
    EXPECT_FALSE(notes->selected);
    ASSERT_EQ(notes->terminals.size(), 1u);
    ASSERT_TRUE(notes->terminals[0].screen);
    EXPECT_EQ(notes->terminals[0].screen->state, ScreenReading::State::idle);
    EXPECT_FALSE(notes->terminals[0].visible);

    // A pane without an agent has no reading; "side" is shown by no client.
    const ToolWorkspace* shell = find(workspaces, otherWindow);
    ASSERT_NE(shell, nullptr);
    EXPECT_FALSE(shell->selected);
    EXPECT_EQ(shell->terminals.at(0).screen, std::nullopt);
    EXPECT_FALSE(shell->terminals.at(0).visible);

    // With no frontmost application, or one that shows no tmux client, nothing is visible.
    for (std::int32_t frontmost : {-1, ::getpid()}) {
        front = frontmost;
        auto again = reads(adapter, 1).at(0);
        for (const auto& workspace : online(again)) {
            for (const auto& pane : workspace.terminals) {
                EXPECT_FALSE(pane.visible) << pane.id;
            }
        }
    }
    EXPECT_TRUE(logged.empty());
}

TEST_F(TmuxAdapterTest, CapturesOnlyAgentPanesAndGoesOnWhenACaptureFails) {
    makeSessions();
    // tmux itself, with every screen capture noted; and one whose captures fail.
    auto captures = server.folder() / "captures";
    auto made = options();
    // Spaces are put around the joined arguments so that the pattern matches a whole word at
    // either end too. "$5" is where the adapter's capture command has its target pane, so another
    // order of its arguments would change what is noted. Every command then goes on to the real
    // tmux.
    made.program =
        server.script("noting-tmux", "case \" $* \" in *' capture-pane '*) echo \"$5\" >> '" +
                                         captures.string() + "';; esac\nexec tmux \"$@\"");
    TmuxAdapter noting(io.get_executor(), made);
    online(reads(noting, 1).at(0));
    std::ifstream noted(captures);
    // A set, since it matters which panes were captured, not how often or in what order.
    std::set<std::string> targets;
    for (std::string line; std::getline(noted, line);) {
        targets.insert(line);
    }
    EXPECT_EQ(targets, (std::set<std::string>{claudePane, codexPane, geminiPane}));

    // Captures alone fail here and the other commands still reach tmux. The reading must stay
    // online, with the agent's title but no screen state, and nothing may be logged.
    made.program =
        server.script("failing-capture-tmux", "case \" $* \" in *' capture-pane '*) exit 1;; esac\n"
                                              "exec tmux \"$@\"");
    TmuxAdapter failing(io.get_executor(), made);
    auto read = reads(failing, 1).at(0);
    const auto& workspaces = online(read);
    ASSERT_EQ(workspaces.size(), 3u);
    const ToolWorkspace* agents = find(workspaces, claudeWindow);
    ASSERT_NE(agents, nullptr);
    EXPECT_EQ(agents->title, "Claude Code");
    EXPECT_EQ(agents->terminals.at(0).screen, std::nullopt);
    EXPECT_TRUE(logged.empty());
}

// The window with claude is linked into both sessions, and each session has a client. The window
// belongs to "main", through which it is listed first, so the older client must be switched
// although the other is more recent.
TEST_F(TmuxAdapterTest, FocusSwitchesTheClientThatShowsTheWindowsSession) {
    makeSessions();
    TestChild& older = attach("main", "org.example.Older");
    std::this_thread::sleep_for(1100ms); // client activity counts in seconds
    TestChild& newer = attach("side", "org.example.Newer");
    TmuxAdapter adapter(io.get_executor(), options());

    // Nothing is known before a poll has listed the window.
    EXPECT_EQ(failure(adapter.focus(notesWindow, std::nullopt)), "no tmux window " + notesWindow);
    reads(adapter, 1);
    EXPECT_EQ(failure(adapter.focus("@999", std::nullopt)), "no tmux window @999");

    // This moves "main" away from the claude window and makes codex the active pane there, so the
    // focus has to change both the window and the pane to pass.
    server.tmux({"select-window", "-t", notesWindow});
    server.tmux({"select-pane", "-t", codexPane});
    EXPECT_EQ(failure(adapter.focus(claudeWindow, claudePane)), "");
    EXPECT_EQ(shownBy(older.pid(), "#{window_id} #{pane_id}"), claudeWindow + " " + claudePane);
    EXPECT_EQ(shownBy(newer.pid(), "#{session_name}"), "side");
    EXPECT_EQ(broughtToFront, std::vector<std::string>{"org.example.Older"});

    // Without a pane only the window is switched.
    EXPECT_EQ(failure(adapter.focus(notesWindow, std::nullopt)), "");
    EXPECT_EQ(shownBy(older.pid(), "#{window_id}"), notesWindow);

    // A pane that is gone fails after the switch, before the application is brought up.
    EXPECT_NE(failure(adapter.focus(claudeWindow, std::string("%999"))), "");
    // The two are from the successful calls before. The failed one must not add a third.
    EXPECT_EQ(broughtToFront.size(), 2u);

    // Clients outside desktop applications (such as a login over SSH) are no candidates.
    apps.clear();
    EXPECT_EQ(failure(adapter.focus(claudeWindow, std::nullopt)),
              "no terminal on this computer shows tmux");
    EXPECT_EQ(failure(adapter.create(std::nullopt)), "no terminal on this computer shows tmux");
}

TEST_F(TmuxAdapterTest, CreateOpensAWindowInTheMostRecentClientsSession) {
    makeSessions();
    attach("main", "org.example.Older");
    std::this_thread::sleep_for(1100ms);
    TestChild& newer = attach("side", "org.example.Newer");
    front = -1; // the frontmost application plays no part
    TmuxAdapter adapter(io.get_executor(), options());
    // "#" starts a format in tmux, so a folder passed on as it is would be expanded and come out
    // wrong.
    auto folder = server.folder() / "a#b";
    std::filesystem::create_directories(folder);

    // "side" is expected because its client attached more than a second after the one on "main".
    EXPECT_EQ(failure(adapter.create(folder.string())), "");
    EXPECT_EQ(shownBy(newer.pid(), "#{session_name} #{pane_current_path}"),
              "side " + folder.string());
    EXPECT_EQ(broughtToFront, std::vector<std::string>{"org.example.Newer"});

    // Without a folder the client's own folder is taken, "#" doubled for tmux.
    std::string windows = server.tmux({"list-windows", "-t", "side"});
    EXPECT_EQ(failure(adapter.create(std::nullopt)), "");
    EXPECT_EQ(shownBy(newer.pid(), "#{pane_current_path}"), folder.string());
    // The folder is the same as before the call, so it alone wouldn't prove that anything was
    // opened. The changed window list does.
    EXPECT_NE(server.tmux({"list-windows", "-t", "side"}), windows);
}

TEST_F(TmuxAdapterTest, OneStreamFollowsAnAgentThatStartsAndStopsInAShell) {
    // The interactive shell has job control, which the suspension below depends on; exec makes it
    // the pane's own process.
    server.tmux({"new-session", "-d", "-s", "solo", "-x", "120", "-y", "40", "exec sh -i"});
    std::string pane = server.display("solo:0", "#{pane_id}");
    std::int32_t tty = Processes::terminalNamed(server.display(pane, "#{pane_tty}")).value_or(0);
    // True when the shell is the sole process in the terminal's foreground, so neither a starting
    // nor a running agent counts.
    auto shellInFront = [&] { return Processes::foregroundArguments(tty) == Lists{{"sh", "-i"}}; };
    ASSERT_TRUE(eventually(shellInFront));
    TmuxAdapter adapter(io.get_executor(), options());
    // The callback runs between reads, so a change made after read 2 shows from read 3 on. Reads 1
    // and 2 see the shell, 3 and 4 the agent, 5 and 6 the shell again. Each change is waited for
    // before the next poll, so the order of the titles is fixed.
    auto all = reads(adapter, 6, [&](std::size_t count) {
        if (count == 2) {
            server.tmux({"send-keys", "-t", pane,
                         "codex '" + screen("codex", "working-status").string() + "'", "Enter"});
            waitForScreen(pane, "codex", "working-status", "sh");
        } else if (count == 4) {
            // Suspended: the agent's processes stay, the shell has the terminal again.
            server.tmux({"send-keys", "-t", pane, "C-z"});
            ASSERT_TRUE(eventually(shellInFront));
        }
    });
    std::vector<std::string> titles;
    for (const auto& read : all) {
        titles.push_back(online(read).at(0).title);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"sh", "sh", "Codex", "Codex", "sh", "sh"}));
}

TEST_F(TmuxAdapterTest, NoServerIsOfflineUntilOneStarts) {
    TmuxAdapter adapter(io.get_executor(), options());
    auto all = reads(adapter, 6, [&](std::size_t count) {
        if (count == 3) {
            server.tmux({"new-session", "-d", "-s", "late"});
        }
    });
    // The server starts after the third read, so the indexes 0 to 2 are offline and the fourth
    // read is the first one online.
    for (std::size_t at = 0; at < 3; ++at) {
        EXPECT_EQ(all[at].reading, Reading<ToolWorkspace>::offline()) << at;
    }
    ASSERT_EQ(online(all[3]).size(), 1u);
    auto errors = messages(Log::Level::error);
    // Three polls found no server, but the error is logged once, when the state changes. The
    // return is logged once as well, though three reads succeed.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("tmux: ")) << errors[0];
    EXPECT_TRUE(TmuxAdapter::tmuxOffline(errors[0])) << errors[0];
    EXPECT_EQ(messages(Log::Level::info), std::vector<std::string>{"tmux is back"});
}

// A program that can't be found counts as offline and not as a failed reading, and three such
// polls log one error.
TEST_F(TmuxAdapterTest, MissingTmuxIsOffline) {
    auto made = options();
    made.program = "quorvane-absent-tmux";
    TmuxAdapter adapter(io.get_executor(), made);
    auto all = reads(adapter, 3);
    for (const auto& read : all) {
        EXPECT_EQ(read.reading, Reading<ToolWorkspace>::offline());
    }
    EXPECT_EQ(messages(Log::Level::error),
              std::vector<std::string>{"tmux: quorvane-absent-tmux: not found"});
}

TEST_F(TmuxAdapterTest, AnotherFailureIsReportedOnceAndPollingGoesOn) {
    // A tmux that answers with an error of its own, every time.
    auto made = options();
    // The message goes to standard error with a nonzero exit, and it isn't one that means "no
    // server". The reading is therefore a failure that carries the text, not offline.
    made.program = server.script("broken-tmux", "echo 'protocol version mismatch' >&2; exit 1");
    TmuxAdapter adapter(io.get_executor(), made);
    auto all = reads(adapter, 3);
    // The expected text joins the program, its first argument and what it wrote to standard error,
    // without the newline that echo adds.
    std::string expected = made.program + " -u: protocol version mismatch";
    for (const auto& read : all) {
        EXPECT_EQ(read.reading, Reading<ToolWorkspace>::failed(expected));
    }
    EXPECT_EQ(messages(Log::Level::error), std::vector<std::string>{"tmux: " + expected});
}

} // namespace
} // namespace quorvane
