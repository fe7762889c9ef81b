/*
 * Decodes deck texts, hands them to `check` together with built-in manifests and folder results,
 * and compares the catalog, errors and warnings that come back with exact texts. Most cases go
 * through `checkDeck`, which also puts ready-made keys into the decoded deck; one calls `check`
 * itself to leave the built-ins out, and the last fills a catalog by hand to ask it for a plugin's
 * problem. The expected lists are compared whole, so the order and wording of the messages are
 * part of what is pinned here.
 */
#include "DeckEngine/Folder/PluginCatalog.h"

#include "DeckEngine/Language/DeckDecoding.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using Folders = std::map<std::string, PluginCatalog::FolderResult>;
using Texts = std::vector<std::string>;

// Shared by the tests and const, so one test can't change what another sees.
const std::vector<PluginManifest> builtIns = PluginManifest::builtInManifests("1.0");

// `extra` is pasted in right after `every: 5`, so it has to begin with a comma: ", tool: true"
// makes `{ protocol: 1, run: ["./p"], every: 5, tool: true }`. Two calls with the same arguments
// are expected to compare equal, which the tests use to recognise a folder's manifest in the
// catalog.
PluginManifest folderPlugin(const std::string& name, const std::string& extra = "") {
    return PluginManifest::fromFolder("/deck/plugins/" + name,
                                      R"({ protocol: 1, run: ["./p"], every: 5)" + extra + " }");
}

// Folders and keys default to none, so a test names only what it is about.
PluginCatalog::Checked checkDeck(std::string_view deckText, const Folders& folders = {},
                                 const ReadyMadeKeys& keys = {}) {
    DeckFile deck = DeckFile::decode(deckText);
    // `check` has no parameter for ready-made keys, so they must be in the deck before it is
    // called. `emplace` leaves a key that is already there under the same name as it is.
    for (const auto& [name, key] : keys.keys) {
        deck.readyMade.emplace(name, key);
    }
    return check(deck, builtIns, folders);
}

// The reference points into `builtIns` and stays valid because that vector doesn't change. An
// unknown name throws, which ends the test with the name in the message.
const PluginManifest& builtIn(const std::string& name) {
    for (const auto& manifest : builtIns) {
        if (manifest.name == name) {
            return manifest;
        }
    }
    throw std::logic_error("no built-in " + name);
}

// A folder that loads takes the built-in's place, and the built-in moves to `replaced`. A folder
// that fails leaves the built-in in `manifests` and puts its own messages in `broken`, with no
// error or warning for the deck.
TEST(PluginCatalogTest, AFolderReplacesABuiltInUnlessItFails) {
    auto loaded = checkDeck(R"({ pages: { home: [{ title: "{tmux.running}" }] } })",
                            {{"tmux", folderPlugin("tmux")}});
    EXPECT_EQ(loaded.catalog.manifests.at("tmux"), folderPlugin("tmux"));
    EXPECT_EQ(loaded.catalog.replaced.at("tmux"), builtIn("tmux"));
    EXPECT_TRUE(loaded.errors.empty() && loaded.warnings.empty());

    auto failed = checkDeck(R"({ pages: { home: [{ title: "{tmux.running}" }] } })",
                            {{"tmux", DeckFileError({"missing run"})}});
    EXPECT_EQ(failed.catalog.manifests.at("tmux"), builtIn("tmux"));
    EXPECT_EQ(failed.catalog.broken, (std::map<std::string, Texts>{{"tmux", {"missing run"}}}));
    EXPECT_TRUE(failed.catalog.replaced.empty());
    EXPECT_TRUE(failed.errors.empty() && failed.warnings.empty());
    // The broken folder neither adds a running plugin nor takes the built-in away.
    EXPECT_EQ(failed.catalog.running().size(), builtIns.size());
}

