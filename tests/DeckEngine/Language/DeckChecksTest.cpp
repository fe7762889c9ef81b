/*
 * Checks what happens to keys and decks after decoding: how a key merges with the ready-made key
 * it names, whether it reads the repeated item, whether a deck uses the elsewhere list, whether
 * its dock fits the grid, and which problems parse reports. Most inputs are short JSON5 texts,
 * decoded on both sides of a comparison so that whole specs are compared. The layout cases build
 * their decks by hand.
 */
#include "DeckEngine/Language/DeckChecks.h"

#include "DeckEngine/Language/DeckDecoding.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Uses the decoder for ready-made key files, so a key can be written without a deck around it. A
// text it refuses throws.
KeySpec key(const std::string& text) {
    return decodeReadyMadeKey(text);
}

// Makes a map of one entry. Tests that need two keys merge two maps.
ReadyMadeKeyMap readyMade(const std::string& name, const std::string& text) {
    return {{name, ReadyMadeKey{key(text), name + ".json5"}}};
}

TEST(KeySpecResolvedTest, MergesWithTheReadyMadeKeyItNames) {
    // Sets a value for each kind of merging: single settings the key may override, a style list
    // that grows, and a press list that is replaced.
    auto keys = readyMade("w", R"({ repeat: "workspaces", title: "{item.title}", label: "L",
                                    style: [{ when: "s1" }], press: ["focus"] })");
    // The key's own title wins, settings it leaves out come from "w", and the result no longer has
    // a use.
    EXPECT_EQ(key(R"({ use: "w", title: "T" })").resolved(keys),
              key(R"({ repeat: "workspaces", title: "T", label: "L", style: [{ when: "s1" }],
                       press: ["focus"] })"));
    // Styles are joined, not replaced, with the ready-made ones first.
    EXPECT_EQ(key(R"({ use: "w", style: [{ when: "s2" }] })").resolved(keys).style,
              key(R"({ style: [{ when: "s1" }, { when: "s2" }] })").style);
    // An empty list counts as set, so it removes the ready-made "focus". Leaving press out would
    // have kept it.
    EXPECT_EQ(key(R"({ use: "w", press: [] })").resolved(keys).press, std::vector<Action>{});
    EXPECT_EQ(key(R"({ use: "w", repeat: "agents" })").resolved(keys).repeatOver,
              Expression::path({"agents"}));

    // A name that isn't in the map changes nothing, and use stays in the key.
    auto unknown = key(R"({ use: "nope", title: "T" })");
    EXPECT_EQ(unknown.resolved(keys), unknown);
    auto plain = key(R"({ title: "T" })");
    EXPECT_EQ(plain.resolved(keys), plain);
}

TEST(KeySpecResolvedTest, FollowsOneLevelOnly) {
    // "a" itself names "b", so the merge could go on to a second level.
    ReadyMadeKeyMap keys = readyMade("a", R"({ use: "b", title: "A" })");
    keys.merge(readyMade("b", R"({ label: "B" })"));
    auto merged = key(R"({ use: "a" })").resolved(keys);
    // The "b" that came with "a" is dropped, not followed, so the label "B" never arrives.
    // Resolving the result again would change nothing.
    EXPECT_FALSE(merged.use);
    EXPECT_EQ(merged.look.title, Template::parse("A"));
    EXPECT_FALSE(merged.look.label);
}

TEST(KeySpecReadsItemTest, LooksAtLooksStylesAndEveryActionList) {
    // An item counts wherever it can appear: looks, style conditions, and action lists down to the
    // else branch of an if. It doesn't count inside count(), nor in the key's own repeat and
    // where, as the last two cases show.
    const std::pair<const char*, bool> cases[] = {
        {R"({ title: "{item.title}" })", true},
        {R"({ dim: "{item.stale}" })", true},
        {R"({ style: [{ when: "item.stale" }] })", true},
        {R"({ style: [{ when: "x", corner: "{item.app}" }] })", true},
        {R"({ hold: [{ if: "x", do: [], else: [{ open: "{item.folder}" }] }] })", true},
        {R"({ up: [{ "rex.send": "{item.id}" }] })", true},
        {R"({ down: [{ run: ["echo", "{item.id}"] }] })", true},
        {R"({ press: [{ page: "{item.page}" }] })", true},
        {R"({ title: "{count(workspaces, item.selected)}" })", false},
        {R"({ repeat: "item.list", where: "item.x", title: "T", press: ["focus"] })", false},
    };
    for (const auto& [text, reads] : cases) {
        EXPECT_EQ(key(text).readsItem(), reads) << text;
    }
}

