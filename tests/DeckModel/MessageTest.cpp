/*
 * Pins down the JSON text of the messages exchanged between phone and Mac, in both directions.
 * Most tests walk a table of literal texts: decoding must give a message equal to one built by a
 * factory function, or must throw a DecodingError of the listed kind. An unrecognised type is
 * reported through a separate exception, UnknownMessageType. The writing test compares whole
 * strings, so member order, spacing and escaping are all part of what is fixed. Failures in the
 * tables print the input text, which identifies the row.
 */
#include "DeckModel/KeyFixture.h"
#include "DeckModel/MacMessage.h"
#include "DeckModel/PhoneMessage.h"
#include "DeckModel/UnknownMessageType.h"

#include "Json/DecodingError.h"
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace quorvane {
namespace {

using Kind = DecodingError::Kind;

TEST(PhoneMessage, ReadsEachCaseWithDefaults) {
    struct Case {
        const char* text;
        PhoneMessage message;
    };
    // A pair without a name becomes "Phone" and a missing protocol becomes 0; for both, null
    // counts as absent. Member order does not matter, unneeded members are ignored (forget accepts
    // a key of 7 without checking its type), and 1.0 is accepted as the integer 1.
    for (const auto& c : std::vector<Case>{
             {R"({"type":"pair","code":"abc"})", PhoneMessage::pair("abc", "Phone", 0)},
             {R"({"type":"pair","code":"abc","name":null,"protocol":null})",
              PhoneMessage::pair("abc", "Phone", 0)},
             {R"({"protocol":2,"name":"Ann's","code":"c","type":"pair"})",
              PhoneMessage::pair("c", "Ann's", 2)},
             {R"({"type":"hello","token":"t","protocol":1})", PhoneMessage::hello("t", 1)},
             {R"({"type":"hello","token":"t"})", PhoneMessage::hello("t", 0)},
             {R"({"type":"hello","token":"t","protocol":1.0})", PhoneMessage::hello("t", 1)},
             {R"({"type":"down","key":"3\/a"})", PhoneMessage::down("3/a")},
             {R"({"type":"up","key":"k"})", PhoneMessage::up("k")},
             {R"({"type":"cancel","key":"k","extra":{}})", PhoneMessage::cancel("k")},
             {R"({"type":"forget","key":7})", PhoneMessage::forget()},
         }) {
        EXPECT_EQ(PhoneMessage::decode(c.text), c.message) << c.text;
    }
}

TEST(PhoneMessage, RefusesUnknownTypes) {
    // "Down" shows that matching is case-sensitive, while "paired" and "deck" are types that
    // MacMessage writes and a phone message must not accept. The key member is supplied so that
    // the type is the only reason to refuse.
    for (auto type : {"Down", "paired", "", "deck"}) {
        try {
            PhoneMessage::fromJson({{"type", type}, {"key", "k"}});
            ADD_FAILURE() << type;
        } catch (const UnknownMessageType& e) {
            EXPECT_EQ(e.type(), type);
        }
    }
}

TEST(PhoneMessage, RefusesBadMembers) {
    struct Case {
        const char* text;
        Kind kind;
    };
    // An absent member is missingKey and a wrong JSON type is typeMismatch. Text that is not
    // strict JSON, such as a trailing comment or an unquoted name, is dataCorrupted. So is a
    // number that is no 64-bit signed integer: "1" in quotes is a mismatch, but 1.5 and
    // 18446744073709551615 (2^64 - 1) are corrupted data.
    for (const auto& c : std::vector<Case>{
             {R"({"code":"abc"})", Kind::missingKey},
             {R"({"type":"down"})", Kind::missingKey},
             {R"({"type":"pair"})", Kind::missingKey},
             {R"({"type":4})", Kind::typeMismatch},
             {R"({"type":"hello","token":"t","protocol":"1"})", Kind::typeMismatch},
             {R"({"type":"hello","token":"t","protocol":1.5})", Kind::dataCorrupted},
             {R"({"type":"hello","token":"t","protocol":18446744073709551615})",
              Kind::dataCorrupted},
             // Just below the 64-bit range: read as a float that rounds to the smallest integer.
             {R"({"type":"hello","token":"t","protocol":-9223372036854775809})",
              Kind::dataCorrupted},
             {R"({"type":"hello","token":"t","protocol":-1e19})", Kind::dataCorrupted},
             {R"({"type":"down","key":5})", Kind::typeMismatch},
             {R"({"type":"pair","code":"c","name":false})", Kind::typeMismatch},
             {R"([{"type":"forget"}])", Kind::typeMismatch},
             {R"({"type":"forget"} // note)", Kind::dataCorrupted},
             {R"({type:"forget"})", Kind::dataCorrupted},
             {"", Kind::dataCorrupted},
         }) {
        try {
            PhoneMessage::decode(c.text);
            ADD_FAILURE() << c.text;
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.text;
        }
    }
}

TEST(PhoneMessage, ReadsTheWholeSixtyFourBitRange) {
    EXPECT_EQ(
        PhoneMessage::decode(R"({"type":"hello","token":"t","protocol":-9223372036854775808})"),
        PhoneMessage::hello("t", std::numeric_limits<std::int64_t>::min()));
    // The largest value must not pass through a double on its way, because it would round up to
    // 2^63 and no longer fit.
    EXPECT_EQ(
        PhoneMessage::decode(R"({"type":"hello","token":"t","protocol":9223372036854775807})"),
        PhoneMessage::hello("t", std::numeric_limits<std::int64_t>::max()));
    // Exponent notation is parsed as a floating-point number, yet it is accepted because its value
    // is whole.
    EXPECT_EQ(PhoneMessage::decode(R"({"type":"hello","token":"t","protocol":-4e3})"),
              PhoneMessage::hello("t", -4000));
}

TEST(MacMessage, WritesCompactTextWithEscapedSlashes) {
    // The id holds a slash, then a backslash followed by a slash. In JSON each slash becomes \/
    // and the backslash becomes \\, so 12/a\/b is written as 12\/a\\\/b.
    auto key =
        testing::plainKey("12/a\\/b", "Build / test", HexColor(0x1C1C1E), HexColor(0xFFFFFF));
    // Only one of the three flags is true, so writing pulse under another flag's name would show
    // in the text.
    key.pulse = true;
    auto text = MacMessage::deck(Deck(DeckLayout::grid(1, 1), {key})).text();
    EXPECT_EQ(text, R"({"type":"deck","deck":{"layout":{"type":"grid","columns":1,"rows":1},)"
                    R"("keys":[{"id":"12\/a\\\/b","title":"Build \/ test","background":"#1C1C1E",)"
                    R"("accent":"#FFFFFF","selected":false,"pulse":true,"dim":false}]}})");

    // The phone echoes the id it read; it arrives unchanged.
    auto id = nlohmann::json::parse(text)["deck"]["keys"][0]["id"].get<std::string>();
    EXPECT_EQ(id, key.id);
    EXPECT_EQ(PhoneMessage::decode(PhoneMessage::down(id).text()), PhoneMessage::down(key.id));

    EXPECT_EQ(MacMessage::update(MacMessage::App::mac).text(), R"({"type":"update","app":"mac"})");
    EXPECT_EQ(MacMessage::unpaired().text(), R"({"type":"unpaired"})");
    EXPECT_EQ(MacMessage::paired("ab").text(), R"({"type":"paired","token":"ab"})");
    EXPECT_EQ(PhoneMessage::pair("c", "n", 1).text(),
              R"({"type":"pair","code":"c","name":"n","protocol":1})");
    EXPECT_EQ(PhoneMessage::hello("t", 1).text(), R"({"type":"hello","token":"t","protocol":1})");
    // The byte 0xFF cannot occur in UTF-8. Writing does not fail on it but puts U+FFFD, the bytes
    // EF BF BD, in its place.
    EXPECT_EQ(MacMessage::paired("bad \xFF").text(),
              "{\"type\":\"paired\",\"token\":\"bad \xEF\xBF\xBD\"}");
}

TEST(MacMessage, RoundTripsAndRefusesBadMembers) {
    // Covers what the text test leaves out: an empty key slot, haptics, the fit layout and an
    // overflow, next to optional parts that must still be unset after decoding.
    Deck deck(DeckHaptics::off, DeckLayout::fit(), {std::nullopt}, std::nullopt,
              Deck::Overflow{"home", 4, true}, std::nullopt, std::nullopt);
    for (const auto& m : {MacMessage::paired("tok"), MacMessage::deck(deck),
                          MacMessage::update(MacMessage::App::phone), MacMessage::unpaired()}) {
        EXPECT_EQ(MacMessage::decode(m.text()), m);
    }
    struct Case {
        const char* text;
        Kind kind;
    };
    // "Mac" is a string but names no app, hence dataCorrupted and not typeMismatch. The token is
    // required, so null is a mismatch here, unlike the optional name of a pair message.
    for (const auto& c : std::vector<Case>{
             {R"({"type":"update","app":"Mac"})", Kind::dataCorrupted},
             {R"({"type":"update"})", Kind::missingKey},
             {R"({"type":"deck"})", Kind::missingKey},
             {R"({"type":"deck","deck":{"layout":{},"keys":[{"id":"a"}]}})", Kind::missingKey},
             {R"({"type":"paired","token":null})", Kind::typeMismatch},
         }) {
        try {
            MacMessage::decode(c.text);
            ADD_FAILURE() << c.text;
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.text;
        }
    }
    // A type that only the phone sends is unknown in this direction, even with its members in
    // order.
    EXPECT_THROW(MacMessage::decode(R"({"type":"pair","code":"c"})"), UnknownMessageType);
}

} // namespace
} // namespace quorvane
