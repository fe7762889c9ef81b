/*
 * Builds a Bridge over a temporary home and checks what it leaves in memory and on disk. A typical
 * test writes a deck or plugin file, calls pass() or an edit method, and then reads state(),
 * outcome() or the files themselves. State follows the files only after such a call, so the order
 * of write, call and check matters. The io_context mostly just lends its executor; the
 * nested-output test is the one that runs it, because its plugins have to be started on a
 * schedule.
 */
#include "App/Bridge.h"

#include "App/BridgeInHome.h"
#include "Support/FileText.h"
#include "Support/TempHome.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace quorvane;

namespace {

using quorvane::testing::fileText;

// A coordinator whose every file lives in a temporary home. The loop is never run: the tests
// call its steps themselves.
struct BridgeTest : ::testing::Test {
    // Declared first because deckFolder's initialiser reads home.path(), and members are
    // initialised in declaration order. Destruction runs in reverse, so the home also outlives io.
    quorvane::testing::TempHome home;
    asio::io_context io;
    std::filesystem::path deckFolder = home.path() / ".config/quorvane";

    Bridge::Setup setup() { return quorvane::testing::bridgeSetupIn(home.path()); }

    // The folder is created first because an ofstream does not make missing directories. The
    // stream is a temporary that closes at the end of its statement, so the text is in the file
    // before the next pass() reads it.
    void writeDeck(const std::string& text) {
        std::filesystem::create_directories(deckFolder);
        std::ofstream(deckFolder / "deck.json", std::ios::binary) << text;
    }

    // The folder name is the name the plugin is reported under: a manifest in plugins/tmux shows
    // up as the line for "tmux".
    void writePlugin(const std::string& name, const std::string& manifest) {
        auto folder = deckFolder / "plugins" / name;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "plugin.json5") << manifest;
    }
};

// Matches the whole name, and looks at the state as it stands, so a changed deck needs a pass()
// first.
bool hasTool(const Bridge& bridge, const std::string& name) {
    const auto& tools = bridge.state().tools;
    return std::any_of(tools.begin(), tools.end(),
                       [&](const BridgeState::Tool& tool) { return tool.name == name; });
}

} // namespace

TEST_F(BridgeTest, StartingWritesTheDefaultDeckAndAPersistentIdentifier) {
    std::string id;
    {
        // The inner scope destroys this Bridge before the second is built over the same home, so
        // an equal identifier there has to come from what was stored.
        Bridge bridge(io.get_executor(), setup());
        EXPECT_TRUE(std::filesystem::exists(deckFolder / "deck.json"));
        UserDefaults defaults(setup().applicationSupport / "defaults.json");
        // A missing key becomes an empty string, which fails the size check below instead of
        // throwing.
        id = defaults.string("macID").value_or("");
        EXPECT_EQ(id.size(), 36u);
        EXPECT_EQ(bridge.server().macID(), id);
    }
    Bridge again(io.get_executor(), setup());
    EXPECT_EQ(again.server().macID(), id);
}

TEST_F(BridgeTest, BeforeTheFirstPassTheDiagnosticsHaveFiveLinesAndNoSummary) {
    Bridge bridge(io.get_executor(), setup());
    std::string text = bridge.diagnosticsText();
    // Four line feeds make five lines, since the last line has none after it.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("Quorvane 0.1.0 (1) · protocol 1\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nPhones: 0 connected, 0 paired\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nAgent hooks: 0 enabled, intake ready"), std::string::npos) << text;
    bridge.pass();
    text = bridge.diagnosticsText();
    EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 4) << text;
}

TEST_F(BridgeTest, ToolsAndPluginLinesFollowTheDeckFolder) {
    Bridge bridge(io.get_executor(), setup());
    bridge.pass();
    EXPECT_TRUE(hasTool(bridge, "tmux"));
    EXPECT_TRUE(hasTool(bridge, "cmux Nightly"));
    EXPECT_TRUE(bridge.state().pluginLines.empty());

    // Turning the plugin off in the deck removes its tool and leaves a line saying so.
    writeDeck(R"({ plugins: { tmux: false }, pages: { home: { keys: [] } } })");
    bridge.pass();
    // An assertion, not an expectation, because the loop below dereferences the optional.
    ASSERT_TRUE(bridge.outcome().has_value());
    for (const auto& error : bridge.outcome()->errors) {
        ADD_FAILURE() << error;
    }
    EXPECT_FALSE(hasTool(bridge, "tmux"));
    EXPECT_EQ(bridge.state().pluginLines, std::vector<std::string>{"tmux · off"});

    // The deck no longer turns tmux off, so the broken manifest alone decides the result: the
    // plugin is reported as failed while the built-in tool stays listed.
    writeDeck(R"({ pages: { home: { keys: [] } } })");
    writePlugin("tmux", "{ this is not json5");
    bridge.pass();
    ASSERT_EQ(bridge.state().pluginLines.size(), 1u);
    EXPECT_EQ(bridge.state().pluginLines[0], "tmux · failed · the built-in runs until it loads");
    EXPECT_TRUE(hasTool(bridge, "tmux"));
}

