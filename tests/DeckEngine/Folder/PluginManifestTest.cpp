/*
 * Checks how a plugin's manifest is made from a folder's plugin.json5, from the built-in list and
 * from the deck file's plugin entries. Most tests pass JSON5 text to PluginManifest::fromFolder
 * with a path, so no file is needed on disk: the path gives the name and source, the text the
 * rest. Bad input throws a DeckFileError, whose texts are compared word for word where they are
 * the manifest's own. The checks run in a fixed order, folder name first, and the tables rely on
 * it to know which problem is reported.
 */
#include "DeckEngine/Folder/PluginManifest.h"

#include "DeckEngine/Language/DeckDecoding.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// The last part of the path, "weather", becomes the plugin's name.
const std::filesystem::path folder = "/deck/plugins/weather";

// The one problem of reading `json` as the folder's plugin.json5, or "" when it loads.
std::string problemOf(std::string_view json, const std::filesystem::path& at = folder) {
    try {
        PluginManifest::fromFolder(at, json);
        return "";
    } catch (const DeckFileError& error) {
        // Checked in the helper, so each case that goes through it also proves that reading stops
        // at one problem.
        EXPECT_EQ(error.problems().size(), 1u);
        return error.problems().front();
    }
}

TEST(PluginManifestTest, ReadsAFolderPluginWithItsRefreshAction) {
    auto manifest = PluginManifest::fromFolder(folder, R"({
        // comments and trailing commas are fine
        protocol: 1, version: "2.1", about: "the weather",
        run: ["./fetch.sh", "--city", "Oslo"], every: "5m",
        actions: { set: { argument: true, about: "sets it" }, maybe: { argument: "optional" },
                   plain: {} },
        values: { temp: "degrees" },
    })");
    EXPECT_EQ(manifest.name, "weather");
    EXPECT_EQ(manifest.source, PluginManifest::Source::inFolder(folder));
    EXPECT_EQ(manifest.version, "2.1");
    EXPECT_EQ(manifest.about, "the weather");
    EXPECT_EQ(manifest.run, (std::vector<std::string>{"./fetch.sh", "--city", "Oslo"}));
    // Times are kept in seconds: "5m" is 5 × 60 = 300, and a plain number is taken as seconds
    // already.
    EXPECT_EQ(manifest.every, 300);
    using Argument = PluginAction::Argument;
    // "refresh" isn't in the JSON: a folder plugin that isn't a tool gets it added. An action
    // without an argument setting takes none.
    std::map<std::string, PluginAction> actions{
        {"set", {Argument::required, "sets it"}},
        {"maybe", {Argument::optional, std::nullopt}},
        {"plain", {Argument::none, std::nullopt}},
        {"refresh", {Argument::none, "runs it now"}},
    };
    EXPECT_EQ(manifest.actions, actions);
    EXPECT_EQ(manifest.values, (std::map<std::string, std::string>{{"temp", "degrees"}}));
    // Nothing in the text sets the revision, so fromFolder leaves it empty.
    EXPECT_EQ(manifest.revision, "");
    EXPECT_FALSE(manifest.isTool);

    auto bare = PluginManifest::fromFolder(folder, R"({ protocol: 1, run: ["x"], every: 1 })");
    // Without values the member is unset, not an empty map. The difference matters to
    // checkPluginValues: unset lets any member through, while an empty map allows none.
    EXPECT_FALSE(bare.values);
    // The one action is the added refresh.
    EXPECT_EQ(bare.actions.size(), 1u);
}

