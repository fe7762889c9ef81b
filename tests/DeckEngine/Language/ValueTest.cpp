/*
 * Pins down how the language's one value type behaves: its display text, member lookup,
 * truthiness, equality, hashing, text order, and its passage to and from JSON. Most tests walk a
 * table of inputs and expected results, and member lookups that find nothing give a null value
 * instead of failing. Two rules run through several tests: texts that are canonically equal count
 * as the same text, and equal values have equal hashes. The last tests cover readings built on the
 * value: the focus argument, the workspace object and the status names.
 */
#include "DeckEngine/Language/Value.h"

#include "DeckEngine/Language/WorkspaceValue.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace quorvane {
namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Whole numbers below 1e15 print without a fraction. From 1e15 up to 9007199254740991 they carry
// `.0`, and from 9007199254740992 they turn to exponent form. Negative zero loses its sign. These
// rules differ from those for JSON text, where 1e15 is written `1e+15`.
TEST(ValueTest, NumberText) {
    struct Case {
        double number;
        const char* text;
    };
    const Case cases[] = {
        {3.0, "3"},
        {-12, "-12"},
        {-0.0, "0"},
        {2.5, "2.5"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {-0.0001, "-0.0001"},
        {0.00001, "1e-05"},
        {999999999999999, "999999999999999"},
        {1e15, "1000000000000000.0"},
        {9007199254740991.0, "9007199254740991.0"},
        {9007199254740992.0, "9.007199254740992e+15"},
        {1.5e16, "1.5e+16"},
        {123.456, "123.456"},
        {1e300, "1e+300"},
        {nan, "nan"},
        {inf, "inf"},
        {-inf, "-inf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Value::numberText(c.number), c.text) << c.text;
    }
}

// Only scalars have display text. Null, lists and objects give an empty string, even when the list
// has elements.
TEST(ValueTest, DisplayText) {
    EXPECT_EQ(Value(true).text(), "true");
    EXPECT_EQ(Value(false).text(), "false");
    EXPECT_EQ(Value("héllo").text(), "héllo");
    EXPECT_EQ(Value().text(), "");
    EXPECT_EQ(Value(Value::Array{}).text(), "");
    EXPECT_EQ(Value(Value::Object{}).text(), "");
    EXPECT_EQ(Value(Value::Array{1, 2}).text(), "");
}

TEST(ValueTest, MemberOfList) {
    Value list(Value::Array{10, 20, 30});
    struct Case {
        const char* key;
        // `{}` in the table below is a default-constructed value, which is null.
        Value expected;
    };
    // A key is an index when the whole of it is an optional sign and digits: `+1` and `01` both
    // mean 1, and `-0` means 0. Spaces, a fraction or a lone sign make it no index. A negative
    // index, one past the end, or one too large for an integer gives null, so `-1` does not count
    // from the back.
    const Case cases[] = {
        {"count", 3},
        {"last", 30},
        {"0", 10},
        {"+1", 20},
        {"01", 20},
        {"-0", 10},
        {"2", 30},
        {"-1", {}},
        {"3", {}},
        {"1.0", {}},
        {" 1", {}},
        {"first", {}},
        {"", {}},
        {"+", {}},
        {"1 ", {}},
        {"99999999999999999999", {}},
        {"-9223372036854775808", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list.member(c.key), c.expected) << "key '" << c.key << "'";
    }
    Value empty(Value::Array{});
    // An empty list still has a count, 0, but no last element.
    EXPECT_EQ(empty.member("count"), Value(0));
    EXPECT_TRUE(empty.member("last").isNull());
}

TEST(ValueTest, MemberOfOtherCases) {
    // In an object `count` and `last` are ordinary keys and give the stored values. The list
    // meanings apply to lists alone.
    Value object(Value::Object{{"count", "c"}, {"last", "l"}, {"caf\u00e9", 1}});
    EXPECT_EQ(object.member("count"), Value("c"));
    EXPECT_EQ(object.member("last"), Value("l"));
    EXPECT_EQ(object.member("cafe\u0301"), Value(1)) << "keys compare canonically";
    EXPECT_TRUE(object.member("missing").isNull());
    // A text has no members either: `count` on `"abc"` is null, not 3.
    for (const Value& v : {Value("abc"), Value(5), Value(true), Value()}) {
        EXPECT_TRUE(v.member("count").isNull());
        EXPECT_TRUE(v.member("0").isNull());
    }
}

// Emptiness counts for lists and texts but not for objects: `{}` is true while `[]` is false. A
// list that holds just a null is true, because its length decides and not its contents. The text
// `"false"` is true since it isn't empty, and NaN is true since only zero is a false number.
TEST(ValueTest, Truthiness) {
    EXPECT_TRUE(Value(Value::Object{}).isTruthy());
    EXPECT_FALSE(Value(Value::Array{}).isTruthy());
    EXPECT_TRUE(Value(Value::Array{Value()}).isTruthy());
    EXPECT_FALSE(Value("").isTruthy());
    EXPECT_TRUE(Value("false").isTruthy());
    EXPECT_FALSE(Value(0).isTruthy());
    EXPECT_FALSE(Value(-0.0).isTruthy());
    EXPECT_TRUE(Value(nan).isTruthy());
    EXPECT_FALSE(Value().isTruthy());
    EXPECT_FALSE(Value(false).isTruthy());
}

TEST(ValueTest, EqualityAndHash) {
    // There is no conversion between kinds: 1, `"1"` and `true` all differ.
    EXPECT_NE(Value(1), Value("1"));
    EXPECT_NE(Value(true), Value(1));
    EXPECT_NE(Value(nan), Value(nan));
    EXPECT_EQ(Value(0.0), Value(-0.0));
    // The two zeros compare equal but have different bits, so a hash over the raw bits would break
    // the rule that equal values hash alike.
    EXPECT_EQ(Value(0.0).hash(), Value(-0.0).hash());
    EXPECT_NE(Value(Value::Array{1, 2}), Value(Value::Array{2, 1}));
    EXPECT_NE(Value(Value::Array{1}), Value(Value::Array{1, 1}));
    EXPECT_EQ(Value(), Value());

    // The order in which an object's keys were written affects neither equality nor the hash,
    // unlike the order of a list's elements above.
    Value a = Value::parseJson(R"({"x": 1, "y": [true, null, "t"]})");
    Value b = Value::parseJson(R"({"y": [true, null, "t"], "x": 1})");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_NE(a, Value::parseJson(R"({"x": 1, "z": [true, null, "t"]})"));

    // The same word as one precomposed letter and as a letter plus a combining mark. The bytes
    // differ, so both comparison and hash have to work on a canonical form, for values and for
    // object keys alike.
    Value composed("caf\u00e9");
    Value decomposed("cafe\u0301");
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(composed.hash(), decomposed.hash());
    Value objectComposed(Value::Object{{"\u00e9", 1}});
    Value objectDecomposed(Value::Object{{"e\u0301", 1}});
    EXPECT_EQ(objectComposed, objectDecomposed);
    EXPECT_EQ(objectComposed.hash(), objectDecomposed.hash());
}

TEST(ValueTest, TextOrderIsCanonical) {
    struct Case {
        const char* a;
        const char* b;
        // The exact result expected, -1, 0 or 1, not merely its sign.
        int order;
    };
    const Case cases[] = {
        {"B", "a", -1},
        {"10", "9", -1},
        {"item17", "item503", -1},
        {"abc", "ab", 1},
        {"", "", 0},
        {"caf\u00e9", "cafe\u0301", 0},
        {"cafe\u0301s", "caf\u00e9t", -1},
        {"e", "e\u0301", -1},
        {"\u00e9", "f", -1},
        {"a\u0323\u0301", "a\u0301\u0323", 0}, // marks in canonical order
        {"a\u0301b", "a\u0301c", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compareTexts(c.a, c.b), c.order) << c.a << " " << c.b;
        // Swapping the arguments must flip the sign, which a sort relies on.
        EXPECT_EQ(compareTexts(c.b, c.a), -c.order) << c.b << " " << c.a;
    }
}

TEST(ValueTest, CopiesAreIndependent) {
    Value original(Value::Object{{"list", Value::Array{1, 2}}});
    Value copy = original;
    // Replaces one member and adds another in the copy. If the two values shared storage, the
    // checks on `original` would see the change.
    copy.setMember("list", Value::Array{3});
    copy.setMember("new", "n");
    EXPECT_EQ(original.member("list"), Value(Value::Array{1, 2}));
    EXPECT_TRUE(original.member("new").isNull());
    EXPECT_EQ(copy.member("new"), Value("n"));

    // A list taken out of an object is a value of its own as well: appending to it gives it 3
    // elements while the object's list keeps 2.
    Value list = original.member("list");
    list.mutableArray().push_back(9);
    EXPECT_EQ(original.member("list").member("count"), Value(2));
    EXPECT_EQ(list.member("count"), Value(3));
}

TEST(ValueTest, JsonRoundTrip) {
    Value one = Value::parseJson("1");
    EXPECT_EQ(one, Value(1.0));
    EXPECT_EQ(one.jsonText(), "1");
    EXPECT_EQ(Value(2.5).jsonText(), "2.5");
    EXPECT_EQ(Value(-0.0).jsonText(), "0");
    EXPECT_EQ(Value(1e15).jsonText(), "1e+15");
    // A whole number becomes a JSON integer while it is below the range that `numberText` marks
    // with `.0`; 1e15 is already written as a float.
    EXPECT_EQ(Value(1e15).toJson().type(), nlohmann::json::value_t::number_float);
    EXPECT_EQ(Value(3).toJson().type(), nlohmann::json::value_t::number_integer);

    Value v = Value::parseJson(R"({"b": [1, 2.5, null, false, "a/b\"\n"], "a": {}, "c": []})");
    // Keys come out sorted whatever their order in the source, so equal objects give the same
    // text.
    EXPECT_EQ(v.jsonText(), R"({"a":{},"b":[1,2.5,null,false,"a/b\"\n"],"c":[]})");
    // The indented form uses two spaces a level and keeps empty lists and objects on one line.
    EXPECT_EQ(v.jsonText(true), "{\n  \"a\": {},\n  \"b\": [\n    1,\n    2.5,\n    null,\n"
                                "    false,\n    \"a/b\\\"\\n\"\n  ],\n  \"c\": []\n}");
    EXPECT_EQ(Value::parseJson(v.jsonText(true)), v);
    EXPECT_EQ(Value::fromJson(v.toJson()), v);

    // JSON has no NaN or infinity. The check reaches nested values too, so one bad number deep
    // inside refuses the whole value.
    EXPECT_THROW(Value(nan).jsonText(), ValueJsonError);
    EXPECT_THROW(Value(Value::Array{1, Value::Object{{"x", inf}}}).jsonText(), ValueJsonError);
    EXPECT_THROW(Value(Value::Array{-inf}).toJson(), ValueJsonError);
    EXPECT_THROW(Value::parseJson("{"), ValueJsonError);
}

