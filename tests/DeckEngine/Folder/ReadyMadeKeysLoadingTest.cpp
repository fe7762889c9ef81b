/*
 * Checks how ready-made keys are gathered from several places into one ReadyMadeKeys: the shipped
 * files, the plugins' folders and the user's folder. Each call of addReadyMadeKeys adds a folder
 * to what is already there, so the order of calls decides which key wins: a later file that loads
 * replaces an earlier key of the same name. A file that fails leaves the earlier key alone and
 * adds a problem under its name. The tests write real files in a temporary home.
 */
#include "DeckEngine/Folder/ReadyMadeKeysLoading.h"

#include "DeckEngine/Folder/BundledKeys.h"
#include "Support/TempHome.h"

#include <fstream>
#include <gtest/gtest.h>

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

// Creates the folders on the way, since std::ofstream doesn't, and writes the bytes unchanged.
void write(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// What follows the file's path when "{ colour: 1 }" is read as a key.
const std::string notAKey =
    "colour: unknown setting: a key has use, repeat, where, style, press, hold, down, up, "
    "title, label, detail, corner, status, accent, background, labelColor, selected, pulse, dim";

// GoogleTest makes a new fixture for each test, so no files carry over from one to the next.
class ReadyMadeKeysLoadingTest : public ::testing::Test {
protected:
    testing::TempHome home;
    fs::path keysFolder = home.path() / ".config/quorvane/keys";
};

TEST_F(ReadyMadeKeysLoadingTest, AUserKeyReplacesTheShippedOne) {
    write(keysFolder / "workspace.json5", R"({ title: "mine" })");
    // The shipped keys must be there first, as the user's file can only replace what was added
    // before it.
    ReadyMadeKeys keys = bundledReadyMadeKeys();
    addReadyMadeKeys(keys, keysFolder, "");
    // A key keeps the full path of its file, while problems show the home folder as "~".
    EXPECT_EQ(keys.keys.at("workspace").file, (keysFolder / "workspace.json5").string());
    EXPECT_EQ(keys.keys.at("workspace").spec.look.title, Template::parse("mine"));
    EXPECT_EQ(keys.replaced,
              (std::map<std::string, std::string>{{"workspace", "Keys/workspace.json5"}}));
    EXPECT_TRUE(keys.problems.empty());
}

TEST_F(ReadyMadeKeysLoadingTest, ABrokenFileKeepsTheKeyItWouldReplace) {
    write(keysFolder / "workspace.json5", "{ colour: 1 }");
    write(keysFolder / "extra.json5", "{ colour: 1 }");
    write(keysFolder / "uses.json5", R"({ use: "workspace" })");
    ReadyMadeKeys keys = bundledReadyMadeKeys();
    addReadyMadeKeys(keys, keysFolder, "");
    // The whole shipped key must be unchanged, not just present.
    EXPECT_EQ(keys.keys.at("workspace"), bundledReadyMadeKeys().keys.at("workspace"));
    EXPECT_TRUE(keys.replaced.empty());
    EXPECT_FALSE(keys.keys.contains("extra"));
    // Only "workspace" has an earlier key to fall back on, so only its problem says that the
    // replaced key stays in use. "extra" is broken in the same way and gets no such ending.
    EXPECT_EQ(keys.problems,
              (std::map<std::string, Texts>{
                  {"extra", {"~/.config/quorvane/keys/extra.json5: " + notAKey}},
                  {"uses",
                   {"~/.config/quorvane/keys/uses.json5: use: a ready-made key can't use another"}},
                  {"workspace",
                   {"~/.config/quorvane/keys/workspace.json5: " + notAKey +
                    "; the key it replaces is used until it loads"}}}));
}

TEST_F(ReadyMadeKeysLoadingTest, NamesFilesByPrefixAndReadsHiddenOnesAndOnlyJson5) {
    // A name is the prefix and the file's name without its last ".json5", so this becomes "p.a.b"
    // and the hidden file "p..hidden".
    write(keysFolder / "a.b.json5", R"({ title: "ab" })");
    write(keysFolder / ".hidden.json5", R"({ title: "h" })");
    write(keysFolder / "notes.txt", "{ colour: 1 }");
    // Broken on purpose: a problem would show that it was read, but the ending is matched by case.
    write(keysFolder / "upper.JSON5", "{ colour: 1 }");
    // A folder with a matching name isn't skipped but reported as unreadable.
    fs::create_directories(keysFolder / "sub.json5");
    ReadyMadeKeys keys;
    addReadyMadeKeys(keys, keysFolder, "p.");
    std::vector<std::string> names;
    for (const auto& [name, key] : keys.keys) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (Texts{"p..hidden", "p.a.b"}));
    EXPECT_EQ(keys.problems, (std::map<std::string, Texts>{
                                 {"p.sub", {"~/.config/quorvane/keys/sub.json5: can't be read"}}}));

    ReadyMadeKeys none;
    // A folder that doesn't exist adds no keys and no problem.
    addReadyMadeKeys(none, home.path() / "missing", "");
    EXPECT_EQ(none, ReadyMadeKeys{});
}

TEST_F(ReadyMadeKeysLoadingTest, PluginFoldersGiveSeparateKeysThatTheUserCanReplace) {
    auto plugins = home.path() / ".config/quorvane/plugins";
    write(plugins / "p/keys/x.json5", R"({ title: "p" })");
    write(plugins / "q/keys/x.json5", R"({ title: "q" })");
    // Added without a prefix, this gets the name "q.x", the same as x.json5 in q's folder with the
    // prefix "q.". That's how a user replaces a plugin's key.
    write(keysFolder / "q.x.json5", R"({ title: "mine" })");
    ReadyMadeKeys keys;
    addReadyMadeKeys(keys, plugins / "p/keys", "p.");
    addReadyMadeKeys(keys, plugins / "q/keys", "q.");
    addReadyMadeKeys(keys, keysFolder, "");
    EXPECT_EQ(keys.keys.at("p.x").spec.look.title, Template::parse("p"));
    EXPECT_EQ(keys.keys.at("q.x").spec.look.title, Template::parse("mine"));
    EXPECT_EQ(keys.replaced.at("q.x"), (plugins / "q/keys/x.json5").string());

    // A later file that loads clears the problems an earlier one of its name left.
    ReadyMadeKeys healed;
    write(plugins / "r/keys/y.json5", "{ colour: 1 }");
    write(keysFolder / "r.y.json5", R"({ title: "ok" })");
    addReadyMadeKeys(healed, plugins / "r/keys", "r.");
    ASSERT_TRUE(healed.problems.contains("r.y"));
    addReadyMadeKeys(healed, keysFolder, "");
    EXPECT_FALSE(healed.problems.contains("r.y"));
    // The broken file never gave a key, so nothing counts as replaced.
    EXPECT_FALSE(healed.replaced.contains("r.y"));
}

TEST(ShippedKeysTest, AShippedFileThatFailsIsReportedUnderItsPath) {
    // An empty object is a valid key, so one bad file doesn't keep the others from loading.
    std::vector<EmbeddedFile> files{{"bad.json5", "{ colour: 1 }"}, {"ok.json5", "{}"}};
    auto keys = readyMadeKeysFrom(files, "Keys");
    EXPECT_EQ(keys.problems.at("bad"), Texts{"Keys/bad.json5: " + notAKey});
    EXPECT_EQ(keys.keys.at("ok").file, "Keys/ok.json5");
}

} // namespace
} // namespace quorvane
