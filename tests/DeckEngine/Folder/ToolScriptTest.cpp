#include "DeckEngine/Folder/ToolScript.h"

#include "Support/FileText.h"
#include "Support/RunLoop.h"
#include "Support/TempHome.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quorvane {
namespace {

using testing::runLoop;
using Terminals = std::vector<ToolTerminal>;

// Screen and records stay empty, because a tool's output has no settings for them. Readings are
// compared whole, so an expected terminal must match in these fields too.
ToolTerminal terminal(std::string id, std::optional<std::string> tty = std::nullopt,
                      bool visible = false) {
    return {.id = std::move(id),
            .tty = std::move(tty),
            .visible = visible,
            .screen = {},
            .records = {}};
}

// Name and topic stay empty: a tool that prints name is refused, as a case below shows.
ToolWorkspace workspace(std::string id, std::string title, Terminals terminals,
                        bool selected = false, std::optional<std::string> folder = {}) {
    return {.id = std::move(id),
            .title = std::move(title),
            .selected = selected,
            .name = {},
            .topic = {},
            .folder = std::move(folder),
            .terminals = std::move(terminals)};
}

// The reading of an output, or the failure's text.
std::variant<Reading<ToolWorkspace>, std::string> check(
    std::string_view output, std::optional<std::int32_t> frontmost = std::nullopt,
    ToolScript::Hosting hosting = [](const std::string&) { return std::nullopt; }) {
    // Turning the failure into its text lets one table hold good and bad outputs and compare both
    // with ==. Any other exception passes through and fails the test.
    try {
        return ToolScript::checkToolOutput(output, frontmost, hosting);
    } catch (const Command::Failure& failure) {
        return failure.description();
    }
}

// Gives the text the same variant type that check returns, so it can stand beside a Reading in the
// table.
std::variant<Reading<ToolWorkspace>, std::string> failure(std::string text) {
    return text;
}

TEST(ToolScriptTest, OutputReadsWorkspacesAndTerminals) {
    auto reading = check(R"(
        // JSON5: comments and unquoted keys
        { running: true, workspaces: [
            { id: "w1", title: "one", selected: true, folder: "/src",
              terminals: [{ id: "t1", tty: "/dev/pts/4", visible: true }, { id: "t2" }] },
            { id: "w2", title: "two", terminals: [] },
        ] })");
    // The leading /dev/ is cut from the tty, so "/dev/pts/4" is kept as "pts/4". The default
    // hosting knows no application for it, so visible stays as the tool printed it. Settings left
    // out, such as the second terminal's tty, stay empty.
    EXPECT_EQ(
        reading,
        (std::variant<Reading<ToolWorkspace>, std::string>(Reading<ToolWorkspace>::online(
            {workspace("w1", "one", {terminal("t1", "pts/4", true), terminal("t2")}, true, "/src"),
             workspace("w2", "two", {})}))));
}

// Problems name their place by path and zero-based index, as in workspaces[0].terminals[0].color.
// Unknown settings are refused even when running is false, but a workspaces value of the wrong
// type is then ignored: "workspaces: 3" still reads as offline. Without running: false, workspaces
// must be there.
TEST(ToolScriptTest, OutputFailuresAndOffline) {
    using R = Reading<ToolWorkspace>;
    struct Case {
        std::string output;
        std::variant<R, std::string> expected;
    };
    // Ids must be unique, titles need not be: the third workspace fails for repeating "w", while
    // two share the title "t". Terminal ids are compared across workspaces, so "a" in the second
    // one clashes with "a" in the first. A tty of "/dev/" or "" leaves nothing after the cut and
    // reads as no tty.
    const Case cases[] = {
        {" \n\t", failure("printed nothing: a tool prints { running, workspaces } as JSON")},
        {"{running: false, workspaces: 3}", R::offline()},
        {"{running: false, color: 1}",
         failure("color: unknown setting: a tool has running, workspaces")},
        {"{running: true}", failure("missing workspaces")},
        {"{running: true, workspaces: [{id: \"w\", title: \"t\"}]}",
         failure("workspaces[0]: missing terminals")},
        {"{running: true, workspaces: [{id: \"\", title: \"t\", terminals: []}]}",
         failure("workspaces[0].id: an id is text that isn't empty")},
        {"{running: true, workspaces: [{id: \"w\", title: \"t\", name: \"n\", terminals: []}]}",
         failure("workspaces[0].name: unknown setting: a workspace has id, title, selected, "
                 "folder, terminals")},
        {"{running: true, workspaces: [{id: \"w\", title: \"t\", terminals: [{id: \"a\", "
         "color: \"red\"}]}]}",
         failure("workspaces[0].terminals[0].color: unknown setting: a terminal has id, tty, "
                 "visible")},
        {"{running: true, workspaces: [{id: \"w\", title: \"t\", terminals: []}, {id: \"v\", "
         "title: \"t\", terminals: []}, {id: \"w\", title: \"u\", terminals: []}]}",
         failure("workspaces[2].id: \"w\" is another workspace's too")},
        {"{running: true, workspaces: [{id: \"w\", title: \"t\", terminals: [{id: \"a\"}]}, "
         "{id: \"v\", title: \"t\", terminals: [{id: \"b\"}, {id: \"a\"}]}]}",
         failure("workspaces[1].terminals[1].id: \"a\" is another terminal's too")},
        {"{running: true, workspaces: [{id: \"w\", title: \"t\", terminals: [{id: \"a\", "
         "tty: \"/dev/\"}, {id: \"b\", tty: \"\"}, {id: \"c\", tty: \"/dev/ttys004\"}]}]}",
         R::online(
             {workspace("w", "t", {terminal("a"), terminal("b"), terminal("c", "ttys004")})})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check(c.output), c.expected) << c.output;
    }
    // A syntax error is worded by the JSON5 reader; it is one sentence, not a crash.
    auto syntax = check("{running: tru}");
    // Must be an ASSERT: std::get below throws if the output was read after all.
    ASSERT_TRUE(std::holds_alternative<std::string>(syntax));
    EXPECT_FALSE(std::get<std::string>(syntax).empty());
}

TEST(ToolScriptTest, AVisibleTerminalOfAnotherApplicationIsHidden) {
    std::string output = R"({running: true, workspaces: [{id: "w", title: "t", terminals: [
        {id: "front", tty: "pts/1", visible: true}, {id: "back", tty: "pts/2", visible: true},
        {id: "nobody", tty: "pts/3", visible: true}, {id: "notty", visible: true},
        {id: "hidden", tty: "pts/1"}]}]})";
    // Stands in for the desktop's lookup: pts/1 belongs to process 100, pts/2 to process 200, and
    // other ttys to no known application.
    ToolScript::Hosting hosting = [](const std::string& tty) -> std::optional<DesktopApp> {
        if (tty == "pts/1") {
            return DesktopApp{.pid = 100, .id = "org.example.Front", .name = "Front"};
        }
        if (tty == "pts/2") {
            return DesktopApp{.pid = 200, .id = "org.example.Back", .name = "Back"};
        }
        return std::nullopt;
    };
    auto visible = [&](std::optional<std::int32_t> frontmost) {
        // Called directly, not through check, so that a refused output throws and fails the test.
        auto reading = ToolScript::checkToolOutput(output, frontmost, hosting);
        std::vector<bool> flags;
        for (const auto& t :
             std::get<Reading<ToolWorkspace>::Online>(reading.value).items.front().terminals) {
            flags.push_back(t.visible);
        }
        return flags;
    };
    // With process 100 in front, "front" keeps its flag and "back" loses it. "nobody" and "notty"
    // have no known host, so the tool's word stands. "hidden" stays false although its host is in
    // front: the check can clear a flag but never sets one.
    EXPECT_EQ(visible(100), (std::vector<bool>{true, false, true, true, false}));
    // With no known frontmost application, no host can match, so "front" is hidden too. Terminals
    // without a known host are again left alone.
    EXPECT_EQ(visible(std::nullopt), (std::vector<bool>{false, false, true, true, false}));
}

