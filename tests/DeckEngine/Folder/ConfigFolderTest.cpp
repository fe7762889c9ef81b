/*
 * Writes deck files, key files and plugin folders into a temporary home and checks what
 * ConfigFolder makes of them. Each check() reads the folder and gives an outcome, or nothing when
 * there is no change to report. The outcome holds the deck to show, whether the present deck.json
 * is loaded, and the errors and warnings. Decks that load are also saved to a second file, so that
 * a new ConfigFolder can show the last good one while deck.json is broken.
 */
#include "DeckEngine/Folder/ConfigFolder.h"

#include "DeckEngine/Folder/BundledKeys.h"
#include "DeckEngine/Language/DefaultDeck.h"
#include "Platform/FileBytes.h"
#include "Platform/Paths.h"
#include "Support/TempHome.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

const std::string goodDeck = R"({ pages: { home: [{ title: "one" }] } })";
// As long as goodDeck, so a comparison of sizes alone could not tell the two apart.
const std::string otherDeck = R"({ pages: { home: [{ title: "two" }] } })";
// Well-formed JSON5 that fails only because the setting is unknown, which gives an error with a
// path to the key.
const std::string brokenDeck = R"({ pages: { home: [{ colour: 1 }] } })";

// Makes the missing parent folders and replaces the whole content, so a test can name a deep path
// directly and write it again.
void write(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Gives "" when the page has no keys or the first has no title. The title is worked out with an
// empty scope, so it suits decks with a fixed title.
std::string title(const DeckFile& deck) {
    const auto& keys = deck.pages.at("home").keys;
    if (keys.empty() || !keys.front().look.title) {
        return "";
    }
    return keys.front().look.title->text({Value(Value::Object{}), std::nullopt});
}

class ConfigFolderTest : public ::testing::Test {
protected:
    // Each call makes a fresh object over the same folder and the same saved file, which is how
    // the tests act out a restart.
    ConfigFolder make() const { return ConfigFolder(folder, saved); }
    // For checks that must report something. The clock moves on by 1 s first, so each outcome has
    // a time of its own. If nothing is reported, the test fails here but goes on with an empty
    // outcome, which avoids reading an empty optional.
    ConfigFolder::Outcome checked(ConfigFolder& config) {
        now += 1s;
        auto outcome = config.check(builtIns, now);
        EXPECT_TRUE(outcome.has_value());
        return outcome.value_or(ConfigFolder::Outcome{});
    }

    // Must stay declared before folder, which is built from its path.
    testing::TempHome home;
    fs::path folder = home.path() / ".config/quorvane";
    fs::path saved = paths::applicationSupportPath() / "last-loaded-deck.json";
    std::vector<PluginManifest> builtIns = PluginManifest::builtInManifests("1.0");
    std::chrono::system_clock::time_point now{};
};

TEST_F(ConfigFolderTest, KeepsTheLastGoodDeckThroughABrokenEdit) {
    write(folder / "deck.json", goodDeck);
    auto config = make();
    auto first = checked(config);
    EXPECT_TRUE(first.loaded);
    EXPECT_FALSE(first.fileMissing);
    EXPECT_TRUE(first.errors.empty());
    EXPECT_EQ(title(first.deck), "one");
    EXPECT_EQ(first.checked, now);
    EXPECT_EQ(first.folder, folder);
    EXPECT_EQ(readFileBytes(saved), goodDeck);
    // Nothing changed on disk, so a later time alone gives no new outcome.
    EXPECT_EQ(config.check(builtIns, now + 1s), std::nullopt);

    write(folder / "deck.json", brokenDeck);
    auto broken = checked(config);
    EXPECT_FALSE(broken.loaded);
    // The deck shown and the loaded flag part ways here: the old deck stays in use although the
    // present file is not loaded.
    EXPECT_EQ(title(broken.deck), "one");
    ASSERT_EQ(broken.errors.size(), 1u);
    EXPECT_TRUE(broken.errors.front().starts_with("pages.home[0].colour: unknown setting"));
    // The broken text must not replace the saved one, or a restart would have nothing good to
    // show.
    EXPECT_EQ(readFileBytes(saved), goodDeck);

    write(folder / "deck.json", goodDeck);
    auto again = checked(config);
    EXPECT_TRUE(again.loaded);
    EXPECT_TRUE(again.errors.empty());
    EXPECT_EQ(again.deck, first.deck);
}

TEST_F(ConfigFolderTest, ARestartWithABrokenDeckShowsTheSavedOne) {
    write(folder / "deck.json", goodDeck);
    {
        auto config = make();
        checked(config);
    }
    write(folder / "deck.json", brokenDeck);
    auto restarted = make();
    auto outcome = checked(restarted);
    EXPECT_FALSE(outcome.loaded);
    EXPECT_EQ(title(outcome.deck), "one");

    // Without a saved deck the standard deck shows.
    ConfigFolder bare(folder, std::nullopt);
    // No path for a saved deck is given, so the good deck saved above cannot be used.
    auto standard = bare.check(builtIns, now);
    ASSERT_TRUE(standard);
    EXPECT_FALSE(standard->loaded);
    EXPECT_EQ(standard->deck, standardDeck(bundledReadyMadeKeys()));
}

TEST_F(ConfigFolderTest, TheSavedDeckIsWrittenOnlyWhenTheLoadedBytesDiffer) {
    write(folder / "deck.json", goodDeck);
    auto config = make();
    checked(config);
    struct stat before {};
    ASSERT_EQ(::stat(saved.c_str(), &before), 0);
    // A new key file makes check() report a change although the bytes of deck.json are the same.
    write(folder / "keys/extra.json5", "{}");
    checked(config);
    struct stat after {};
    ASSERT_EQ(::stat(saved.c_str(), &after), 0);
    // A saved file swapped for a new one would have another inode number.
    EXPECT_EQ(before.st_ino, after.st_ino);

    write(folder / "deck.json", otherDeck);
    EXPECT_EQ(title(checked(config).deck), "two");
    EXPECT_EQ(readFileBytes(saved), otherDeck);
}

TEST_F(ConfigFolderTest, AMissingDeckShowsTheDefaultWithAllTheKeys) {
    // Makes the loaded keys differ from the bundled ones, so the checks below can tell whether the
    // default deck was read with the keys of this folder.
    write(folder / "keys/workspace.json5", R"({ title: "{item.title}!", press: ["focus"] })");
    auto config = make();
    auto outcome = checked(config);
    EXPECT_TRUE(outcome.fileMissing);
    EXPECT_TRUE(outcome.loaded);
    EXPECT_TRUE(outcome.errors.empty());
    EXPECT_EQ(outcome.deck, DeckFile::parse(defaultDeckText(), outcome.keys));
    EXPECT_NE(outcome.deck, standardDeck(bundledReadyMadeKeys()));
    // The default deck counts as loaded but is not saved, since there was no deck.json to take it
    // from.
    EXPECT_FALSE(fs::exists(saved));
}

TEST_F(ConfigFolderTest, AnUnreadableDeckIsNeverLoaded) {
    // A folder with the name of the deck file: something is there, so it counts as unreadable and
    // not as missing.
    fs::create_directories(folder / "deck.json");
    auto config = make();
    auto outcome = checked(config);
    EXPECT_FALSE(outcome.loaded);
    EXPECT_FALSE(outcome.fileMissing);
    EXPECT_EQ(outcome.errors, Texts{"deck.json: can't be read"});

    // A named pipe can't be read without blocking, so it can't be read.
    fs::remove(folder / "deck.json");
    ASSERT_EQ(::mkfifo((folder / "deck.json").c_str(), 0600), 0);
    auto fresh = make();
    EXPECT_EQ(checked(fresh).errors, Texts{"deck.json: can't be read"});

    // Also after a missing deck.json showed the default deck.
    fs::remove(folder / "deck.json");
    // Uses the first object again. Its default deck loads while the file is missing, but that must
    // not make the unreadable entry after it count as loaded.
    EXPECT_TRUE(checked(config).loaded);
    fs::create_directories(folder / "deck.json");
    auto unreadable = checked(config);
    EXPECT_FALSE(unreadable.loaded);
    EXPECT_EQ(unreadable.errors, Texts{"deck.json: can't be read"});
}

TEST_F(ConfigFolderTest, CreatesTheDefaultDeckOnlyWhenNothingIsThere) {
    auto config = make();
    config.createIfMissing();
    EXPECT_EQ(readFileBytes(folder / "deck.json"), std::string(defaultDeckText()));
    // With a deck in place the second call must leave it alone, or the user's own deck would be
    // lost.
    write(folder / "deck.json", goodDeck);
    config.createIfMissing();
    EXPECT_EQ(readFileBytes(folder / "deck.json"), goodDeck);
}

TEST_F(ConfigFolderTest, PluginFoldersTheirKeysAndTheirProblems) {
    write(folder / "deck.json", R"({ pages: { home: [{ use: "weather.now" },
                                                      { title: "{nope.x}" }] } })");
    write(folder / "plugins/weather/plugin.json5", R"({ protocol: 1, run: ["./w.sh"], every: 9 })");
    // The name in the deck joins the plugin folder and the file name without its ending:
    // weather.now.
    write(folder / "plugins/weather/keys/now.json5", R"({ title: "{weather.t}" })");
    write(folder / "plugins/empty/keys/k.json5", "{}");
    write(folder / "plugins/.hidden/plugin.json5", "not read");
    write(folder / "plugins/bad/plugin.json5", "{ protocol: 2 }");
    write(folder / "plugins/file", "not a folder");
    auto config = make();
    auto outcome = checked(config);
    EXPECT_TRUE(outcome.loaded);
    EXPECT_TRUE(outcome.errors.empty());
    EXPECT_TRUE(outcome.catalog.manifests.contains("weather"));
    EXPECT_TRUE(outcome.keys.keys.contains("weather.now"));
    EXPECT_TRUE(outcome.keys.keys.contains("empty.k"));
    // The two are bad, whose protocol is refused, and empty, which has no manifest though its key
    // still loads. The hidden folder and the plain file are passed over without a word.
    EXPECT_EQ(outcome.catalog.broken.size(), 2u);
    // The deck's own warnings come first, then those of the plugins. Reading an unknown plugin is
    // only a warning, so the deck still loads.
    EXPECT_EQ(outcome.warnings,
              (Texts{"pages.home[1]: reads \"nope\", but there's no plugin \"nope\"",
                     "plugins/bad/plugin.json5: protocol: write protocol: 1, the version of "
                     "plugins this Quorvane runs",
                     "plugins/empty/plugin.json5: there's none; every plugin folder needs one"}));
}