TEST_F(BridgeTest, ChoosingNoToolRemovesTheDefault) {
    Bridge bridge(io.get_executor(), setup());
    bridge.pass();
    bridge.choose("tmux");
    UserDefaults defaults(setup().applicationSupport / "defaults.json");
    EXPECT_EQ(defaults.string("deckSource"), "tmux");
    EXPECT_EQ(bridge.state().chosen, "tmux");
    bridge.choose(std::nullopt);
    // A new UserDefaults is made for this check, so it does not depend on what the earlier object
    // holds.
    EXPECT_FALSE(UserDefaults(setup().applicationSupport / "defaults.json")
                     .string("deckSource")
                     .has_value());
}

TEST_F(BridgeTest, DeckEditsKeepTheFileValidAndReloadAtOnce) {
    Bridge bridge(io.get_executor(), setup());
    // Building the bridge wrote a default deck; removing it makes the edit below start with no
    // file at all.
    std::filesystem::remove(deckFolder / "deck.json");
    EXPECT_TRUE(bridge.setDeckHaptics(DeckHaptics::strong));
    EXPECT_NE(fileText(deckFolder / "deck.json").find("strong"), std::string::npos);
    EXPECT_EQ(bridge.state().haptics, DeckHaptics::strong);
    EXPECT_FALSE(bridge.state().settingsProblem.has_value());

    // Writing the layout the file already has changes nothing and still succeeds.
    EXPECT_TRUE(bridge.setDeckLayout(DeckLayout::grid(4, 3)));
    std::string written = fileText(deckFolder / "deck.json");
    EXPECT_TRUE(bridge.setDeckLayout(DeckLayout::grid(4, 3)));
    EXPECT_EQ(fileText(deckFolder / "deck.json"), written);

    // An unclosed object can't be edited. The call must return false, leave the text byte for byte
    // and put the reason in settingsProblem.
    writeDeck("{ layout: ");
    EXPECT_FALSE(bridge.setDeckHaptics(DeckHaptics::off));
    EXPECT_EQ(fileText(deckFolder / "deck.json"), "{ layout: ");
    ASSERT_TRUE(bridge.state().settingsProblem.has_value());
    EXPECT_EQ(bridge.state().settingsProblem->rfind("Not saved: ", 0), 0u);
}

TEST_F(BridgeTest, ACmuxReadingThatFailsFirstKeepsRunningWithItsError) {
    // A failed reading still counts as running, with an empty list and the error; an offline one
    // has no error key. Comparing the whole text catches an extra key as well as a wrong value.
    Value failed = Bridge::cmuxValue(Reading<Workspace>::failed("no answer"), {});
    EXPECT_EQ(failed.jsonText(), R"({"error":"no answer","running":true,"workspaces":[]})");
    Value offline = Bridge::cmuxValue(Reading<Workspace>::offline(), {});
    EXPECT_EQ(offline.jsonText(), R"({"running":false,"workspaces":[]})");
}

// A plugin that prints lists nested 20,000 deep is refused as output that doesn't fit: the loop
// keeps running the other plugins each second, and variables.json stays small.
TEST_F(BridgeTest, APluginNestedTooDeepIsRefusedAndStallsNothing) {
    auto writeScript = [&](const std::string& name, const std::string& body) {
        writePlugin(name, R"({ protocol: 1, run: ["./run.sh"], every: 1 })");
        auto script = deckFolder / "plugins" / name / "run.sh";
        std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
        // The manifest runs ./run.sh directly, so the script needs its execute bit.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    };
    const auto runs = home.path() / "runs";
    // Prints 20,000 opening and 20,000 closing brackets. They balance, so the text is well-formed
    // and its depth is the reason for refusal.
    writeScript("deep", "head -c 20000 /dev/zero | tr '\\0' '['\n"
                        "head -c 20000 /dev/zero | tr '\\0' ']'");
    // Each run appends one line to the runs file, so counting line feeds there counts runs.
    writeScript("tick", "echo run >> '" + runs.string() + "'\necho '{\"n\": 1}'");
    writeDeck(R"({ pages: { home: { keys: [] } } })");

    Bridge bridge(io.get_executor(), setup());
    // At one run a second, 4.5 seconds give room for about four; the check below asks for three,
    // which leaves slack for a slow start.
    io.run_for(std::chrono::milliseconds(4500));

    auto reports = bridge.host().reports(std::chrono::system_clock::now());
    // Checked before indexing, because operator[] would insert an empty report for a missing name.
    ASSERT_TRUE(reports.count("deep"));
    EXPECT_EQ(reports["deep"].error,
              "printed JSON whose lists and objects nest deeper than 128 levels");
    EXPECT_EQ(bridge.host().values().count("deep"), 0u);
    std::string ran = fileText(runs);
    EXPECT_GE(std::count(ran.begin(), ran.end(), '\n'), 3) << "the other plugin stalled";
    EXPECT_LT(std::filesystem::file_size(deckFolder / "variables.json"), 65536u);
}