// "Tmux" is refused because it is a tool whose name differs from a built-in's only in case. "Rex"
// differs from the built-in "rex" in the same way but isn't a tool, so it is kept as a plugin of
// its own.
TEST(PluginCatalogTest, AToolFolderNamedLikeABuiltInInOtherLetters) {
    auto result =
        checkDeck(R"({ pages: { home: [] } })",
                  {{"Tmux", folderPlugin("Tmux", ", tool: true")}, {"Rex", folderPlugin("Rex")}});
    std::string problem = "a tool's name can't be a built-in's in other letters: name it "
                          "\"tmux\" to replace it, or something else";
    EXPECT_EQ(result.catalog.broken, (std::map<std::string, Texts>{{"Tmux", {problem}}}));
    // The same sentence is expected twice: bare in `broken`, and behind the plugin file's path in
    // the warnings.
    EXPECT_EQ(result.warnings, Texts{"plugins/Tmux/plugin.json5: " + problem});
    EXPECT_FALSE(result.catalog.manifests.contains("Tmux"));
    EXPECT_TRUE(result.catalog.manifests.contains("Rex"));
    EXPECT_TRUE(result.catalog.replaced.empty());

    // Spelled exactly like the built-in, a tool is allowed and replaces it.
    auto exact =
        checkDeck(R"({ pages: { home: [] } })", {{"tmux", folderPlugin("tmux", ", tool: true")}});
    EXPECT_TRUE(exact.catalog.manifests.at("tmux").isTool);
    EXPECT_TRUE(exact.catalog.replaced.contains("tmux"));
}

// The section mixes the cases: "ghost" names nothing, "broken" turns off a folder that failed,
// "weather" collides with a folder, "tmux" replaces a built-in, and "rex" turns a built-in off.
TEST(PluginCatalogTest, TheDeckFilesPluginsSection) {
    auto result =
        checkDeck(R"({
        plugins: { ghost: false, broken: false, weather: { run: ["w"], every: 5 },
                   tmux: { run: ["t"], every: 9 }, rex: false },
        pages: { home: [{ title: "{rex.x}{weather.t}" }] } })",
                  {{"weather", folderPlugin("weather")}, {"broken", DeckFileError({"bad"})}});
    const auto& catalog = result.catalog;
    EXPECT_EQ(catalog.off, (std::set<std::string>{"broken", "ghost", "rex"}));
    // On a collision the folder's manifest stays in the catalog, and the deck file's entry is
    // reported as an error.
    EXPECT_EQ(catalog.manifests.at("weather"), folderPlugin("weather"));
    const auto& tmux = catalog.manifests.at("tmux");
    EXPECT_EQ(tmux.source, PluginManifest::Source::deckFile());
    EXPECT_EQ(tmux.run, Texts{"t"});
    EXPECT_EQ(tmux.every, 9);
    // A plugin from the deck file has just the refresh action: the `focus` of the built-in it
    // replaces isn't carried over.
    EXPECT_EQ(tmux.actions,
              (std::map<std::string, PluginAction>{{"refresh", PluginManifest::refreshAction()}}));
    EXPECT_EQ(catalog.replaced.at("tmux"), builtIn("tmux"));
    // Turning a plugin off keeps its manifest and only takes it out of `running()`.
    EXPECT_TRUE(catalog.manifests.contains("rex"));
    EXPECT_FALSE(catalog.running().contains("rex"));
    EXPECT_EQ(result.errors,
              Texts{"plugins.weather: there's a plugin folder \"weather\" too; give one of them "
                    "another name"});
    // "broken" gets no such warning: a folder that failed to load still counts as something to
    // turn off.
    EXPECT_EQ(result.warnings, (Texts{"plugins.ghost: there's no plugin \"ghost\" to turn off",
                                      "pages.home[0]: reads \"rex\", but plugin \"rex\" is off"}));
}