TEST(DeckFileElsewhereTest, CountsOnlyPageKeysThatRepeatOverElsewhere) {
    ReadyMadeKeys keys;
    keys.keys = readyMade("workspace", R"({ title: "{item.title}" })");
    keys.keys.merge(readyMade("other", R"({ repeat: "elsewhere", title: "{item.title}" })"));
    // The second deck matches only through its ready-made key, whose repeat is seen after
    // resolving. A path that merely ends in elsewhere, such as agents.elsewhere, is a different
    // list, and a page's empty key is not looked at.
    const std::pair<const char*, bool> cases[] = {
        {R"({ pages: { home: [{ repeat: "elsewhere", use: "workspace" }] } })", true},
        {R"({ pages: { home: [], more: { keys: [{ use: "other" }] } } })", true},
        {R"({ pages: { home: [{ repeat: "agents.elsewhere", use: "workspace" }] } })", false},
        {R"({ pages: { home: [{ repeat: "workspaces", use: "workspace" }] } })", false},
        {R"({ pages: { home: { keys: [], empty: { repeat: "elsewhere" } } } })", false},
    };
    for (const auto& [text, uses] : cases) {
        auto deck = DeckFile::decode(text);
        // Decoding leaves readyMade empty, so without this line "other" would name nothing and the
        // second case would be false.
        deck.readyMade = keys.keys;
        EXPECT_EQ(deck.usesElsewhere(), uses) << text;
        EXPECT_EQ(deck.showsElsewhere(), uses) << text;
        // The setting overrides the use: showsElsewhere is false from here on, whatever the pages
        // repeat over.
        deck.showElsewhere = false;
        EXPECT_FALSE(deck.showsElsewhere()) << text;
    }
    auto docked = DeckFile::decode(R"({ dock: [{ repeat: "elsewhere" }], pages: { home: [] } })");
    EXPECT_FALSE(docked.usesElsewhere());
}

TEST(DeckFileLayoutProblemTest, DockMustLeaveRoomForPagesAndBack) {
    // The dock keys are blank, since their number is what counts here.
    auto deckWith = [](std::size_t dockKeys, bool backPage) {
        DeckFile deck;
        deck.dock.resize(dockKeys);
        deck.pages["home"] = Page();
        if (backPage) {
            deck.pages["more"] = Page({}, std::nullopt, true);
        }
        return deck;
    };
    // The 3 is one less than four columns, so this text fits the cases with a grid 4 wide.
    const std::string back = "dock: a page with Back keeps the last row for Back and the dock, so "
                             "the grid needs 2 rows and the dock at most 3 keys";
    struct Case {
        DeckLayout layout;
        std::size_t dock;
        bool backPage;
        std::optional<std::string> problem;
    };
    // The dock must leave at least one cell: 16 keys fill a 16 × 1 grid, and 15 fit. Grid sizes
    // are held between 1 and 16, so 0 becomes 1 and 20 becomes 16. With a Back page, dock and Back
    // share the last row: in 4 × 2, 3 keys fit and 4 don't, though 4 are fine without Back. A fit
    // layout has no fixed size and takes even 40.
    const Case cases[] = {
        {DeckLayout::grid(2, 2), 4, false, "dock: 4 keys leave no room for pages in a 2 × 2 grid"},
        {DeckLayout::grid(1, 1), 1, false, "dock: 1 keys leave no room for pages in a 1 × 1 grid"},
        {DeckLayout::grid(0, 1), 1, false, "dock: 1 keys leave no room for pages in a 1 × 1 grid"},
        {DeckLayout::grid(20, 1), 16, false,
         "dock: 16 keys leave no room for pages in a 16 × 1 grid"},
        {DeckLayout::grid(20, 1), 15, false, std::nullopt},
        {DeckLayout::grid(4, 1), 1, true, back},
        {DeckLayout::grid(4, 2), 3, true, std::nullopt},
        {DeckLayout::grid(4, 2), 4, true, back},
        {DeckLayout::grid(4, 2), 4, false, std::nullopt},
        {DeckLayout::grid(4, 2), 0, true, std::nullopt},
        {DeckLayout::fit(), 40, true, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(deckWith(c.dock, c.backPage).layoutProblem(c.layout), c.problem)
            << c.dock << " dock keys, back page " << c.backPage;
    }
}

TEST(DeckChecksTest, ParseReportsEveryCheckProblemAndNoDecodingOne) {
    ReadyMadeKeys keys;
    try {
        // The text decodes without trouble, so the three mistakes are left to the checks, which
        // gather them into one error. Decoding, in contrast, stops at its first problem.
        DeckFile::parse(
            R"({ pages: { a: [{ where: "x" }] }, triggers: [{ when: "x", do: ["ok"] }] })", keys);
        FAIL() << "parsed";
    } catch (const DeckFileError& error) {
        EXPECT_EQ(error.problems(),
                  (std::vector<std::string>{
                      "pages: there's no \"home\" page, which shows first",
                      "pages.a[0].where: only a repeated key has where",
                      "triggers[0].do[0]: a trigger has no key to show OK or ALERT on"}));
    }
}

TEST(DeckChecksTest, ParseKeepsTheReadyMadeKeysItWasGiven) {
    ReadyMadeKeys keys;
    keys.keys = readyMade("w", R"({ title: "W" })");
    auto deck = DeckFile::parse(R"({ pages: { home: [{ use: "w" }] } })", keys);
    // The keys travel with the deck, so later checks can resolve "w" without being given them
    // again.
    EXPECT_EQ(deck.readyMade, keys.keys);
    EXPECT_TRUE(checkDeck(deck, {}).empty());
}

} // namespace
} // namespace quorvane
