/*
 * Checks the deck model: colors, haptics and layouts read from JSON, the way a deck's keys fill
 * its grid, turning a deck on its side, and the full trip to JSON and back. Reading is strict
 * about types and required members, and `failureKind` turns each refusal into a kind that can be
 * compared. Layout sizes are kept as read and limited only when the grid is used, so the slot and
 * turning tests depend on the limited size rather than the stored one. Keys are held as optionals,
 * where an empty one is a blank cell.
 */
#include "DeckModel/Deck.h"

#include "DeckModel/KeyFixture.h"

#include "Json/DecodingError.h"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quorvane {
namespace {

using nlohmann::json;
using Kind = DecodingError::Kind;

using testing::plainKey;

// Ids run from `k0` upwards, so a test can tell from an id which position a key came from.
std::vector<std::optional<Key>> keys(int count) {
    std::vector<std::optional<Key>> out;
    for (int i = 0; i < count; ++i) {
        out.emplace_back(plainKey("k" + std::to_string(i)));
    }
    return out;
}

// Runs `read` and gives the kind of the `DecodingError` it throws; other exceptions pass through.
// If nothing is thrown, the test is already marked as failed, and the returned kind only satisfies
// the signature, even where the caller expects `dataCorrupted`.
Kind failureKind(auto&& read) {
    try {
        read();
    } catch (const DecodingError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no DecodingError";
    return Kind::dataCorrupted;
}

TEST(HexColor, ParsesOnlySixHexDigitsAfterHash) {
    // Either letter case is read, and printing uses capitals.
    for (auto text : {"#1c1c1e", "#1C1C1E", "#1c1C1e"}) {
        auto color = HexColor::parse(text);
        ASSERT_TRUE(color) << text;
        EXPECT_EQ(color->rgb, 0x1C1C1Eu);
        EXPECT_EQ(color->description(), "#1C1C1E");
    }
    // Includes texts that a loose parser might accept: a sign before the digits, a full-width
    // digit, and five digits followed by a combining accent.
    for (auto text : {"#FFF", "1C1C1E", "#1C1C1E0", "#1C1C1G", "# 1C1C1", "", "#", "#+1C1C1",
                      "#１C1C1E", "#1C1C1\xCC\x81"}) {
        EXPECT_FALSE(HexColor::parse(text)) << text;
    }
}

TEST(HexColor, KeepsLowBitsAndPrintsPadded) {
    // Only the low 24 bits are kept, so the top byte 0xAB is dropped.
    EXPECT_EQ(HexColor(0xAB123456u).rgb, 0x123456u);
    EXPECT_EQ(HexColor(0).description(), "#000000");
    EXPECT_EQ(HexColor(0xFF).description(), "#0000FF");
    EXPECT_EQ(HexColor(0x0A0B0C).description(), "#0A0B0C");
    // Channels are scaled to the range 0 to 1, so 0xFF gives 1.0.
    EXPECT_DOUBLE_EQ(HexColor(0xFF0000).red(), 1.0);
    EXPECT_DOUBLE_EQ(HexColor(0xFF0000).green(), 0.0);
}

TEST(HexColor, JsonErrorQuotesTheText) {
    try {
        hexColorFromJson(json("#abc"));
        FAIL();
    } catch (const DecodingError& e) {
        EXPECT_EQ(e.kind(), Kind::dataCorrupted);
        EXPECT_STREQ(e.what(), "\"#abc\" isn't a #RRGGBB color");
    }
    // A value that isn't a string is a type mismatch, while a string that isn't a color is
    // corrupted data.
    EXPECT_EQ(failureKind([] { hexColorFromJson(json(12)); }), Kind::typeMismatch);
}

TEST(DeckHaptics, MatchesExactly) {
    EXPECT_EQ(deckHapticsFromJson(json("medium")), DeckHaptics::medium);
    EXPECT_EQ(failureKind([] { deckHapticsFromJson(json("Medium")); }), Kind::dataCorrupted);
    EXPECT_EQ(failureKind([] { deckHapticsFromJson(json(1)); }), Kind::typeMismatch);
    // Every level has to come back from its own text, so the texts must be distinct.
    for (auto h : allDeckHaptics) {
        EXPECT_EQ(deckHapticsTexts.parse(deckHapticsTexts.text(h)), h);
    }
}

TEST(DeckLayout, ReadsGridAndFallsBackToFit) {
    EXPECT_EQ(deckLayoutFromJson(json::parse(R"({"type":"grid","columns":4,"rows":3})")),
              DeckLayout::grid(4, 3));
    // A missing, null or unknown type falls back to fit, and the match is case-sensitive. Sizes
    // aren't looked at unless the type is a grid, so `"columns":"x"` does no harm here.
    for (auto text :
         {R"({"type":"fit"})", "{}", R"({"type":null})", R"({"type":"hex","columns":4,"rows":3})",
          R"({"type":"Grid"})", R"({"type":"fit","columns":"x"})"}) {
        EXPECT_EQ(deckLayoutFromJson(json::parse(text)), DeckLayout::fit()) << text;
    }
    EXPECT_EQ(
        failureKind([] { deckLayoutFromJson(json::parse(R"({"type":"grid","columns":4})")); }),
        Kind::missingKey);
    EXPECT_EQ(failureKind([] { deckLayoutFromJson(json::parse(R"({"type":3})")); }),
              Kind::typeMismatch);
    // A text is the wrong type even if it holds digits. A number that isn't a whole integer is the
    // right type with a bad value, hence the different kind in the next check.
    EXPECT_EQ(failureKind([] {
                  deckLayoutFromJson(json::parse(R"({"type":"grid","columns":"4","rows":3})"));
              }),
              Kind::typeMismatch);
    EXPECT_EQ(failureKind([] {
                  deckLayoutFromJson(json::parse(R"({"type":"grid","columns":1.5,"rows":3})"));
              }),
              Kind::dataCorrupted);
    // One below the smallest 64-bit integer. The JSON library reads it as a floating-point number,
    // and it has to be refused rather than rounded or wrapped.
    EXPECT_EQ(failureKind([] {
                  deckLayoutFromJson(
                      json::parse(R"({"type":"grid","columns":-9223372036854775809,"rows":3})"));
              }),
              Kind::dataCorrupted);
}

TEST(DeckLayout, ClampsOnlyWhenUsed) {
    auto layout = deckLayoutFromJson(json::parse(R"({"type":"grid","columns":0,"rows":40})"));
    // The stored sizes stay 0 and 40. `grid()` limits each side to 1 through 16, giving 1 by 16,
    // and `turned()` swaps those limited sides into 16 by 1.
    EXPECT_EQ(layout, DeckLayout::grid(0, 40));
    EXPECT_EQ(layout.grid(), (DeckLayout::Grid{1, 16}));
    EXPECT_EQ(layout.turned(), DeckLayout::grid(16, 1));
    EXPECT_EQ(DeckLayout::grid(-5, 3).grid(), (DeckLayout::Grid{1, 3}));
    EXPECT_FALSE(DeckLayout::grid(4, 4).turned());
    // 20 by 16 is limited to 16 by 16, a square, so there is nothing to turn.
    EXPECT_FALSE(DeckLayout::grid(20, 16).turned());
    EXPECT_FALSE(DeckLayout::fit().turned());
    EXPECT_FALSE(DeckLayout::fit().grid());
}

TEST(Deck, SlotsCutOrPadToTheGrid) {
    struct Case {
        DeckLayout layout;
        int keys;
        std::size_t slots;
        // How many leading slots hold a key; the rest have to be blank.
        std::size_t filled;
    };
    // 3 by 2 has 6 cells: 8 keys are cut to 6, and 4 keys get two blank cells after them. 0 by 0
    // counts as one cell. Fit has no grid, so all 40 keys stay.
    for (const auto& c : std::vector<Case>{{DeckLayout::grid(3, 2), 8, 6, 6},
                                           {DeckLayout::grid(3, 2), 4, 6, 4},
                                           {DeckLayout::grid(3, 2), 6, 6, 6},
                                           {DeckLayout::grid(0, 0), 3, 1, 1},
                                           {DeckLayout::fit(), 40, 40, 40}}) {
        auto slots = Deck(c.layout, keys(c.keys)).slots();
        ASSERT_EQ(slots.size(), c.slots);
        for (std::size_t i = 0; i < slots.size(); ++i) {
            EXPECT_EQ(slots[i].has_value(), i < c.filled);
            if (slots[i]) {
                EXPECT_EQ(slots[i]->id, "k" + std::to_string(i));
            }
        }
    }
}

TEST(Deck, TurnsOnlyANonSquareGridWithTurnedKeys) {
    Deck::Overflow over{"home", 2, true};
    // The second key list and the second overflow belong to the turned layout. The lists differ in
    // length, so a mix-up between them would show.
    Deck deck(DeckHaptics::light, DeckLayout::grid(3, 5), keys(15), keys(2), std::nullopt, over,
              keys(17));
    auto turned = deck.turned();
    ASSERT_TRUE(turned);
    // Turning moves the second list and overflow into the first places and leaves the second
    // places empty. Haptics and the last list carry over unchanged.
    EXPECT_EQ(*turned, Deck(DeckHaptics::light, DeckLayout::grid(5, 3), keys(2), std::nullopt, over,
                            std::nullopt, keys(17)));
    EXPECT_FALSE(Deck(DeckLayout::grid(4, 4), keys(16), keys(16)).turned());
    EXPECT_FALSE(Deck(DeckLayout::grid(20, 16), keys(16), keys(16)).turned());
    // Without a second key list a deck can't be turned, even though 3 by 5 isn't square.
    EXPECT_FALSE(Deck(DeckLayout::grid(3, 5), keys(15)).turned());
    EXPECT_FALSE(Deck(DeckLayout::fit(), keys(15), keys(15)).turned());
}

TEST(Deck, WritesOnlyPresentMembers) {
    EXPECT_EQ(toJson(Deck(DeckLayout::fit(), {})).dump(), R"({"layout":{"type":"fit"},"keys":[]})");

    auto key = plainKey("1/a");
    // Comparing the dumped text also fixes the order of the members, which comparing parsed
    // objects would not.
    EXPECT_EQ(toJson(key).dump(),
              R"({"id":"1/a","title":"Title","background":"#1C1C1E","accent":"#FF9F0A",)"
              R"("selected":false,"pulse":false,"dim":false})");

    key.label = "L";
    key.labelColor = HexColor(0x10);
    key.detail = "D";
    key.corner = "C";
    // Set to false on purpose: an optional flag that is present is written even when it is false,
    // and left out only when it is unset.
    key.check = false;
    key.gauge = Key::Gauge{0.5, std::nullopt};
    key.selected = true;
    auto full = toJson(key);
    EXPECT_EQ(full["labelColor"], "#000010");
    EXPECT_EQ(full["check"], false);
    EXPECT_EQ(full["gauge"].dump(), R"({"level":0.5})");
    EXPECT_EQ(full["selected"], true);
    // The 7 members every key has, plus the 6 optional ones set above. `selected` was already
    // among the 7.
    EXPECT_EQ(full.size(), 13u);
}

TEST(Deck, RoundTripsEveryField) {
    auto key = plainKey("7/x");
    key.label = "label";
    key.labelColor = HexColor(0xABCDEF);
    key.detail = "detail";
    key.corner = "3";
    key.check = true;
    key.gauge = Key::Gauge{0.25, "25%"};
    key.pulse = true;
    key.dim = true;
    Deck deck(DeckHaptics::strong, DeckLayout::grid(3, 2), {key, std::nullopt, plainKey("b")},
              std::vector<std::optional<Key>>{std::nullopt, key}, Deck::Overflow{"p", 3, false},
              Deck::Overflow{"p", 1, true}, keys(3));
    // Goes through text rather than a JSON object in memory, so number and string formatting are
    // part of the trip.
    auto text = toJson(deck).dump();
    auto back = deckFromJson(json::parse(text));
    EXPECT_EQ(back, deck);
    EXPECT_EQ(std::hash<Deck>()(back), std::hash<Deck>()(deck));
    // The blank cell has to survive between its neighbours, or the keys after it would move up a
    // place.
    EXPECT_FALSE(back.keys[1]);
}

TEST(Deck, ReadingFailsOnMissingOrWrongMembers) {
    // `extra` lands after the last required member, so it has to begin with a comma.
    auto keyText = [](std::string extra) {
        return R"({"id":"a","title":"t","background":"#000000","accent":"#FFFFFF",)"
               R"("selected":false,"pulse":false,"dim":false)" +
               extra + "}";
    };
    auto deckWith = [](std::string keyJson) {
        return json::parse(R"({"layout":{"type":"fit"},"keys":[)" + keyJson + "]}");
    };
    // A null optional member reads as absent, and unknown members are ignored.
    EXPECT_NO_THROW(deckFromJson(deckWith(keyText(R"(,"label":null,"unknown":[1])"))));
    struct Case {
        json deck;
        Kind kind;
    };
    std::string noPulse = R"({"id":"a","title":"t","background":"#000000","accent":"#FFFFFF",)"
                          R"("selected":false,"dim":false})";
    // Each row breaks one thing. The rows with `"layout":{}` rely on an empty layout being read as
    // fit, so the failure comes from the haptics or the overflow, not from the layout.
    for (const auto& c : std::vector<Case>{
             {deckWith(noPulse), Kind::missingKey},
             {deckWith(keyText(R"(,"label":3)")), Kind::typeMismatch},
             {deckWith(keyText(R"(,"labelColor":"red")")), Kind::dataCorrupted},
             {deckWith(keyText(R"(,"gauge":{"value":"x"})")), Kind::missingKey},
             {deckWith("7"), Kind::typeMismatch},
             {json::parse(R"({"keys":[]})"), Kind::missingKey},
             {json::parse(R"({"layout":{"type":"fit"}})"), Kind::missingKey},
             {json::parse(R"({"layout":{"type":"fit"},"keys":{}})"), Kind::typeMismatch},
             {json::parse(R"({"layout":{},"keys":[],"haptics":"Strong"})"), Kind::dataCorrupted},
             {json::parse(R"({"layout":{},"keys":[],"overflow":{"page":"p","count":1}})"),
              Kind::missingKey},
         }) {
        EXPECT_EQ(failureKind([&] { deckFromJson(c.deck); }), c.kind) << c.deck.dump();
    }
}

TEST(Deck, BlankCellDiffersFromAKey) {
    Deck a(DeckLayout::grid(2, 1), {plainKey("a"), std::nullopt});
    Deck b(DeckLayout::grid(2, 1), {plainKey("a"), plainKey("b")});
    EXPECT_NE(a, b);
    // Unequal decks may share a hash in general. This pair must not, which requires the hash to
    // take blank cells into account.
    EXPECT_NE(std::hash<Deck>()(a), std::hash<Deck>()(b));
    Deck same(DeckLayout::grid(2, 1), {plainKey("a"), std::nullopt});
    EXPECT_EQ(a, same);
    EXPECT_EQ(std::hash<Deck>()(a), std::hash<Deck>()(same));

    auto nanKey = plainKey("n");
    nanKey.gauge = Key::Gauge{std::nan(""), std::nullopt};
    // NaN never equals itself, and a key compares its gauge level as a plain number, so such a key
    // differs even from itself.
    EXPECT_NE(nanKey, nanKey);
}

} // namespace
} // namespace quorvane