// Keys that differ in bytes but are canonically equal are one key: the one the reader gives
// last wins whole, whatever the earlier one held.
template <class Json> void expectCanonicalKeysMerge(const char* text) {
    Json json = Json::parse(text);
    Value value = Value::fromJson(json);
    auto check = [text](const Value& object, const Json& source) {
        ASSERT_EQ(object.object()->size(), 1u) << text;
        EXPECT_EQ(object.member("\u00e9"), Value::fromJson(std::prev(source.end()).value()))
            << text;
    };
    // A text with an array on top holds several objects, and each is checked against its own
    // source.
    if (json.is_array()) {
        for (std::size_t i = 0; i < json.size(); ++i) {
            check(value.member(std::to_string(i)), json[i]);
        }
    } else {
        check(value, json);
    }
}

TEST(ValueTest, JsonKeysThatAreCanonicallyEqualMerge) {
    // The pairs swap longer and shorter lists, and texts and objects, so that a merge that kept
    // remains of the earlier value would show.
    const char* texts[] = {
        R"({"\u00e9": [1], "e\u0301": [1, 2, 3]})",
        R"({"\u00e9": [1, 2, 3], "e\u0301": [1]})",
        R"({"\u00e9": "x", "e\u0301": {"a": [1, {"b": 2}]}})",
        R"({"\u00e9": {"a": [1, {"b": 2}]}, "e\u0301": "x"})",
        R"([{"\u00e9": [[1, 2]], "e\u0301": [[3]]}, {"e\u0301": [], "\u00e9": [[4, 5, 6]]}])",
    };
    for (const char* text : texts) {
        expectCanonicalKeysMerge<nlohmann::json>(text);
        expectCanonicalKeysMerge<nlohmann::ordered_json>(text);
    }
}

