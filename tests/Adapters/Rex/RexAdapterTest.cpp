// The adapter against a fake Rex client: a script in the Rex app's install folder (named by a
// desktop entry) that records its arguments and answers as the command lines say Rex's does.
#include "Adapters/Rex/RexAdapter.h"

#include "Process/Command.h"
#include "Support/AdapterRuns.h"
#include "Support/FileText.h"
#include "Support/RunLoop.h"
#include "Support/ScopedVariable.h"
#include "Support/TempHome.h"
#include "Support/TestChild.h"

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quorvane {
namespace {

using testing::fileText;

using namespace std::chrono_literals;
using nlohmann::json;
using testing::runLoop;

// Reads a saved agent screen from the test data. For example, "claude" and
// "blocked-bash-permission" lead to screens/claude/blocked-bash-permission.txt.
std::string screen(const std::string& agent, const std::string& name) {
    return fileText(std::filesystem::path(QUORVANE_TEST_DATA) / "AgentStatus" / "screens" / agent /
                    (name + ".txt"));
}

// The fake client and the tests share the fake folder: tests write mode and snapshot.json, the
// script reads them at each run and leaves its arguments in calls. This lets a test change the
// answers between two polls without touching the adapter.
class RexAdapterTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(home.path() / "share" / "applications");
        std::filesystem::create_directories(fake / "calls");
        std::filesystem::create_directories(appFolder);
        // Only the place of this program matters, because the client is looked for in the same
        // folder.
        std::ofstream(appFolder / "rex-desktop") << "#!/bin/sh\n";
        // No branch of the script's case has this name, so the script goes on to its normal
        // answers.
        setMode("snapshot");
        client = appFolder / "rex";
        // Each run is saved under the number of files already in calls: 0, then 1, then 2. This
        // relies on runs not overlapping. The arguments are saved before the mode is looked at, so
        // failing runs are counted as well. A run with -e third and no --args fifth is a poll and
        // prints the snapshot. Other runs get "w9".
        std::ofstream(client) << "#!/bin/sh\n"
                                 "dir='"
                              << fake.string()
                              << "'\n"
                                 "n=$(ls \"$dir/calls\" | wc -l)\n"
                                 "printf '%s\\0' \"$@\" > \"$dir/calls/$n\"\n"
                                 "case $(cat \"$dir/mode\") in\n"
                                 "absent) echo 'error: no Rex server is running' >&2; exit 1;;\n"
                                 "slow) exec sleep 30;;\n"
                                 "garbage) echo 'Welcome to Rex'; exit 0;;\n"
                                 "failing) echo 'permission denied' >&2; exit 2;;\n"
                                 "esac\n"
                                 "if [ \"$3\" = -e ] && [ \"$5\" != --args ]; then\n"
                                 "  cat \"$dir/snapshot.json\"\n"
                                 "else echo '\"w9\"'; fi\n";
        // The client must be executable, or the adapter passes it over for the one on the search
        // path.
        std::filesystem::permissions(client, std::filesystem::perms::owner_all);
        // The folder's name contains a space, so the path has to be quoted in the Exec line. The
        // %U is an argument placeholder of desktop entries and not a part of the path.
        writeEntry("Exec=\"" + (appFolder / "rex-desktop").string() + "\" %U");
        previousObserver = Log::setObserver([this](const Log::Entry& entry) {
            if (entry.category == "rex") {
                logged.push_back(entry);
            }
        });
    }
    // The observer captures this fixture and must not stay installed after it.
    void TearDown() override { Log::setObserver(previousObserver); }

    void writeEntry(const std::string& execLine) {
        std::ofstream(home.path() / "share" / "applications" / "com.superlogical.rex.desktop")
            << "[Desktop Entry]\nType=Application\nName=Rex\n"
            << execLine << "\n";
    }

    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file before the next run of the client reads it.
    void setMode(const std::string& mode) { std::ofstream(fake / "mode") << mode; }
    void setSnapshot(const json& snapshot) { std::ofstream(fake / "snapshot.json") << snapshot; }

    // The argument lists of the client's runs, in order.
    std::vector<std::vector<std::string>> calls() const {
        std::vector<std::vector<std::string>> out;
        // The files are numbered without gaps, so the first missing number ends the list.
        for (std::size_t n = 0; std::filesystem::exists(fake / "calls" / std::to_string(n)); ++n) {
            std::string text = fileText(fake / "calls" / std::to_string(n));
            std::vector<std::string> arguments;
            std::size_t start = 0;
            // Every argument ends with a zero byte, so the text is cut at each of them. Empty
            // arguments are kept, and spaces or line breaks inside an argument do no harm.
            for (std::size_t end; (end = text.find('\0', start)) != std::string::npos;
                 start = end + 1) {
                arguments.push_back(text.substr(start, end - start));
            }
            out.push_back(arguments);
        }
        return out;
    }

    // The short pauses keep tests with many polls quick. The callbacks refer to this fixture, so
    // adapters made with these options must be gone before it is.
    RexAdapter::Options options() {
        RexAdapter::Options made;
        made.pause = 30ms;
        made.absentPause = 50ms;
        made.desktop.frontmost = [this]() -> std::optional<std::int32_t> {
            // Read once, so the value tested is also the value returned. Zero and negative numbers
            // mean that no application is frontmost.
            std::int32_t pid = front.load();
            return pid > 0 ? std::optional(pid) : std::nullopt;
        };
        made.desktop.application = [](std::int32_t pid) -> std::optional<DesktopApp> {
            // This is the pid of app-1 in the snapshot below, the only one the desktop knows.
            if (pid == 4242) {
                return DesktopApp{pid, "org.example.Rex", "Rex"};
            }
            return std::nullopt;
        };
        made.desktop.bringToFront = [this](DesktopApp app) -> Awaitable<void> {
            broughtToFront.push_back(app.id);
            co_return;
        };
        return made;
    }

    // Between reads the callback gets the number of reads so far. With 1 it prepares what all[1]
    // will show.
    std::vector<ToolRead> reads(RexAdapter& adapter, std::size_t count,
                                const std::function<void(std::size_t)>& between = {}) {
        return testing::firstReads<ToolRead>(io, adapter, count, between);
    }

    // Runs the action to its end and returns its error text, which is empty on success.
    std::string failure(Awaitable<void> action) {
        return testing::commandFailure(io, std::move(action));
    }

    // Returns the logged texts and checks on the way that each was logged at the info level, since
    // being absent or failing a poll is no error of this program.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& entry : logged) {
            EXPECT_EQ(entry.level, Log::Level::info) << entry.message;
            out.push_back(entry.message);
        }
        return out;
    }

    testing::TempHome home;
    // Points the search for desktop entries at the temporary home, so a Rex installed on the
    // computer running the tests is not found. It is made from home and so must be declared after
    // it.
    testing::ScopedVariable dataHome{"XDG_DATA_HOME", (home.path() / "share").string()};
    std::filesystem::path fake = home.path() / "fake";
    // The space in the name is deliberate, as it tests the quoting in the desktop entry.
    std::filesystem::path appFolder = home.path() / "Rex App";
    std::filesystem::path client;
    asio::io_context io;
    std::atomic<std::int32_t> front{-1};
    std::vector<std::string> broughtToFront;
    std::vector<Log::Entry> logged;
    Log::Observer previousObserver;
};