TEST(ToolScriptTest, OnlyAToolFromAPluginFolderWithAProgramIsAScript) {
    PluginManifest tool =
        PluginManifest::make({.name = "mine",
                              .source = PluginManifest::Source::inFolder("/deck/plugins/mine"),
                              .run = std::vector<std::string>{"./list.sh", "-a"},
                              .every = 2});
    tool.isTool = true;
    auto script = ToolScript::scriptFor(tool);
    ASSERT_TRUE(script);
    EXPECT_EQ(script->name, "mine");
    EXPECT_EQ(script->command, (std::vector<std::string>{"./list.sh", "-a"}));
    EXPECT_EQ(script->folder, std::filesystem::path("/deck/plugins/mine"));
    EXPECT_EQ(script->every, 2);
    // Each copy below differs from the accepted manifest in one point, so every condition is shown
    // to be enough on its own for a refusal.
    auto notTool = tool;
    notTool.isTool = false;
    auto builtIn = tool;
    builtIn.source = PluginManifest::Source::builtIn();
    auto noRun = tool;
    noRun.run.reset();
    auto noEvery = tool;
    noEvery.every.reset();
    for (const auto& manifest : {notTool, builtIn, noRun, noEvery}) {
        EXPECT_FALSE(ToolScript::scriptFor(manifest));
    }
}

// A script in a temporary folder, run by sh.
struct ScriptFolder {
    testing::TempHome home;

    std::filesystem::path write(const std::string& name, const std::string& body) {
        auto path = home.path() / name;
        // The stream is a temporary and closes before chmod and before the script runs. Many
        // systems refuse to execute a file that is still open for writing.
        std::ofstream(path) << "#!/bin/sh\n" << body;
        ::chmod(path.c_str(), 0755);
        // The command is started as ./tool.sh, so the file itself needs the execute bits.
        return path;
    }

