/*
 * Checks the built-in deck text three ways: what it parses to, what text edits do to its lines,
 * and what standardDeck makes of it. Parsing looks up ready-made keys, so the tests pass the
 * bundled set along with the text. The edit tests compare line by line at fixed indexes, so they
 * depend on where the layout line stands in the default text.
 */
#include "DeckEngine/Language/DefaultDeck.h"

#include "DeckEngine/Folder/BundledKeys.h"
#include "DeckEngine/Language/DeckFileText.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace quorvane {
namespace {

// Splitting drops the final line feed, so two texts that differ in nothing else compare equal in
// these tests.
std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The deck that the system shows until the folder is read and while deck.json is missing: a home
// page of the chosen tool's workspaces, then the agents elsewhere, with a new tab on every cell
// that they leave over, and nothing else.
TEST(DefaultDeck, IsAHomePageOfWorkspacesThenElsewhereWithNewTabsInTheEmptyCells) {
    const auto& shipped = bundledReadyMadeKeys();
    DeckFile deck;
    ASSERT_NO_THROW(deck = DeckFile::parse(defaultDeckText(), shipped));
    EXPECT_EQ(deck.layout, DeckLayout::fit());
    EXPECT_EQ(deck.haptics, DeckHaptics::medium);
    EXPECT_TRUE(deck.showElsewhere);
    EXPECT_TRUE(deck.showsElsewhere());
    EXPECT_TRUE(deck.dock.empty());
    EXPECT_TRUE(deck.statuses.empty());
    EXPECT_TRUE(deck.triggers.empty());
    EXPECT_TRUE(deck.plugins.empty());
    EXPECT_EQ(deck.readyMade, shipped.keys);

    ASSERT_EQ(deck.pages.size(), 1u);
    ASSERT_TRUE(deck.pages.contains("home"));
    const Page& home = deck.pages.at("home");
    EXPECT_FALSE(home.listed);
    EXPECT_FALSE(home.back);
    EXPECT_EQ(home.returnHome, std::nullopt);
    // Whole KeySpec values are compared, here and for home.empty, so a further setting on one of
    // these keys in the default text fails the test too. The vector also fixes the order,
    // workspaces first.
    KeySpec workspaces;
    workspaces.use = "workspace";
    workspaces.repeatOver = Expression::path({"workspaces"});
    KeySpec elsewhere = workspaces;
    elsewhere.repeatOver = Expression::path({"elsewhere"});
    EXPECT_EQ(home.keys, (std::vector<KeySpec>{workspaces, elsewhere}));
    KeySpec newTab;
    newTab.press = std::vector<Action>{Action{Action::New{}}};
    EXPECT_EQ(home.empty, newTab);
}

TEST(DefaultDeck, SettingEditsChangeOnlyTheirLines) {
    std::string text(defaultDeckText());
    auto lines = linesOf(text);

    auto grid = linesOf(DeckFileText::setting(DeckLayout::grid(8, 4), text));
    auto expected = lines;
    // Index 5 is the sixth line of the default text, the one that holds the layout. Adding or
    // removing a line above it there means changing the indexes in this test and the next.
    expected[5] = "  layout: { columns: 8, rows: 4 },";
    EXPECT_EQ(grid, expected);

    auto haptics = linesOf(DeckFileText::setting(DeckHaptics::strong, text));
    expected = lines;
    // Here the edit inserts a line where the previous one replaced it: the new line lands at index
    // 5, ahead of the layout, and pushes the rest down by one.
    expected.insert(expected.begin() + 5, "  haptics: \"strong\",");
    EXPECT_EQ(haptics, expected);
}

TEST(DefaultDeck, ShowingElsewhereEdits) {
    std::string text(defaultDeckText());
    const auto& shipped = bundledReadyMadeKeys();
    // Asking for what the deck already does returns the text unchanged, with no explicit
    // showElsewhere member written.
    EXPECT_EQ(DeckFileText::showingElsewhere(true, text, shipped), text);

    auto hidden = linesOf(DeckFileText::showingElsewhere(false, text, shipped));
    auto expected = linesOf(text);
    expected.insert(expected.begin() + 5, "  showElsewhere: false,");
    EXPECT_EQ(hidden, expected);
}

TEST(DefaultDeck, StandardDeckIsTheParsedText) {
    DeckFile deck = standardDeck(bundledReadyMadeKeys());
    EXPECT_EQ(deck, DeckFile::parse(defaultDeckText(), bundledReadyMadeKeys()));
    EXPECT_TRUE(deck.showsElsewhere());
}

TEST(DefaultDeckDeathTest, StandardDeckStopsTheProgramWithoutItsReadyMadeKey) {
    // An empty set lacks the "workspace" key that the default deck uses. standardDeck then ends
    // the process; an exception reaching the caller would not satisfy this test.
    EXPECT_DEATH(standardDeck(ReadyMadeKeys{}), "");
}

} // namespace
} // namespace quorvane