TEST(ValueTest, DeepNestingDoesNotRecurse) {
    // Far deeper than the call stack could follow with a call per level. The value is built in a
    // loop because `parseJson` refuses anything deeper than `maxJsonDepth`, whereas values made in
    // code have no such limit.
    const int depth = 100000;
    std::string text(depth, '[');
    text += "1";
    text.append(depth, ']');
    Value deep(1);
    for (int i = 0; i < depth; ++i) {
        deep = Value(Value::Array{std::move(deep)});
    }
    // From here on each operation has to walk all 100,000 levels without recursion: copying,
    // comparing, writing, hashing and converting both ways.
    Value copy = deep;
    EXPECT_EQ(deep, copy);
    EXPECT_EQ(deep.jsonText(), text);
    EXPECT_EQ(deep.text(), "");
    (void)deep.hash();
    nlohmann::json json = deep.toJson();
    EXPECT_EQ(Value::fromJson(json), deep);

    // Built by hand: destroying and reassigning the chain must not recurse either.
    Value chain(Value::Object{});
    for (int i = 0; i < depth; ++i) {
        chain = Value(Value::Object{{"next", std::move(chain)}});
    }
    chain = Value();
}

// Parsed JSON nests as deep as the JSON5 reader allows, and no deeper.
TEST(ValueTest, ParsedJsonNestsAtMostAsDeepAsTheLimit) {
    // Repeats the opening and `inner` for each level, then closes them all. A depth of 2 with `{`
    // and `"a":` gives `{"a":{"a":1}}`.
    auto nested = [](std::size_t depth, char open, std::string_view inner, char close) {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i) {
            text += open;
            text += inner;
        }
        text += "1";
        text.append(depth, close);
        return text;
    };
    const std::size_t limit = Value::maxJsonDepth;
    EXPECT_EQ(limit, 128u);
    EXPECT_NO_THROW(Value::parseJson(nested(limit, '[', "", ']')));
    EXPECT_NO_THROW(Value::parseJson(nested(limit, '{', "\"a\":", '}')));
    EXPECT_THROW(Value::parseJson(nested(limit + 1, '[', "", ']')), ValueNestingError);
    EXPECT_THROW(Value::parseJson(nested(limit + 1, '{', "\"a\":", '}')), ValueNestingError);
    // Lists and objects count towards one common depth: one list around 128 objects makes 129
    // levels.
    EXPECT_THROW(Value::parseJson("[" + nested(limit, '{', "\"a\":", '}') + "]"),
                 ValueNestingError);
    // Deep but still broken text is refused as too deep all the same.
    EXPECT_THROW(Value::parseJson(std::string(200000, '[')), ValueNestingError);
    // Wide is not deep.
    std::string wide = "[";
    // 10,000 neighbours that reach only three levels. The depth has to fall again at each closing
    // bracket, otherwise this text would be refused.
    for (int i = 0; i < 10000; ++i) {
        wide += i == 0 ? "[[1]]" : ",[[1]]";
    }
    EXPECT_EQ(Value::parseJson(wide + "]").array()->size(), 10000u);
}