// The result refers into the read, or to a static empty list after a failed check, so the caller
// must keep the read alive.
const std::vector<ToolWorkspace>& online(const ToolRead& read) {
    static const std::vector<ToolWorkspace> none;
    const auto* value = std::get_if<Reading<ToolWorkspace>::Online>(&read.reading.value);
    EXPECT_NE(value, nullptr);
    return value ? value->items : none;
}

const ToolWorkspace& workspace(const std::vector<ToolWorkspace>& all, const std::string& id) {
    for (const auto& one : all) {
        if (one.id == id) {
            return one;
        }
    }
    ADD_FAILURE() << "no workspace " << id;
    // A static value keeps the returned reference valid when the id is not there. The test has
    // already been marked as failed by then.
    static const ToolWorkspace none{};
    return none;
}

TEST_F(RexAdapterTest, TheClientIsFoundBesideTheAppsProgramElseOnTheSearchPath) {
    EXPECT_EQ(RexAdapter::rexBinaryPath(), client.string());
    // A link to the program leads to the folder the program is installed in.
    std::filesystem::create_directories(home.path() / "bin");
    // The bin folder holds only the link and no client. The client is found only if the link is
    // followed before its folder is taken.
    std::filesystem::create_symlink(appFolder / "rex-desktop", home.path() / "bin" / "rex-app");
    writeEntry("Exec=" + (home.path() / "bin" / "rex-app").string());
    EXPECT_EQ(RexAdapter::rexBinaryPath(), client.string());

    // A client that is there but can't be executed is not used, and the plain name "rex" is left
    // for the search path.
    std::filesystem::permissions(client, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_write);
    EXPECT_EQ(RexAdapter::rexBinaryPath(), "rex");
    std::filesystem::permissions(client, std::filesystem::perms::owner_all);
    // A program named without a folder gives no install folder to look in.
    writeEntry("Exec=rex-desktop");
    EXPECT_EQ(RexAdapter::rexBinaryPath(), "rex");
    std::filesystem::remove(home.path() / "share" / "applications" /
                            "com.superlogical.rex.desktop");
    EXPECT_EQ(RexAdapter::rexBinaryPath(), "rex");
}