// Names such as `item`, `workspaces` and `elsewhere` must pass without a warning, as must the home
// page that uses them. The other reads sit in titles, styles, repeats, conditions and action
// arguments.
TEST(PluginCatalogTest, ReadsAreCheckedAtTheirLocations) {
    auto result = checkDeck(R"({
        dock: [{ title: "{nope.a}", style: [{ when: "item.x", label: "{gone.b}" }] }],
        pages: {
            home: [{ repeat: "workspaces", where: "elsewhere", title: "{item.title}" }],
            more: { keys: [{ repeat: "lost.list", title: "x" }],
                    empty: { title: "{gone.c}" } },
        },
        triggers: [{ when: "nope.ready && bad.x", do: [{ page: "{bad.page}" }] }],
    })",
                            {{"bad", DeckFileError({"x"})}});
    EXPECT_TRUE(result.errors.empty());
    // Within one location the plugins come in alphabetical order, not in the order written: the
    // dock key reads "nope" in its title first, yet "gone" from its style is listed before it. A
    // read inside a style is reported at the key itself.
    EXPECT_EQ(result.warnings,
              (Texts{"dock[0]: reads \"gone\", but there's no plugin \"gone\"",
                     "dock[0]: reads \"nope\", but there's no plugin \"nope\"",
                     "pages.more.keys[0]: reads \"lost\", but there's no plugin \"lost\"",
                     "pages.more.empty: reads \"gone\", but there's no plugin \"gone\"",
                     "triggers[0].when: reads \"bad\", but plugin \"bad\" didn't load (see "
                     "plugins.bad)",
                     "triggers[0].when: reads \"nope\", but there's no plugin \"nope\"",
                     "triggers[0].do[0]: reads \"bad\", but plugin \"bad\" didn't load (see "
                     "plugins.bad)"}));
}

// A wrong action or argument on a known plugin is an error, while an action of an unknown plugin
// is only a warning. Locations follow nested steps, so the action in the `else` branch is found at
// `down[0].else[0]`.
TEST(PluginCatalogTest, PluginActionsAndTheirArguments) {
    auto result = checkDeck(R"({ pages: { home: [
        { press: ["tmux.focus"], hold: [{ "tmux.focus": "{item.id}" }] },
        { press: [{ "weather.refresh": "x" }], up: ["weather.set", { "weather.go": "1" }] },
        { down: [{ if: "agents.running", do: ["ok", "nope.x"], else: [{ "agents.zap": "" }] }] },
    ] } })",
                            {{"weather", folderPlugin("weather", ", actions: { set: { argument: "
                                                                 "true }, go: {} }")}});
    EXPECT_EQ(result.errors,
              (Texts{"pages.home[0].press[0]: \"tmux.focus\" needs an argument, such as { "
                     "\"tmux.focus\": \"{item.id}\" }",
                     "pages.home[1].press[0]: \"weather.refresh\" takes no argument: write "
                     "\"weather.refresh\"",
                     "pages.home[1].up[0]: \"weather.set\" needs an argument, such as { "
                     "\"weather.set\": \"{item.id}\" }",
                     "pages.home[1].up[1]: \"weather.go\" takes no argument: write \"weather.go\"",
                     "pages.home[2].down[0].else[0]: plugin \"agents\" has no action \"zap\": it "
                     "has \"focus\""}));
    EXPECT_EQ(result.warnings,
              Texts{"pages.home[2].down[0].do[1]: there's no plugin \"nope\", so this action "
                    "fails"});

    // A plugin written in the deck file can be asked only for "refresh", so "go" is an error.
    auto deckPlugin = checkDeck(R"({ plugins: { mine: { run: ["m"], every: 5 } },
        pages: { home: [{ press: ["mine.go"] }] } })");
    EXPECT_EQ(deckPlugin.errors,
              Texts{"pages.home[0].press[0]: plugin \"mine\" has no action \"go\": it has "
                    "\"refresh\""});

    // Without built-ins even "tmux" is unknown. The bare `tmux.focus` then gets the same warning
    // as the one with an argument, since no manifest says what the action needs.
    auto noTmux = check(DeckFile::decode(R"({ pages: { home: [
        { press: ["tmux.focus", { "tmux.focus": "x" }] }] } })"),
                        {}, {});
    EXPECT_TRUE(noTmux.errors.empty());
    EXPECT_EQ(noTmux.warnings,
              (Texts{"pages.home[0].press[0]: there's no plugin \"tmux\", so this action fails",
                     "pages.home[0].press[1]: there's no plugin \"tmux\", so this action fails"}));
}

