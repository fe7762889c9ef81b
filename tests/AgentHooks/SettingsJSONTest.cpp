/*
 * Pins down a strict JSON reader and the writer that goes with it: which texts are refused and
 * with what message, how the output is laid out, and how members are found and replaced.
 * parseSettingsJSON builds a value and writeSettingsJSON turns it back into text, so the order of
 * keys, repeated keys and the spelling of numbers can be checked in the output.
 */
#include "AgentHooks/SettingsJSON.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Turns the outcome into text so that refusals fit in a table. A text that parses gives "(no
// error)", which equals none of the expected messages and so fails its case.
std::string parseError(std::string_view text) {
    try {
        parseSettingsJSON(text);
    } catch (const SettingsJSON::ParseError& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(SettingsJSON, RefusesWhatIsNotPlainJsonWithLocatedMessages) {
    // Positions count bytes from 0. In "[-0.5e1, 01]" the second number begins at byte 9, and byte
    // 10 is the digit after its zero. A misspelt word is reported at its start, so "tru" gives 0,
    // but a bad surrogate pair behind its second half: the quote takes byte 0 and the two escapes
    // bytes 1 to 12, which gives 13.
    const std::pair<std::string, std::string> cases[] = {
        {"", "unexpected end at byte 0"},
        {" \n\t ", "unexpected end at byte 4"},
        {"[1,]", "not JSON at byte 3"},
        {"{\"a\":1,}", "expected \" at byte 7"},
        {"\xEF\xBB\xBF{}", "not JSON at byte 0"},
        {"{} x", "more after the end at byte 3"},
        {"// c\n{}", "not JSON at byte 0"},
        {"1.", "a number needs digits after its point at byte 2"},
        {"1e+", "a number needs digits in its exponent at byte 3"},
        {"-", "not JSON at byte 1"},
        {"01", "a number can't start with 0 at byte 1"},
        {"[-0.5e1, 01]", "a number can't start with 0 at byte 10"},
        {"tru", "expected true at byte 0"},
        {"{\"a\" 1}", "expected : at byte 5"},
        {"[1 2]", "expected ] at byte 3"},
        {"{\"a\":1 \"b\":2}", "expected } at byte 7"},
        {"\"a\tb\"", "a control character in text at byte 2"},
        {"\"abc", "unterminated text at byte 4"},
        {"\"\\", "unterminated text at byte 2"},
        {"\"\\x\"", "bad escape at byte 3"},
        {"\"\\u12G4\"", "bad \\u escape at byte 3"},
        {"\"\\uDC00\"", "bad \\u escape at byte 7"},
        {"\"\\uD83D\\u0041\"", "bad surrogate pair at byte 13"},
        {"\"\\uD83Dx\"", "expected \\u at byte 7"},
        {std::string(513, '[') + std::string(513, ']'),
         "more than 512 levels of nesting at byte 512"},
    };
    for (const auto& [text, message] : cases) {
        // The cut keeps the 1026 brackets of the nesting case out of a failure message.
        EXPECT_EQ(parseError(text), message) << text.substr(0, 40);
    }
    // Exactly 512 levels still pass. The refused case above has one more, and its 513th bracket
    // stands at byte 512.
    EXPECT_NO_THROW(parseSettingsJSON(std::string(512, '[') + std::string(512, ']')));
}

TEST(SettingsJSON, WritesBackWhatItReadInItsOwnLayout) {
    const std::pair<std::string, std::string> cases[] = {
        {"{ }", "{}"},
        {"[ ]", "[]"},
        {R"({"b":1.50,"a":[true,false,null,-0,1E5],"a":{}})",
         "{\n  \"b\": 1.50,\n  \"a\": [\n    true,\n    false,\n    null,\n    -0,\n    1E5\n  ],\n"
         "  \"a\": {}\n}"},
        {R"("\u00e9\/\u0001\b\f\n\r\t\"\\\u007f")",
         "\"\xC3\xA9/\\u0001\\b\\f\\n\\r\\t\\\"\\\\\x7F\""},
        {R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
        {"\"a\xFF"
         "b\"",
         "\"a\xEF\xBF\xBD"
         "b\""},
    };
    for (const auto& [text, written] : cases) {
        EXPECT_EQ(writeSettingsJSON(parseSettingsJSON(text)), written) << text;
    }
    // Numbers compare by their spelling, so 1 and 1.0 differ. Blanks between values don't count.
    EXPECT_NE(parseSettingsJSON("1"), parseSettingsJSON("1.0"));
    EXPECT_EQ(parseSettingsJSON("[1, {\"a\": 2}]"), parseSettingsJSON("[1,{\"a\":2}]"));
}

TEST(SettingsJSON, MembersByFirstKeyInPlace) {
    SettingsJSON value = parseSettingsJSON(R"({"a":1,"b":2,"a":3})");
    ASSERT_NE(value.member("a"), nullptr);
    EXPECT_EQ(writeSettingsJSON(*value.member("a")), "1");
    EXPECT_EQ(value.member("c"), nullptr);
    // Asking a list for a member gives null, just like a missing key in an object.
    EXPECT_EQ(parseSettingsJSON("[1]").member("a"), nullptr);

    // Changes the first "a" where it stands and leaves the second one at 3. A key that is not
    // there yet, such as "c", goes to the end.
    value.setMember("a", SettingsJSON{std::string("x")});
    value.setMember("c", SettingsJSON{true});
    EXPECT_EQ(writeSettingsJSON(value),
              "{\n  \"a\": \"x\",\n  \"b\": 2,\n  \"a\": 3,\n  \"c\": true\n}");
    // Without a value the first member of that name is removed, so the second "a" stays and is now
    // the one found. Removing the absent "d" changes nothing.
    value.setMember("a", std::nullopt);
    value.setMember("d", std::nullopt);
    EXPECT_EQ(writeSettingsJSON(value), "{\n  \"b\": 2,\n  \"a\": 3,\n  \"c\": true\n}");

    SettingsJSON list = parseSettingsJSON("[1]");
    // Setting a member on a list has no effect: it neither throws nor turns the list into an
    // object.
    list.setMember("a", SettingsJSON{true});
    EXPECT_EQ(list, parseSettingsJSON("[1]"));
}

} // namespace
} // namespace quorvane