// Two apps, sessions s1 and s2 shown by the first; s4 shown by none.
json snapshot(std::int32_t claudePid, const std::string& claudeScreen,
              const std::string& geminiScreen, const std::string& folder) {
    // The windows cover the special cases. The first has a focused block without a folder, w2 is
    // not active, w3 has only a label and w4 not even that, w5 is zoomed, and w6 belongs to a
    // session no app shows. Session s3 has no windows and adds nothing, so six workspaces result.
    // The "extra" key must be ignored.
    return {
        {"apps",
         {{{"id", "app-1"}, {"pid", 4242}, {"sessions", {"s1", "s2"}}, {"extra", 1}},
          {{"id", "app-2"}, {"pid", 99}}}},
        {"sessions",
         {{{"id", "s1"},
           {"active", "window-12345678"},
           {"windows",
            {{{"id", "window-12345678"},
              {"label", "Window 12345678"},
              {"focused", "b1"},
              {"panes",
               {{{"id", "b1"},
                 {"pid", claudePid},
                 {"program", "/usr/local/bin/claude"},
                 {"title", ""},
                 {"cwd", nullptr},
                 {"screen", claudeScreen}},
                {{"id", "b2"}, {"program", "-zsh"}, {"title", ""}, {"cwd", folder}}}}},
             {{"id", "w2"},
              {"label", "notes"},
              {"panes",
               {{{"id", "b3"},
                 {"program", "codex"},
                 {"title", "✳ Fix tests"},
                 {"records", {{{"state", "working"}}}}}}}},
             {{"id", "w3"}, {"label", "Window w3"}},
             {{"id", "w4"}}}}},
          {{"id", "s2"},
           {"active", "w5"},
           {"windows",
            {{{"id", "w5"},
              {"zoomed", "b6"},
              {"panes",
               {{{"id", "b5"}, {"program", "/bin/bash"}, {"cwd", "/"}},
                {{"id", "b6"}, {"program", "gemini"}, {"screen", geminiScreen}}}}}}}},
          {{"id", "s3"}},
          {{"id", "s4"},
           {"active", "w6"},
           {"windows", {{{"id", "w6"}, {"panes", {{{"id", "b7"}, {"cwd", "/tmp"}}}}}}}}}},
    };
}