// On a key that repeats over "tmux.workspaces", plain `focus` and `new` are checked against that
// plugin, and `focus` needs no written argument there, unlike `tmux.focus` elsewhere. "agents" has
// no `new`, hence the one error; repeats over "workspaces" and "elsewhere" aren't tied to a
// plugin's actions.
TEST(PluginCatalogTest, KeysRepeatingOverAToolsWorkspacesCallItsFocusAndNew) {
    auto result = checkDeck(R"({ pages: { home: [
        { repeat: "tmux.workspaces", title: "{item.title}", press: ["focus", "new"],
          hold: [{ new: "{item.folder}" }] },
        { repeat: "agents.workspaces", title: "{item.title}", press: ["focus", "new"] },
        { repeat: "workspaces", title: "{item.title}", press: ["new"] },
        { repeat: "elsewhere", title: "{item.title}", press: ["new"] },
    ] } })");
    EXPECT_EQ(result.errors, Texts{"pages.home[1].press[1]: plugin \"agents\" has no action "
                                   "\"new\": it has \"focus\""});
    EXPECT_TRUE(result.warnings.empty());

    // The folder declares no actions, yet as a tool it has "focus". Giving `new` an argument
    // doesn't change the complaint.
    auto toolWithoutNew = checkDeck(R"({ pages: { home: [
        { repeat: "mytool.workspaces", title: "{item.title}", press: ["focus", { new: "/x" }] },
    ] } })",
                                    {{"mytool", folderPlugin("mytool", ", tool: true")}});
    EXPECT_EQ(toolWithoutNew.errors, Texts{"pages.home[0].press[1]: plugin \"mytool\" has no "
                                           "action \"new\": it has \"focus\""});
}

// Problems inside a ready-made key are reported at the deck key that uses it, `pages.home[0]`, not
// at the key's own file. The read comes before the action.
TEST(PluginCatalogTest, ResolvesReadyMadeKeysBeforeChecking) {
    ReadyMadeKeys keys;
    keys.keys["ghostly"] = ReadyMadeKey{decodeReadyMadeKey(R"({ title: "{ghost.x}",
        press: ["ghost.go"] })"),
                                        "keys/ghostly.json5"};
    auto result = checkDeck(R"({ pages: { home: [{ use: "ghostly" }] } })", {}, keys);
    EXPECT_EQ(result.warnings,
              (Texts{"pages.home[0]: reads \"ghost\", but there's no plugin \"ghost\"",
                     "pages.home[0].press[0]: there's no plugin \"ghost\", so this action fails"}));
}

// Built by hand so that each answer depends on the maps alone.
TEST(PluginCatalogTest, ProblemOfAPlugin) {
    PluginCatalog catalog;
    catalog.manifests.emplace("on", folderPlugin("on"));
    catalog.manifests.emplace("shut", folderPlugin("shut"));
    // "gone" is off but has no manifest, so the answer is that it doesn't exist rather than that
    // it is off.
    catalog.off = {"shut", "gone"};
    catalog.broken["bad"] = {"x"};
    EXPECT_EQ(catalog.problem("on"), std::nullopt);
    EXPECT_EQ(catalog.problem("shut"), "plugin \"shut\" is off");
    EXPECT_EQ(catalog.problem("bad"), "plugin \"bad\" didn't load (see plugins.bad)");
    EXPECT_EQ(catalog.problem("gone"), "there's no plugin \"gone\"");
    // Names are matched by exact case, so "On" isn't "on".
    EXPECT_EQ(catalog.problem("On"), "there's no plugin \"On\"");
    // Of the two manifests "shut" is off, which leaves one.
    EXPECT_EQ(catalog.running().size(), 1u);
}

} // namespace
} // namespace quorvane