TEST(PluginManifestTest, ReportsTheFirstProblemOfAFile) {
    const std::string base = R"(protocol: 1, run: ["x"], every: 60)";
    // Some cases break two rules to fix which is reported. The first has an unknown setting and a
    // wrong protocol, and the setting wins. The tool with a refresh action gets the text about
    // refresh, not the one about a tool's actions. For every, 0.5 is above zero but under a second
    // and gets the once-a-second text, while 0 and "25h" fall outside the allowed range and share
    // the other one.
    const std::pair<std::string, std::string> cases[] = {
        {"{ colour: 1, protocol: 2 }",
         "colour: unknown setting: a plugin has protocol, version, about, run, every, actions, "
         "values, tool"},
        {R"({ run: ["x"], every: 60 })",
         "protocol: write protocol: 1, the version of plugins this Quorvane runs"},
        {R"({ protocol: 2, run: ["x"], every: 60 })",
         "protocol: write protocol: 1, the version of plugins this Quorvane runs"},
        {R"({ protocol: 1, every: 60 })", "missing run"},
        {R"({ protocol: 1, run: [], every: 60 })", "run: needs an executable, then its arguments"},
        {R"({ protocol: 1, run: [""], every: 60 })",
         "run: needs an executable, then its arguments"},
        {R"({ protocol: 1, run: ["x"] })",
         "every: missing every: how often it runs, such as \"60s\""},
        {R"({ protocol: 1, run: ["x"], every: 0.5 })",
         "every: a plugin runs at most once a second (\"1s\")"},
        {R"({ protocol: 1, run: ["x"], every: 0 })",
         "every: a time is more than zero and at most a day (\"24h\")"},
        {R"({ protocol: 1, run: ["x"], every: "25h" })",
         "every: a time is more than zero and at most a day (\"24h\")"},
        {"{ " + base + ", actions: { refresh: {} } }",
         "actions: refresh is every plugin's own: it runs the plugin now"},
        {"{ " + base + ", actions: { \"a-b\": {} } }",
         "actions: \"a-b\": an action's name is letters, digits and _"},
        {"{ " + base + ", actions: { \"\": {} } }",
         "actions: \"\": an action's name is letters, digits and _"},
        {"{ " + base + ", actions: { go: { argument: \"yes\" } } }",
         "actions.go.argument: argument is true, false or \"optional\""},
        {"{ " + base + ", actions: { go: { args: true } } }",
         "actions.go.args: unknown setting: an action has argument, about"},
        {"{ " + base + ", tool: true, actions: { refresh: {} } }",
         "actions: refresh is every plugin's own: it runs the plugin now"},
        {"{ " + base + ", tool: true, actions: { send: {} } }",
         "actions: a tool's actions are focus, which every tool has, and new, if it opens tabs"},
        {"{ " + base + ", tool: true, values: {} }",
         "values: a tool's values are running and workspaces, as it prints them"},
    };
    for (const auto& [json, problem] : cases) {
        // The JSON is printed on a failure, since the loop would otherwise not show which case
        // broke.
        EXPECT_EQ(problemOf(json), problem) << json;
    }
    // The reader's own words for these; only their location is ours.
    EXPECT_TRUE(problemOf(R"({ protocol: "1", run: ["x"], every: 60 })").starts_with("protocol: "));
    EXPECT_TRUE(problemOf("{ " + base + ", version: 3 }").starts_with("version: "));
    // A number is the wrong type and gets the reader's words, while the text "yes" above has the
    // right type but a wrong value and gets the manifest's own.
    EXPECT_TRUE(problemOf("{ " + base + ", actions: { go: { argument: 1 } } }")
                    .starts_with("actions.go.argument: "));
    // The object is never closed. Only the presence of a problem is checked, not its wording.
    EXPECT_FALSE(problemOf("{ protocol: 1,").empty());
}

TEST(PluginManifestTest, AcceptsTheEdgesOfItsRules) {
    // Both ends of the time range are allowed, one second and 24 hours. Only the executable must
    // not be empty, so an empty argument after it is fine. An action's name may start with a
    // digit, which a plugin's name may not, and é counts as a letter.
    const std::string accepted[] = {
        R"({ protocol: 1, run: ["x"], every: 1 })",
        R"({ protocol: 1, run: ["x"], every: "1s" })",
        R"({ protocol: 1, run: ["x", ""], every: "24h" })",
        R"({ protocol: 1, run: ["x"], every: 60, actions: { "2go": {}, "café": {}, a_b: {} } })",
    };
    for (const auto& json : accepted) {
        EXPECT_EQ(problemOf(json), "") << json;
    }
}

TEST(PluginManifestTest, ChecksTheFolderNameBeforeTheFile) {
    const std::string letters = "a plugin's name is letters, digits and _, starting with a "
                                "letter, as the deck file reads it: {name.value}";
    EXPECT_EQ(letters.size(), 105u);
    // The match with the deck file's own names is by case, so "item" is refused and "Item" is
    // allowed. An underscore may stand inside a name, as in "a_1", but not begin it.
    const std::pair<std::string, std::string> cases[] = {
        {"item", "\"item\" is the deck file's own name, so a plugin can't have it"},
        {"null", "\"null\" is the deck file's own name, so a plugin can't have it"},
        {"workspaces", "\"workspaces\" is the deck file's own name, so a plugin can't have it"},
        {"2fa", letters},
        {"my-tool", letters},
        {"_x", letters},
        {"Item", ""},
        {"météo", ""},
        {"a_1", ""},
    };
    for (const auto& [name, problem] : cases) {
        // The text isn't valid JSON5, so a name's problem can only show if the name is checked
        // before the text is read. An allowed name must give the same reading error as "weather"
        // does.
        EXPECT_EQ(problemOf("not even JSON5", "/deck/plugins/" + name),
                  problem.empty() ? problemOf("not even JSON5") : problem)
            << name;
    }
    EXPECT_EQ(PluginManifest::problem(""), letters);
    // For a path that ends in a slash, std::filesystem's filename() is empty, so the name has to
    // come from the part before the slash.
    EXPECT_EQ(
        PluginManifest::fromFolder("/deck/plugins/weather/", R"({protocol:1,run:["x"],every:9})")
            .name,
        "weather");
}