TEST_F(RexAdapterTest, PollsSnapshotsIntoWorkspacesWithAgentScreens) {
    // The claude block's process runs on a terminal of its own.
    testing::TestChild process(
        {.arguments = {"sleep", "60"}, .terminal = testing::TestChild::Terminal{}});
    setSnapshot(snapshot(process.pid(), screen("claude", "blocked-bash-permission"),
                         screen("gemini", "idle-message-box"), home.path().string()));
    front = 4242;
    RexAdapter adapter(io.get_executor(), options());
    // The second read gives b1 a pid far above the largest one Linux hands out, so no process has
    // it. The third leaves b1 out. In the fourth b1 is back without a pid, so a device still shown
    // for it could only have come from an old cache entry.
    std::vector<ToolRead> all = reads(adapter, 4, [&](std::size_t count) {
        json next = snapshot(count == 1 ? 2147483000 : process.pid(), "", "", "/src");
        if (count == 2) {
            next["sessions"][0]["windows"][0]["panes"].erase(0); // b1 is gone
        }
        if (count == 3) {
            next["sessions"][0]["windows"][0]["panes"][0].erase("pid");
        }
        setSnapshot(next);
    });
    ASSERT_EQ(all.size(), 4u);
    const auto& first = online(all[0]);
    ASSERT_EQ(first.size(), 6u);

    const auto& agents = workspace(first, "window-12345678");
    // The label "Window 12345678" only repeats the window's id, so it is no name given by a user.
    // The title then comes from the program of the focused block, "/usr/local/bin/claude" without
    // its folder.
    EXPECT_EQ(agents.name, std::nullopt);
    EXPECT_EQ(agents.topic, std::nullopt);
    EXPECT_EQ(agents.title, "claude");
    EXPECT_TRUE(agents.selected);
    EXPECT_EQ(agents.folder, home.path().string()); // the focused block has none
    ASSERT_EQ(agents.terminals.size(), 2u);
    const auto& claude = agents.terminals[0];
    ASSERT_TRUE(claude.screen);
    EXPECT_EQ(claude.screen->state, ScreenReading::State::blocked);
    ASSERT_TRUE(claude.tty);
    EXPECT_TRUE(claude.tty->starts_with("pts/")) << *claude.tty;
    EXPECT_TRUE(claude.visible);
    // Block b2 runs a plain shell and has no screen text, so there is no agent state to read from
    // it.
    EXPECT_EQ(agents.terminals[1].screen, std::nullopt);
    // Both blocks are visible: the window is active in a session of the frontmost app and isn't
    // zoomed.
    EXPECT_TRUE(agents.terminals[1].visible);

    const auto& notes = workspace(first, "w2");
    EXPECT_EQ(notes.title, "notes");
    // The block's title is "✳ Fix tests". The mark in front is removed to give the topic.
    EXPECT_EQ(notes.topic, "Fix tests");
    EXPECT_FALSE(notes.selected);
    EXPECT_FALSE(notes.terminals.at(0).visible);
    // Records reported by the block itself are passed on, with the keys it left out staying empty.
    EXPECT_EQ(notes.terminals.at(0).records,
              (std::vector<StatusRecord>{{.state = "working", .id = {}, .updatedAt = {}}}));

    // With no block to take a program from, the label is used as title even though it only repeats
    // the id. It still doesn't count as a name.
    EXPECT_EQ(workspace(first, "w3").title, "Window w3");
    EXPECT_EQ(workspace(first, "w3").name, std::nullopt);
    // Without label and blocks a fixed word is all that's left for the title.
    EXPECT_EQ(workspace(first, "w4").title, "Tab");
    EXPECT_EQ(workspace(first, "w4").folder, std::nullopt);
    EXPECT_TRUE(workspace(first, "w4").terminals.empty());

    // In a zoomed window only the zoomed block is on screen.
    const auto& zoomed = workspace(first, "w5");
    EXPECT_TRUE(zoomed.selected);
    EXPECT_FALSE(zoomed.terminals.at(0).visible);
    EXPECT_TRUE(zoomed.terminals.at(1).visible);
    ASSERT_TRUE(zoomed.terminals.at(1).screen);
    EXPECT_EQ(zoomed.terminals.at(1).screen->state, ScreenReading::State::idle);
    // Window w6 is active in its session, but no app shows that session.
    EXPECT_FALSE(workspace(first, "w6").selected);

    // The device of a block stays while its process has no terminal, and goes with it.
    EXPECT_EQ(workspace(online(all[1]), "window-12345678").terminals.at(0).tty, claude.tty);
    EXPECT_EQ(workspace(online(all[3]), "window-12345678").terminals.at(0).tty, std::nullopt);
    EXPECT_TRUE(logged.empty());
}