    std::string read(const std::string& name) { return testing::fileText(home.path() / name); }

    // The relative ./tool.sh is found only if the run starts in the given folder. The --fixed word
    // shows that added words go after the command's own.
    ToolScript tool(asio::io_context& io, double every = 1) {
        // Answers that it knows no frontmost application and no host, so the tests don't depend on
        // the machine's desktop.
        ToolScript::Desktop desktop{.frontmost = [] { return std::optional<std::int32_t>(); },
                                    .hosting = [](const std::string&) { return std::nullopt; }};
        return ToolScript(io.get_executor(),
                          {.name = "mytool",
                           .command = {"./tool.sh", "--fixed"},
                           .folder = home.path(),
                           .every = every},
                          desktop);
    }
};

TEST(ToolScriptTest, FocusAndNewAppendTheirWordsInThePluginFolder) {
    ScriptFolder folder;
    // printf repeats its format for each argument, so every word ends in a bar and an empty word
    // would show as "||". The relative file name calls puts the output in the folder where the
    // script runs, and >> keeps the earlier runs.
    folder.write("tool.sh", "printf '%s|' \"$QUORVANE_PLUGIN\" \"$PWD\" \"$@\" >> calls\n"
                            "echo >> calls\n");
    asio::io_context io;
    auto tool = folder.tool(io);
    // Without a terminal no word is added, not even an empty one: the line ends in "focus|w1|".
    runLoop(io, tool.focus("w1", std::nullopt));
    // The space must survive: "t 2" arrives as one word, which it wouldn't if the words were
    // pasted into a shell line.
    runLoop(io, tool.focus("w1", "t 2"));
    runLoop(io, tool.create(std::nullopt));
    runLoop(io, tool.create("/some folder"));
    // The script prints its working folder with links resolved, so the expected path is resolved
    // too. The two differ where the temporary folder is reached through a link.
    std::string pwd = std::filesystem::canonical(folder.home.path()).string();
    EXPECT_EQ(folder.read("calls"), "mytool|" + pwd + "|--fixed|focus|w1|\n" + "mytool|" + pwd +
                                        "|--fixed|focus|w1|t 2|\n" + "mytool|" + pwd +
                                        "|--fixed|new|\n" + "mytool|" + pwd +
                                        "|--fixed|new|/some folder|\n");
}

TEST(ToolScriptTest, AFailingRunNamesTheStatusAndTheLastErrorLine) {
    ScriptFolder folder;
    // The final echo writes an empty line to stderr. The message must pass over it and end with
    // "last", leaving "first" out.
    folder.write("tool.sh", "echo first >&2; echo last >&2; echo >&2; exit 3\n");
    asio::io_context io;
    auto tool = folder.tool(io);
    try {
        runLoop(io, tool.focus("w", std::nullopt));
        // Without this line the test would pass if focus threw nothing.
        FAIL() << "focus succeeded";
    } catch (const Command::Failure& failure) {
        EXPECT_EQ(failure.description(), "exited with status 3: last");
    }
}

TEST(ToolScriptTest, PollsPauseFiveSecondsAfterOfflineAndEveryAfterAFailure) {
    // The script counts its runs in a file, because each poll is a new process: n is 0, 1 and then
    // 2 or more.
    ScriptFolder folder;
    // Offline first, then a failure, then online.
    folder.write("tool.sh", "n=$(cat count 2>/dev/null || echo 0); echo $((n + 1)) > count\n"
                            "case $n in 0) echo '{running: false}';;\n"
                            "1) exit 1;;\n"
                            "*) echo '{running: true, workspaces: []}';; esac\n");
    asio::io_context io;
    // An interval of one second is well below five, so the long pause after offline can't come
    // from it.
    auto tool = folder.tool(io, 1);
    // The tool is passed as a parameter and not captured: a coroutine's frame keeps its
    // parameters, while captures live in the lambda object.
    auto reads = runLoop(io, [](ToolScript& tool) -> Awaitable<std::vector<ToolRead>> {
        auto stream = tool.readings();
        std::vector<ToolRead> reads;
        while (reads.size() < 3) {
            reads.push_back(*co_await stream.next());
        }
        co_return reads;
    }(tool));
    using R = Reading<ToolWorkspace>;
    EXPECT_EQ(reads[0].reading, R::offline());
    // The script printed nothing to stderr, so the text stops after the status, with no colon or
    // last line.
    EXPECT_EQ(reads[1].reading, R::failed("exited with status 1"));
    EXPECT_EQ(reads[2].reading, R::online({}));
    EXPECT_GE(reads[1].at - reads[0].at, std::chrono::seconds(5));
    // The limit of four seconds lies between the two pauses: a slow start after the one-second
    // wait still passes, and another five-second pause would fail. The test runs in real time and
    // needs about six seconds.
    EXPECT_LT(reads[2].at - reads[1].at, std::chrono::seconds(4));
}

} // namespace
} // namespace quorvane
