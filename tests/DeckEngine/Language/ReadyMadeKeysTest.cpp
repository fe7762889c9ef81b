/*
 * Checks the ready-made keys that ship with the program and the loader that builds such a set from
 * files. The bundled set is examined for its workspace and agent keys, for what the workspace key
 * shows when given an item, and for whether the default deck loads with it. The loader runs on
 * small in-memory files, which shows that one failing file does not keep a good one from loading.
 */
#include "DeckEngine/Folder/BundledKeys.h"
#include "DeckEngine/Language/DefaultDeck.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// The root is an empty object, so what a key shows in these tests comes from the item alone.
Expression::Scope scopeWithItem(Value item) {
    return {Value(Value::Object{}), std::move(item)};
}

TEST(BundledKeysTest, ShipWorkspaceAndAgentThatLoadWithoutProblems) {
    const auto& keys = bundledReadyMadeKeys();
    EXPECT_TRUE(keys.problems.empty()) << ::testing::PrintToString(keys.problems);
    ASSERT_TRUE(keys.keys.contains("workspace"));
    ASSERT_TRUE(keys.keys.contains("agent"));
    EXPECT_EQ(keys.keys.at("workspace").file, "Keys/workspace.json5");
    // Addresses are compared, not contents: repeated calls must return the same object, which lets
    // the tests below keep references into it.
    EXPECT_EQ(&keys, &bundledReadyMadeKeys());
}

TEST(BundledKeysTest, WorkspaceKeyShowsItsItemAndFocusesOnPress) {
    const KeySpec& key = bundledReadyMadeKeys().keys.at("workspace").spec;
    Value::Object item{{"id", "w1"},
                       {"title", "api"},
                       {"status", "blocked"},
                       {"selected", true},
                       {"topic", "fix tests"}};
    auto scope = scopeWithItem(Value(item));
    // Stops the test if a field is unset, because the lines below dereference them.
    ASSERT_TRUE(key.look.title && key.look.status && key.look.detail);
    EXPECT_EQ(key.look.title->text(scope), "api");
    EXPECT_EQ(key.look.status->text(scope), "blocked");
    EXPECT_EQ(key.look.detail->text(scope), "fix tests");
    ASSERT_TRUE(key.look.selected && key.look.dim);
    EXPECT_TRUE(key.look.selected->evaluate(scope));
    EXPECT_FALSE(key.look.dim->evaluate(scope));
    EXPECT_EQ(key.press, std::vector<Action>{Action{Action::Focus{}}});
    // This key brings no repeat of its own, so the deck that uses it chooses the list, as the
    // default deck does with workspaces and elsewhere. The agent key below does bring one.
    EXPECT_FALSE(key.repeatOver);
}

TEST(BundledKeysTest, AgentKeyRepeatsOverTheAgentsWorkspaces) {
    const KeySpec& key = bundledReadyMadeKeys().keys.at("agent").spec;
    EXPECT_EQ(key.repeatOver, Expression::path({"agents", "workspaces"}));
    EXPECT_EQ(key.press, std::vector<Action>{Action{Action::Focus{}}});
}

TEST(ReadyMadeKeysTest, NamesKeysAfterTheirFilesAndRecordsFilesThatFail) {
    // One file for each outcome: good.json5 becomes a key named "good", bad.json5 is recorded
    // under "bad" in problems and gets no key, and notes.txt is passed over without a problem
    // because of its extension.
    std::vector<EmbeddedFile> files{
        {"good.json5", "{ title: \"G\" }"},
        {"bad.json5", "{ colour: 1 }"},
        {"notes.txt", "not a key"},
    };
    auto keys = readyMadeKeysFrom(files, "/keys");
    ASSERT_EQ(keys.keys.size(), 1u);
    EXPECT_EQ(keys.keys.at("good").file, "/keys/good.json5");
    EXPECT_EQ(keys.keys.at("good").spec.look.title, Template::parse("G"));
    ASSERT_EQ(keys.problems.size(), 1u);
    // The message gives the file, the setting and then the full list of known key settings, so
    // adding a setting or reordering the list means changing this text.
    EXPECT_EQ(keys.problems.at("bad"),
              std::vector<std::string>{
                  "/keys/bad.json5: colour: unknown setting: a key has use, repeat, where, style, "
                  "press, hold, "
                  "down, up, title, label, detail, corner, status, accent, background, "
                  "labelColor, selected, pulse, dim"});
}

// The default deck needs the shipped "workspace" key: a build whose keys fail must show here,
// not when the program starts.
TEST(ShippedKeysTest, LoadTheDefaultDeck) {
    DeckFile deck;
    ASSERT_NO_THROW(deck = DeckFile::parse(defaultDeckText(), bundledReadyMadeKeys()));
    EXPECT_EQ(deck.layout, DeckLayout::fit());
    EXPECT_EQ(deck.haptics, DeckHaptics::medium);
    EXPECT_TRUE(deck.showsElsewhere());
    ASSERT_EQ(deck.pages.size(), 1u);
    const Page& home = deck.pages.at("home");
    EXPECT_FALSE(home.listed);
    ASSERT_EQ(home.keys.size(), 2u);
    EXPECT_EQ(home.keys[0].use, "workspace");
    EXPECT_EQ(home.keys[1].repeatOver, Expression::path({"elsewhere"}));
    ASSERT_TRUE(home.empty);
    EXPECT_EQ(home.empty->press, std::vector<Action>{Action{Action::New{}}});
    // The deck carries the whole set it was parsed with, including keys such as "agent" that its
    // page does not use.
    EXPECT_EQ(deck.readyMade, bundledReadyMadeKeys().keys);
}

} // namespace
} // namespace quorvane