TEST_F(ConfigFolderTest, APluginChangeThatBreaksTheUnchangedDeckKeepsItLoaded) {
    write(folder / "deck.json", R"({ pages: { home: [{ press: ["weather.go"] }] } })");
    auto manifest = folder / "plugins/weather/plugin.json5";
    write(manifest, R"({ protocol: 1, run: ["w"], every: 9, actions: { go: {} } })");
    auto config = make();
    auto first = checked(config);
    EXPECT_TRUE(first.loaded && first.errors.empty());

    // The action go disappears while deck.json stays as it is. The deck remains loaded and the
    // error is reported beside it, unlike after a broken edit of the deck itself.
    write(manifest, R"({ protocol: 1, run: ["w"], every: 9 })");
    auto changed = checked(config);
    EXPECT_TRUE(changed.loaded);
    EXPECT_EQ(changed.errors, Texts{"pages.home[0].press[0]: plugin \"weather\" has no action "
                                    "\"go\": it has \"refresh\""});
    EXPECT_EQ(changed.deck, first.deck);
}

TEST_F(ConfigFolderTest, TheRevisionFollowsTheProgramFiles) {
    auto plugin = folder / "plugins/weather";
    write(plugin / "w.sh", "echo {}");
    write(home.path() / "bin/tool", "12345");
    // Only two of the five words name files with content to follow: ./w.sh in the plugin folder
    // and ~/bin/tool in the home folder.
    write(plugin / "plugin.json5",
          R"({ protocol: 1, run: ["./w.sh", "-v", "~/bin/tool", "missing", "/"], every: 9 })");
    auto config = make();
    auto first = checked(config).catalog.manifests.at("weather").revision;
    auto lines = first.substr(0, first.find('\n'));
    // A line holds the word as written, the size and the time of change. "echo {}" has 7 bytes and
    // "12345" has 5.
    EXPECT_TRUE(lines.starts_with("./w.sh 7 ")) << first;
    EXPECT_NE(first.find("\n~/bin/tool 5 "), std::string::npos) << first;
    // One line break means two lines, so "-v", "missing" and "/" add none.
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 1);
    EXPECT_EQ(first,
              ConfigFolder::revisionText(plugin, {"./w.sh", "-v", "~/bin/tool", "missing", "/"}));

    EXPECT_EQ(config.check(builtIns, now), std::nullopt);
    // Leaves the access time alone and sets only the time of change. The size stays at 7, so the
    // time is all that can alter the revision, down to its nanoseconds.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (plugin / "w.sh").c_str(), times, 0), 0);
    auto touched = checked(config).catalog.manifests.at("weather").revision;
    EXPECT_NE(touched, first);
    EXPECT_TRUE(touched.starts_with("./w.sh 7 1700000000.123456789\n")) << touched;
}

} // namespace
} // namespace quorvane