// A text is the id itself, and an object needs an `id` that is a text. `agent` counts only when it
// is the boolean true, so `"yes"` reads as false although it is a truthy value. Anything else
// gives no target.
TEST(ValueTest, FocusTargetReadsAFocusArgument) {
    using T = std::optional<Value::FocusArgument>;
    EXPECT_EQ(Value(Value::Object{{"id", "w1"}}).focusTarget(), (T{{"w1", false}}));
    EXPECT_EQ(Value(Value::Object{{"id", "w1"}, {"agent", true}}).focusTarget(), (T{{"w1", true}}));
    EXPECT_EQ(Value(Value::Object{{"id", "w1"}, {"agent", "yes"}}).focusTarget(),
              (T{{"w1", false}}));
    EXPECT_EQ(Value(Value::Object{{"id", 1}}).focusTarget(), std::nullopt);
    EXPECT_EQ(Value(Value::Object{}).focusTarget(), std::nullopt);
    EXPECT_EQ(Value("w1").focusTarget(), (T{{"w1", false}}));
    EXPECT_EQ(Value(4).focusTarget(), std::nullopt);
}

TEST(ValueTest, WorkspaceValue) {
    // The fields are given by position, so changing the order of the struct's text fields could
    // compile and still swap their meanings here.
    Workspace plain{"w1", "Title", AgentStatus::noAgent, true, {}, {}, {}, false, {}};
    // Unset fields are left out instead of written as null, and `stale` appears only when it is
    // true. `selected` is present in both cases, true or false.
    EXPECT_EQ(workspaceValue(plain),
              Value(Value::Object{
                  {"id", "w1"}, {"title", "Title"}, {"status", "none"}, {"selected", true}}));

    Workspace full{"w2", "T", AgentStatus::blocked, false, "n", "topic", "app", true, "/tmp"};
    EXPECT_EQ(workspaceValue(full), Value(Value::Object{{"id", "w2"},
                                                        {"title", "T"},
                                                        {"status", "blocked"},
                                                        {"selected", false},
                                                        {"name", "n"},
                                                        {"topic", "topic"},
                                                        {"app", "app"},
                                                        {"stale", true},
                                                        {"folder", "/tmp"}}));
}

TEST(ValueTest, StatusNames) {
    // Each status has to survive the way to its deck name and back, so no two statuses may share a
    // name.
    for (AgentStatus status : allAgentStatuses) {
        EXPECT_EQ(agentStatusFromDeckName(deckName(status)), status);
    }
    EXPECT_EQ(deckName(AgentStatus::noAgent), "none");
    EXPECT_EQ(agentStatusFromDeckName("blocked"), AgentStatus::blocked);
    // Names are matched exactly: neither the enumerator's name nor another letter case is
    // accepted.
    EXPECT_EQ(agentStatusFromDeckName("noAgent"), std::nullopt);
    EXPECT_EQ(agentStatusFromDeckName("Idle"), std::nullopt);
    EXPECT_EQ(agentStatusFromDeckName(""), std::nullopt);
}

} // namespace
} // namespace quorvane