TEST_F(RexAdapterTest, NothingIsVisibleWhenTheFrontmostAppIsNoRexApp) {
    setSnapshot(snapshot(1, "", "", "/src"));
    // First no application at all, then one whose pid is in none of the snapshot's apps.
    for (std::int32_t frontmost : {-1, 99999}) {
        front = frontmost;
        RexAdapter adapter(io.get_executor(), options());
        auto all = reads(adapter, 1);
        for (const auto& one : online(all.at(0))) {
            for (const auto& terminal : one.terminals) {
                EXPECT_FALSE(terminal.visible) << terminal.id;
            }
        }
        // Being selected depends on what the app shows and not on whether the app is in front.
        EXPECT_TRUE(workspace(online(all.at(0)), "window-12345678").selected);
    }
}

TEST_F(RexAdapterTest, AbsenceAndFailuresAreLoggedWhenTheyChange) {
    setSnapshot(snapshot(1, "", "", "/src"));
    // The mode at index i is the one read i meets. Repeated neighbours check that the same state
    // is not logged twice, and the later returns to absent and garbage that an old state is logged
    // again.
    const std::vector<std::string> modes{"absent",  "absent",  "snapshot", "garbage",
                                         "garbage", "failing", "absent",   "garbage"};
    setMode(modes[0]);
    RexAdapter adapter(io.get_executor(), options());
    auto all = reads(adapter, modes.size(), [&](std::size_t count) {
        // After the last read the count equals the size, and no further mode exists to index.
        if (count < modes.size()) {
            setMode(modes[count]);
        }
    });
    ASSERT_EQ(all.size(), modes.size());
    // The text is the client's path with its first argument, followed by what the client wrote to
    // its error output.
    std::string absent = client.string() + " --autostart=false: error: no Rex server is running";
    std::string garbage = "Rex's snapshot is not JSON: ";
    std::string failing = client.string() + " --autostart=false: permission denied";
    EXPECT_EQ(all[0].reading, Reading<ToolWorkspace>::offline());
    EXPECT_EQ(all[1].reading, Reading<ToolWorkspace>::offline());
    EXPECT_EQ(online(all[2]).size(), 6u);
    const auto* failed = std::get_if<Reading<ToolWorkspace>::Failed>(&all[3].reading.value);
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->message.starts_with(garbage)) << failed->message;
    // The exact ending of this message is left open, so the first one is kept for comparison with
    // the later read and the log.
    std::string garbageText = failed->message;
    EXPECT_EQ(all[5].reading, Reading<ToolWorkspace>::failed(failing));
    EXPECT_EQ(all[6].reading, Reading<ToolWorkspace>::offline());
    EXPECT_EQ(all[7].reading, Reading<ToolWorkspace>::failed(garbageText));
    // A line is written when the state differs from the one before. Reads 0 and 1 share one line,
    // and so do reads 3 and 4. The garbage of read 7 is logged again because other states came
    // between.
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"Rex: " + absent, "Rex is back", "Rex: " + garbageText,
                                        "Rex: " + failing, "Rex: " + absent, "Rex: " + garbageText,
                                        "Rex is back"}));
}

TEST_F(RexAdapterTest, AClientThatHangsTimesOut) {
    // The script replaces itself with a sleep of 30 seconds, so no second process stays behind
    // when the client is ended.
    setMode("slow");
    RexAdapter adapter(io.get_executor(), options());
    auto all = reads(adapter, 1);
    const auto* failed = std::get_if<Reading<ToolWorkspace>::Failed>(&all.at(0).reading.value);
    ASSERT_NE(failed, nullptr);
    // A client that does not answer is a failed reading and not an absent one.
    EXPECT_TRUE(failed->message.ends_with("timed out")) << failed->message;
}

TEST_F(RexAdapterTest, NoClientAnywhereIsAbsent) {
    // The desktop entry is still there, but no client lies beside the program, so the plain name
    // "rex" is tried.
    std::filesystem::remove(client);
    RexAdapter adapter(io.get_executor(), options());
    auto all = reads(adapter, 2);
    EXPECT_EQ(all.at(0).reading, Reading<ToolWorkspace>::offline());
    EXPECT_EQ(all.at(1).reading, Reading<ToolWorkspace>::offline());
    EXPECT_EQ(messages(), std::vector<std::string>{"Rex: rex: not found"});
    // The words may stand anywhere in the error text, since the client's path comes before them
    // and more text may follow.
    EXPECT_TRUE(RexAdapter::rexAbsent("rex --autostart=false: x no Rex server is running y"));
    EXPECT_FALSE(RexAdapter::rexAbsent("rex: timed out"));
}

