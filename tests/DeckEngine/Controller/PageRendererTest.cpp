/*
 * Renders whole pages from small decks and checks which key lands in which cell. A request names
 * the page and supplies the values, the chosen tool, stale plugins, marks and perhaps a layout;
 * render returns the deck to show and a map of bindings by key id. The ids tie the two together,
 * so most checks turn the keys into a list of ids and then look single ones up in the bindings.
 * The remaining checks cover what did not fit, the turned grid, and when the back key asks for
 * attention.
 */
#include "DeckEngine/Controller/PageRenderer.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

namespace quorvane {
namespace {

// An empty cell becomes "<blank>" and is not skipped, so a position in the list is still a cell of
// the grid.
std::vector<std::string> ids(const std::vector<std::optional<Key>>& keys) {
    std::vector<std::string> result;
    for (const auto& key : keys) {
        result.push_back(key ? key->id : "<blank>");
    }
    return result;
}

// Leaves a comma after the last key, which JSON5 allows, and gives an empty text for 0. So
// keysOf(2) is "{ title: 'k0' },{ title: 'k1' },".
std::string keysOf(int count) {
    std::string keys;
    for (int i = 0; i < count; ++i) {
        keys += "{ title: 'k" + std::to_string(i) + "' },";
    }
    return keys;
}

// The title follows from the id: workspace("1") is titled "w1" and is idle unless told otherwise.
Value workspace(const std::string& id, const std::string& status = "idle") {
    return Value::Object{{"id", id}, {"title", "w" + id}, {"status", status}};
}

// Leaves the layout unset, so that of the deck file counts. Tests that need a preview layout,
// stale plugins or marks set them on the result.
PageRenderer::Request request(Value root = Value::Object{}, std::string page = "home") {
    return {.page = std::move(page),
            .root = std::move(root),
            .workspacesPlugin = std::string("tmux"),
            .stale = {},
            .marks = {},
            .layout = std::nullopt};
}

// With a back key, the page keys get only the rows above the last one: three cells on 3x2, four
// once it is turned to 2x3. Five keys therefore overflow by 2 and by 1. Back takes the first cell
// of the last row and the dock its end. The cell between them stays empty even when page keys are
// left over.
TEST(PageRendererTest, GridFillWithBackEmptyKeysAndDock) {
    struct Case {
        int pageKeys;
        std::vector<std::string> keys;
        std::optional<Deck::Overflow> overflow;
        std::vector<std::string> turned;
        std::optional<Deck::Overflow> turnedOverflow;
    };
    // The id of an empty key holds the page, the chosen tool, the grid and the cell number. The
    // turned grid uses the same 3x2 in its ids.
    const std::string e = "pages.home.empty/tmux@3x2/";
    const std::vector<Case> cases{
        {3,
         {"pages.home[0]", "pages.home[1]", "pages.home[2]", "back", e + "4", "dock[0]"},
         std::nullopt,
         {"pages.home[0]", "pages.home[1]", "pages.home[2]", e + "3", "back", "dock[0]"},
         std::nullopt},
        {5,
         {"pages.home[0]", "pages.home[1]", "pages.home[2]", "back", e + "4", "dock[0]"},
         Deck::Overflow{"home", 2, false},
         {"pages.home[0]", "pages.home[1]", "pages.home[2]", "pages.home[3]", "back", "dock[0]"},
         Deck::Overflow{"home", 1, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pageKeys);
        auto file = DeckFile::decode("{ layout: { columns: 3, rows: 2 }, dock: [{ title: 'D' }],"
                                     " pages: { home: { back: true, keys: [" +
                                     keysOf(c.pageKeys) + "] } } }");
        auto result = PageRenderer::render(file, request());
        EXPECT_EQ(result.deck.layout, DeckLayout::grid(3, 2));
        EXPECT_EQ(result.deck.haptics, DeckHaptics::medium);
        EXPECT_EQ(ids(result.deck.keys), c.keys);
        EXPECT_EQ(result.deck.overflow, c.overflow);
        // An ASSERT, because the next check reads through the optional.
        ASSERT_TRUE(result.deck.turnedKeys);
        EXPECT_EQ(ids(*result.deck.turnedKeys), c.turned);
        EXPECT_EQ(result.deck.turnedOverflow, c.turnedOverflow);
        // The expanded list exists only when something did not fit. It holds all page keys, then
        // back, then the dock, with no empty keys between them.
        if (c.overflow) {
            ASSERT_TRUE(result.deck.expandedKeys);
            std::vector<std::string> expanded;
            for (int i = 0; i < c.pageKeys; ++i) {
                expanded.push_back("pages.home[" + std::to_string(i) + "]");
            }
            expanded.push_back("back");
            expanded.push_back("dock[0]");
            EXPECT_EQ(ids(*result.deck.expandedKeys), expanded);
        } else {
            EXPECT_FALSE(result.deck.expandedKeys);
        }
        // Every key built has a binding, also those that did not fit.
        EXPECT_TRUE(result.bindings.contains("pages.home[" + std::to_string(c.pageKeys - 1) + "]"));
        EXPECT_TRUE(result.bindings.contains(e + "4"));
        EXPECT_TRUE(result.bindings.contains("back"));
    }
}

TEST(PageRendererTest, SquareGridsAndGridsWhoseTurnHasNoRoomAreNotTurned) {
    // Turning a 2x2 grid gives 2x2 again, so a second arrangement would add nothing.
    auto square = DeckFile::decode("{ layout: { columns: 2, rows: 2 }, pages: { home: [] } }");
    EXPECT_FALSE(PageRenderer::render(square, request()).deck.turnedKeys);
    // Turned, the dock of three would fill a whole 1-column grid's last row and more.
    auto wide = DeckFile::decode("{ layout: { columns: 4, rows: 2 }, dock: [{}, {}],"
                                 " pages: { home: { back: true, keys: [] } } }");
    // Turned, the 4x2 grid is only two cells wide, too narrow for back and two dock keys in one
    // row.
    auto result = PageRenderer::render(wide, request());
    EXPECT_FALSE(result.deck.turnedKeys);
    EXPECT_FALSE(result.deck.turnedOverflow);
}

TEST(PageRendererTest, APreviewWithMoreDockKeysThanCellsNeitherFailsNorReadsOutside) {
    auto file = DeckFile::decode("{ dock: [{}, {}, {}, {}, {}], pages: { home: [" + keysOf(2) +
                                 "], other: { back: true, keys: [" + keysOf(3) + "] } } }");
    auto req = request();
    // Stands in for the layout of the file, which sets none of its own.
    req.layout = DeckLayout::grid(2, 2);
    auto result = PageRenderer::render(file, req);
    // Five dock keys meet four cells, so the first one is dropped and the last four stay. No cell
    // is left for the page, so both of its keys count as overflow; the expanded list still has all
    // 2 + 5 = 7.
    EXPECT_EQ(ids(result.deck.keys),
              (std::vector<std::string>{"dock[1]", "dock[2]", "dock[3]", "dock[4]"}));
    EXPECT_EQ(result.deck.overflow, (Deck::Overflow{"home", 2, false}));
    ASSERT_TRUE(result.deck.expandedKeys);
    EXPECT_EQ(result.deck.expandedKeys->size(), 7u);

    req.page = "other";
    auto back = PageRenderer::render(file, req);
    // Back takes one of the two cells in the last row, which leaves room for only the last dock
    // key. Two of the three page keys fit above.
    EXPECT_EQ(ids(back.deck.keys),
              (std::vector<std::string>{"pages.other[0]", "pages.other[1]", "back", "dock[4]"}));
    EXPECT_EQ(back.deck.overflow, (Deck::Overflow{"other", 1, false}));
}

TEST(PageRendererTest, ClampedGridKeepsItsStoredLayout) {
    auto file = DeckFile::decode("{ pages: { home: [] } }");
    auto req = request();
    // The cells are worked out for 16x1, as the empty ids show, while the deck reports the 20x0 it
    // was given.
    req.layout = DeckLayout::grid(20, 0);
    auto result = PageRenderer::render(file, req);
    EXPECT_EQ(result.deck.layout, DeckLayout::grid(20, 0));
    ASSERT_EQ(result.deck.keys.size(), 16u);
    EXPECT_EQ(result.deck.keys[15]->id, "pages.home.empty/tmux@16x1/15");
    ASSERT_TRUE(result.deck.turnedKeys);
    // Turned to one column of 16, the last cell is still number 15 and keeps the same id.
    EXPECT_EQ(result.deck.turnedKeys->at(15)->id, "pages.home.empty/tmux@16x1/15");
}

TEST(PageRendererTest, MissingPagesFallBackToHomeThenToEmpty) {
    auto file = DeckFile::decode("{ layout: { columns: 2, rows: 1 }, pages: { home: [" + keysOf(3) +
                                 "] } }");
    auto result = PageRenderer::render(file, request(Value::Object{}, "gone"));
    // The ids and the overflow name home, the page really shown, and not the "gone" that was asked
    // for.
    EXPECT_EQ(ids(result.deck.keys), (std::vector<std::string>{"pages.home[0]", "pages.home[1]"}));
    EXPECT_EQ(result.deck.overflow, (Deck::Overflow{"home", 1, false}));

    auto homeless =
        DeckFile::decode("{ layout: { columns: 3, rows: 1 }, dock: [{}], pages: { other: [{}] } }");
    // With no home page either, the page counts as an empty home, and the dock is still drawn.
    auto empty = PageRenderer::render(homeless, request(Value::Object{}, "gone"));
    EXPECT_EQ(ids(empty.deck.keys),
              (std::vector<std::string>{"pages.home.empty/tmux@3x1/0",
                                        "pages.home.empty/tmux@3x1/1", "dock[0]"}));
}

// Works out the expected digest with OpenSSL alone, as base64 of the SHA-256. The 32 bytes become
// 44 characters and a closing zero byte, which fit into the 64; the returned length leaves out the
// zero byte.
std::string openSslDigest(const std::string& text) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    unsigned char encoded[64] = {};
    int length = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
    return std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(length));
}

TEST(PageRendererTest, RepeatedKeysGetShortIdsOrLongIdsWithTheDigestOfTheirJson) {
    // Two items with the same id cannot both have the short form, as their keys would share one
    // binding. They get the long form instead, and so do an item without an id and one that is not
    // an object.
    Value twin = Value::Object{{"id", "7"}, {"title", "a/b"}};
    Value twin2 = Value::Object{{"id", "7"}, {"title", "c"}};
    Value noId = Value::Object{{"title", "x"}};
    // The same list stands under tmux and at the top, so that both repeat paths in the deck find
    // it.
    Value root = Value::Object{
        {"tmux",
         Value::Object{{"workspaces", Value::Array{workspace("1"), twin, twin2, noId, "plain"}}}},
        {"workspaces", Value::Array{workspace("1"), twin, twin2, noId, "plain"}}};
    auto file = DeckFile::decode("{ pages: { home: [{ title: 'first' },"
                                 " { repeat: 'workspaces', title: '{item.title}' },"
                                 " { repeat: 'tmux.workspaces', where: 'item.id == \"1\"' }] } }");
    auto result = PageRenderer::render(file, request(root));
    // A long id has "~" after the key's place, then the tool, the position in the list and the
    // digest. The first twin is at position 1, counted from 0. The digest covers the item's JSON
    // without spaces and with "/" unescaped.
    EXPECT_EQ(ids(result.deck.keys),
              (std::vector<std::string>{
                  "pages.home[0]",
                  "pages.home[1]/tmux/1",
                  "pages.home[1]~tmux/1/" + openSslDigest(R"({"id":"7","title":"a/b"})"),
                  "pages.home[1]~tmux/2/" + openSslDigest(R"({"id":"7","title":"c"})"),
                  "pages.home[1]~tmux/3/" + openSslDigest(R"({"title":"x"})"),
                  "pages.home[1]~tmux/4/" + openSslDigest(R"("plain")"),
                  "pages.home[2]/tmux/1",
              }));
    EXPECT_EQ(openSslDigest("").size(), 44u);
    EXPECT_EQ(result.deck.keys[2]->title, "a/b");

    const KeyBinding& repeated = result.bindings.at("pages.home[1]/tmux/1");
    EXPECT_EQ(repeated.item, workspace("1"));
    EXPECT_EQ(repeated.plugin, "tmux");
    EXPECT_EQ(repeated.tool, "tmux");
    EXPECT_FALSE(repeated.agent);
    const KeyBinding& plugin = result.bindings.at("pages.home[2]/tmux/1");
    EXPECT_EQ(plugin.plugin, "tmux");
    EXPECT_EQ(plugin.tool, "tmux"); // the path ends in "workspaces"
    const KeyBinding& plain = result.bindings.at("pages.home[0]");
    // A key that does not repeat has no item, and so no plugin that the item came from.
    EXPECT_EQ(plain.item, std::nullopt);
    EXPECT_EQ(plain.plugin, std::nullopt);
}

TEST(PageRendererTest, ElsewhereItemsCarryTheirOwnToolAndAgentBinding) {
    Value root =
        Value::Object{{"rex", Value::Object{{"list", Value::Array{Value::Object{{"id", "r"}}}}}},
                      {"elsewhere", Value::Array{Value::Object{{"id", "a"}, {"tool", "agents"}},
                                                 Value::Object{{"id", "b"}}}}};
    auto file =
        DeckFile::decode("{ pages: { home: [{ repeat: 'elsewhere' }, { repeat: 'rex.list' }] } }");
    auto result = PageRenderer::render(file, request(root));
    // The tool part of the id comes from the item. Item b names no tool, so that part is empty and
    // two slashes meet.
    EXPECT_EQ(ids(result.deck.keys),
              (std::vector<std::string>{"pages.home[0]/agents/a", "pages.home[0]//b",
                                        "pages.home[1]/rex/r"}));
    const KeyBinding& agent = result.bindings.at("pages.home[0]/agents/a");
    EXPECT_TRUE(agent.agent);
    EXPECT_EQ(agent.plugin, "agents");
    EXPECT_EQ(agent.tool, "agents");
    const KeyBinding& rex = result.bindings.at("pages.home[1]/rex/r");
    EXPECT_FALSE(rex.agent);
    EXPECT_EQ(rex.plugin, "rex");
    // The path ends in "list" and not in "workspaces", so only the plugin is set.
    EXPECT_EQ(rex.tool, std::nullopt);

    // Turning elsewhere off removes the keys repeated over it, while those of the plugin list
    // stay.
    file.showElsewhere = false;
    EXPECT_EQ(ids(PageRenderer::render(file, request(root)).deck.keys),
              (std::vector<std::string>{"pages.home[1]/rex/r"}));
}

TEST(PageRendererTest, BackNeedsYouOnlyForABlockedWorkspaceNotShownHere) {
    Value blocked = workspace("1", "blocked");
    Value erring = workspace("2", "error");
    auto rootWith = [&](Value::Array list) { return Value::Object{{"workspaces", list}}; };
    auto file = DeckFile::decode(
        "{ layout: { columns: 2, rows: 2 }, pages: {"
        " home: [{ repeat: 'workspaces' }],"
        " here: { back: true, keys: [{ repeat: 'workspaces', where: 'item.id == \"1\"' }] },"
        " away: { back: true, keys: [{ title: 'x' }, { title: 'y' },"
        "                            { repeat: 'workspaces', where: 'item.id != \"1\"' }] } } }");
    auto back = [&](const std::string& page, Value root) {
        auto result = PageRenderer::render(file, request(std::move(root), page));
        for (const auto& key : result.deck.keys) {
            if (key && key->id == "back") {
                return std::make_pair(*key->label, result.deck.overflow);
            }
        }
        return std::make_pair(std::string("<none>"), result.deck.overflow);
    };
    // The page here shows workspace 1 itself, so its being blocked needs no hint. The page away
    // filters it out, and there the back key has to point to it.
    EXPECT_EQ(back("here", rootWith({blocked, erring})).first, "BACK");
    EXPECT_EQ(back("away", rootWith({blocked, erring})).first, "NEEDS YOU");
    // An error never asks for the user, but an overflowing key with an error marks overflow.
    auto away = back("away", rootWith({workspace("1"), workspace("3"), erring}));
    // The titles x and y fill the two cells above back, so workspaces 3 and 2 overflow. The last
    // value is true because workspace 2 has an error.
    EXPECT_EQ(away.first, "BACK");
    EXPECT_EQ(away.second, (Deck::Overflow{"away", 2, true}));

    // A blocked agent elsewhere counts only while elsewhere is shown.
    file.pages["agents"] =
        DeckFile::decode("{ pages: { home: [{ repeat: 'elsewhere' }] } }").pages.at("home");
    // The list of workspaces is empty, so only the blocked agent can change the back key.
    Value root = Value::Object{
        {"workspaces", Value::Array{}},
        {"elsewhere",
         Value::Array{Value::Object{{"id", "a"}, {"tool", "agents"}, {"status", "blocked"}}}}};
    EXPECT_EQ(back("here", root).first, "NEEDS YOU");
    file.showElsewhere = false;
    EXPECT_EQ(back("here", root).first, "BACK");
}

TEST(PageRendererTest, FitLayoutListsPageKeysBackAndDock) {
    auto file = DeckFile::decode("{ dock: [{}, {}], pages: { home: { back: true, keys: [" +
                                 keysOf(2) + "] } } }");
    auto result = PageRenderer::render(file, request());
    // Without a layout the deck is as long as its keys: nothing is filled up, nothing overflows,
    // and there is no grid to turn.
    EXPECT_EQ(ids(result.deck.keys), (std::vector<std::string>{"pages.home[0]", "pages.home[1]",
                                                               "back", "dock[0]", "dock[1]"}));
    EXPECT_FALSE(result.deck.turnedKeys);
    EXPECT_FALSE(result.deck.overflow);
    EXPECT_FALSE(result.deck.expandedKeys);
}

TEST(PageRendererTest, StaleToolDimsItsKeysAndMarksAreDrawn) {
    Value root = Value::Object{{"workspaces", Value::Array{workspace("1")}}};
    auto file =
        DeckFile::decode("{ pages: { home: [{ repeat: 'workspaces' }, { title: 'plain' }] } }");
    auto req = request(root);
    // tmux is the chosen tool of the request, so the key repeated over workspaces goes dim. The
    // plain key reads nothing and stays bright.
    req.stale = {"tmux"};
    req.marks = {{"pages.home[1]", Mark::ok}};
    auto result = PageRenderer::render(file, req);
    EXPECT_TRUE(result.deck.keys[0]->dim);
    EXPECT_FALSE(result.deck.keys[1]->dim);
    EXPECT_EQ(result.deck.keys[1]->label, "OK");
}

} // namespace
} // namespace quorvane