TEST(PluginManifestTest, AToolFolderGetsTheToolActionsAndValues) {
    const std::string base = R"(protocol: 1, run: ["./tool.sh"], every: 2, tool: true)";
    // The file's own text for "new" is dropped for the standard one. Naming "new" only says that
    // the tool can open tabs, "focus" is added without being named, and there's no "refresh".
    auto onlyNew = PluginManifest::fromFolder(
        folder, "{ " + base + ", actions: { new: { about: \"mine\" } } }");
    EXPECT_TRUE(onlyNew.isTool);
    EXPECT_EQ(onlyNew.actions,
              (std::map<std::string, PluginAction>{
                  {"focus", {PluginAction::Argument::required, "shows a workspace, by its id"}},
                  {"new",
                   {PluginAction::Argument::optional,
                    "opens a new tab, in a folder if given, and shows it"}}}));
    EXPECT_EQ(onlyNew.values, PluginManifest::toolValues());
    EXPECT_EQ(onlyNew.every, 2);

    // Without "new" in the file the tool doesn't offer it, so "focus" is the only action left.
    auto none = PluginManifest::fromFolder(folder, "{ " + base + " }");
    ASSERT_EQ(none.actions.size(), 1u);
    EXPECT_TRUE(none.actions.contains("focus"));
}

TEST(PluginManifestTest, MakesTheBuiltIns) {
    auto manifests = PluginManifest::builtInManifests("0.1.0");
    std::vector<std::string> names;
    for (const auto& manifest : manifests) {
        names.push_back(manifest.name);
        EXPECT_EQ(manifest.source, PluginManifest::Source::builtIn());
        EXPECT_EQ(manifest.version, "0.1.0");
        // A built-in has no command and no interval, because its values come from a stream and not
        // from a program run on a schedule.
        EXPECT_FALSE(manifest.run);
        EXPECT_FALSE(manifest.every);
        EXPECT_FALSE(manifest.isTool);
        EXPECT_EQ(manifest.values, PluginManifest::toolValues());
        EXPECT_TRUE(manifest.actions.contains("focus"));
        // Compares two truths: each built-in but "agents" must have "new", and "agents" must not.
        EXPECT_EQ(manifest.actions.contains("new"), manifest.name != "agents") << manifest.name;
        EXPECT_FALSE(manifest.actions.contains("refresh"));
    }
    // The order counts too, and the two checks below depend on it: the last is "agents" and the
    // first is "rex".
    EXPECT_EQ(names,
              (std::vector<std::string>{"rex", "tmux", "herdr", "cmux", "cmuxNightly", "agents"}));
    EXPECT_EQ(manifests.back().about, "coding agents in other apps, as their hooks report them");
    EXPECT_FALSE(manifests.front().about);
}

TEST(PluginManifestTest, EqualityCoversRevisionAndSource) {
    auto one = PluginManifest::fromFolder(folder, R"({ protocol: 1, run: ["x"], every: 5 })");
    auto other = one;
    EXPECT_EQ(one, other);
    // PluginHost keeps an instance whose manifest is unchanged, so a revision left out of the
    // comparison would leave a changed plugin running as it was.
    other.revision = "x 10 1.5";
    EXPECT_NE(one, other);
    other = one;
    // The folder's name is still "weather", so only the source tells the two apart.
    other.source = PluginManifest::Source::inFolder("/elsewhere/weather");
    EXPECT_NE(one, other);
    EXPECT_NE(PluginManifest::Source::builtIn(), PluginManifest::Source::deckFile());

    // The given refresh asks for an argument, but make puts the standard action in its place, so a
    // caller can't change what refresh takes.
    auto made =
        PluginManifest::make({.name = "p",
                              .run = std::vector<std::string>{"x"},
                              .actions = {{"refresh", {PluginAction::Argument::required}}}});
    EXPECT_EQ(made.actions.at("refresh"), PluginManifest::refreshAction());
}

TEST(PluginSettingTest, ReadsTheDeckFilesPluginEntries) {
    auto setting = [](std::string_view json) {
        return decodeJson5Document(json, decodePluginSetting);
    };
    // Only false is a setting by itself. true is refused with a text that shows both allowed
    // forms.
    EXPECT_EQ(setting("false"), PluginSetting::off());
    // The words and the time are kept apart, with "90s" read as 90 seconds.
    EXPECT_EQ(setting(R"({ run: ["a", "b"], every: "90s" })"),
              PluginSetting::scheduled({"a", "b"}, 90));
    // An entry in the deck file takes fewer settings than plugin.json5: "tool" is allowed there
    // and unknown here.
    const std::pair<std::string, std::string> cases[] = {
        {"true", "false turns a plugin off; a plugin of your own is { run, every }"},
        {R"({ run: ["a"], every: 5, tool: true })",
         "tool: unknown setting: a plugin has run, every"},
        {R"({ run: ["a"] })", "every: missing every: how often it runs, such as \"60s\""},
    };
    for (const auto& [json, problem] : cases) {
        try {
            setting(json);
            // Reached only if the decoder accepts the entry, which would otherwise pass unnoticed,
            // since the check is in the catch.
            ADD_FAILURE() << json;
        } catch (const DeckFileError& error) {
            EXPECT_EQ(error.problems(), std::vector<std::string>{problem}) << json;
        }
    }
}

} // namespace
} // namespace quorvane