TEST_F(RexAdapterTest, FocusShowsTheWindowInTheAppOfItsSession) {
    RexAdapter adapter(io.get_executor(), options());
    // Nothing has been read yet, so no windows or sessions are known. Both actions are refused
    // from that alone, without running the client.
    EXPECT_EQ(failure(adapter.focus("w2", std::nullopt)), "no Rex tab w2");
    EXPECT_EQ(failure(adapter.create(std::nullopt)), "no Rex session to open a tab in");
    EXPECT_TRUE(calls().empty());

    setSnapshot(snapshot(1, "", "", "/src"));
    reads(adapter, 1);
    // Reading once may leave more than one run behind, so the runs of the actions are counted from
    // here.
    std::size_t polls = calls().size();
    EXPECT_EQ(failure(adapter.focus("w2", std::string("blk/1"))), "");
    // A session that no app shows is shown by the first app.
    EXPECT_EQ(failure(adapter.focus("w6", std::nullopt)), "");
    EXPECT_EQ(failure(adapter.focus("w9", std::nullopt)), "no Rex tab w9");
    auto all = calls();
    // Three runs: selecting w2, focusing its block and selecting w6. The unknown w9 adds none,
    // because it is refused from the last snapshot read.
    ASSERT_EQ(all.size(), polls + 3);
    EXPECT_EQ(all[polls],
              (std::vector<std::string>{"--autostart=false", "-C", "app-1", "do", "session.select",
                                        "session_id=s1", "window_id=w2"}));
    // The parameters are sent as JSON text with every slash escaped, so "blk/1" becomes "blk\/1".
    EXPECT_EQ(all[polls + 1],
              (std::vector<std::string>{"--autostart=false", "api", "call", "session.focus_block",
                                        R"({"block_id":"blk\/1","session_id":"s1"})"}));
    EXPECT_EQ(all[polls + 2],
              (std::vector<std::string>{"--autostart=false", "-C", "app-1", "do", "session.select",
                                        "session_id=s4", "window_id=w6"}));
    // One entry for each focus that worked, and none for w9.
    EXPECT_EQ(broughtToFront, (std::vector<std::string>{"org.example.Rex", "org.example.Rex"}));

    // A failing client fails the action before the app is brought up.
    setMode("failing");
    EXPECT_EQ(failure(adapter.focus("w2", std::nullopt)),
              client.string() + " --autostart=false: permission denied");
    EXPECT_EQ(broughtToFront.size(), 2u);

    setMode("snapshot");
    // The windows are still known here, but no app is left to show them in. The text differs from
    // that of an unknown window.
    json appless = snapshot(1, "", "", "/src");
    appless.erase("apps");
    setSnapshot(appless);
    reads(adapter, 1);
    EXPECT_EQ(failure(adapter.focus("w2", std::nullopt)), "no Rex app on this computer");
    EXPECT_EQ(failure(adapter.create(std::nullopt)), "no Rex app on this computer");
}

TEST_F(RexAdapterTest, NewTabOpensInTheLastSession) {
    // This folder does not exist on disk, which matters once create has to find a folder by
    // itself.
    setSnapshot(snapshot(1, "", "", "/src/gone"));
    front = 4242;
    RexAdapter adapter(io.get_executor(), options());
    reads(adapter, 1);
    // Checks that the newest run was a new tab script and returns its JSON argument. Index 4 here
    // is the fifth argument of the fake script, the "--args" by which it tells this run from a
    // poll.
    auto newTab = [&]() {
        auto all = calls();
        EXPECT_EQ(all.back().size(), 6u);
        EXPECT_EQ(all.back()[3], RexAdapter::rexNewTabScript());
        EXPECT_EQ(all.back()[4], "--args");
        return all.back()[5];
    };

    // A folder given is passed as it is.
    EXPECT_EQ(failure(adapter.create(std::string("/no/such folder"))), "");
    // The folder doesn't exist and is still sent, because the caller chose it. The session is s4,
    // the last in the snapshot, although app-1 does not show it.
    EXPECT_EQ(newTab(), R"({"app":"app-1","cwd":"\/no\/such folder","session":"s4"})");
    // The last session has no window on screen; the app's first one on screen is s1's, whose
    // folder is gone.
    EXPECT_EQ(failure(adapter.create(std::nullopt)), "");
    EXPECT_EQ(newTab(), R"({"app":"app-1","session":"s4"})");

    // Now the folder of block b2 exists, so the next tab opens there. The focused block b1 has
    // none of its own.
    setSnapshot(snapshot(1, "", "", home.path().string()));
    reads(adapter, 1);
    EXPECT_EQ(failure(adapter.create(std::nullopt)), "");
    std::string escaped = home.path().string();
    // Puts a backslash before each slash, as the adapter's JSON has it. The step of 2 passes the
    // backslash and the slash just handled, as the same slash would otherwise be found again
    // without end. So "/a/b" becomes "\/a\/b".
    for (std::size_t at = 0; (at = escaped.find('/', at)) != std::string::npos; at += 2) {
        escaped.insert(at, "\\");
    }
    EXPECT_EQ(newTab(), R"({"app":"app-1","cwd":")" + escaped + R"(","session":"s4"})");
    // Each of the three new tabs has brought the app to the front.
    EXPECT_EQ(broughtToFront.size(), 3u);
}

TEST(RexSnapshot, DecodesWhatTheScriptPrints) {
    // A null value counts like a missing key, and unknown keys are ignored. The pid of -5 is kept
    // as it is, because decoding checks only the range and not whether such a process can exist.
    auto decoded = RexAdapter::Snapshot::decode(R"({"apps": [{"id": "a", "pid": null}],
        "sessions": [{"id": "s", "unknown": [1], "windows": [{"id": "w", "panes": [
          {"id": "p", "pid": -5, "records": [{"state": "idle", "id": null}]}]}]}]})");
    EXPECT_EQ(decoded.apps, (std::vector<RexAdapter::Snapshot::App>{{.id = "a"}}));
    const auto& pane = decoded.sessions.at(0).windows.at(0).panes.at(0);
    EXPECT_EQ(pane.pid, -5);
    EXPECT_TRUE(pane.reportsStatus());
    // The top lists may be missing, and an empty object is an empty snapshot rather than an error.
    EXPECT_EQ(RexAdapter::Snapshot::decode("{}"), RexAdapter::Snapshot{});

    // Each problem names the full path to the value, with list positions from 0. The number
    // 2147483648 is one more than the largest 32-bit integer and 1.5 is no integer, so both pids
    // are refused instead of being cut down.
    const std::vector<std::pair<std::string, std::string>> broken{
        {R"({"sessions": [{"windows": []}]})", "snapshot.sessions[0] has no \"id\""},
        {R"({"sessions": [{"id": 5}]})", "snapshot.sessions[0].id is not a text"},
        {R"({"apps": [{"id": "a", "pid": 2147483648}]})",
         "snapshot.apps[0].pid is not a 32-bit integer"},
        {R"({"apps": [{"id": "a", "pid": 1.5}]})", "snapshot.apps[0].pid is not a 32-bit integer"},
        {R"({"sessions": {}})", "snapshot.sessions is not a list"},
        {R"({"sessions": [{"id": "s", "windows": [{"id": "w", "panes": [{"id": "p",
            "records": [{"id": "x"}]}]}]}]})",
         "snapshot.sessions[0].windows[0].panes[0].records[0] is not a status record"},
        {"[]", "the snapshot is not an object"},
    };
    for (const auto& [text, problem] : broken) {
        try {
            RexAdapter::Snapshot::decode(text);
            // Reached only when decoding did not throw. An exception of another type is not caught
            // here and fails the test too.
            ADD_FAILURE() << text;
        } catch (const Command::Failure& error) {
            EXPECT_EQ(error.description(), "Rex's snapshot does not fit: " + problem);
        }
    }
}

} // namespace
} // namespace quorvane
