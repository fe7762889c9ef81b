/*
 * Checks the steps around one run of a plugin's program, without starting any. Before the run,
 * argumentWord turns an action's argument into a command-line word and spec builds the command.
 * After it, errorLines and exitText describe a failure, parsePluginOutput reads what was printed
 * as strict JSON, and checkPluginValues compares the result with the values that the manifest
 * names. A parse error throws Command::Failure, while problems with values come back as a list of
 * lines.
 */
#include "DeckEngine/Folder/PluginProgram.h"

#include <gtest/gtest.h>
#include <limits>

namespace quorvane {
namespace {

using Lines = std::vector<std::string>;

TEST(PluginProgramTest, ErrorLinesBreakOnEveryLineEndAndKeepTheLastTenNonEmpty) {
    struct Case {
        std::string errors;
        Lines lines;
    };
    // Line ends include the vertical tab, form feed, U+0085, U+2028 and U+2029. A line of two
    // spaces isn't empty and is kept as it is. The é must stay whole, although it's more than one
    // byte in UTF-8. Of twelve lines the first two are dropped.
    const Case cases[] = {
        {"", {}},
        {"x\n\ny\n", {"x", "y"}},
        {"a\rb\r\nc\vd\fe", {"a", "b", "c", "d", "e"}},
        {"a\u0085b\u2028c\u2029d", {"a", "b", "c", "d"}},
        {"\r\n\r\n  \n", {"  "}},
        {"café\u00e9\n", {"café\u00e9"}},
        {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n",
         {"3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PluginProgram::errorLines(c.errors), c.lines) << c.errors;
    }
}

TEST(PluginProgramTest, ExitTextEndsWithTheLastLine) {
    EXPECT_EQ(PluginProgram::exitText(2, {"x", "y"}), "exited with status 2: y");
    // Without error lines the colon goes too, not only the text after it.
    EXPECT_EQ(PluginProgram::exitText(1, {}), "exited with status 1");
}

TEST(PluginProgramTest, ArgumentWords) {
    // Only "focus" with exactly an id and agent: true is shortened to the bare id. The next two
    // objects each break one part of that, by a false agent or an extra member, and are passed on
    // as whole JSON.
    Value::Object agent{{"id", "w1"}, {"agent", true}};
    Value::Object notAgent{{"id", "w1"}, {"agent", false}};
    Value::Object more{{"id", "w1"}, {"agent", true}, {"x", 1}};
    Value::Object sorted{{"z", 1}, {"a/b", "c/d"}, {"m", Value::Array{true, nullptr}}};
    struct Case {
        std::string action;
        Value argument;
        std::optional<std::string> word;
    };
    // Null gives no word at all, not the word "null". Text is passed without quotes, while lists
    // and objects become compact JSON with sorted keys and unescaped slashes. Large whole numbers
    // are written out in digits, without an exponent.
    const Case cases[] = {
        {"go", nullptr, std::nullopt},
        {"go", true, "true"},
        {"go", 3, "3"},
        {"go", 2.5, "2.5"},
        {"go", -4e14, "-400000000000000"},
        {"go", "a text", "a text"},
        {"go", Value::Array{1, "two"}, R"([1,"two"])"},
        {"go", sorted, R"({"a/b":"c/d","m":[true,null],"z":1})"},
        {"focus", agent, "w1"},
        {"focus", notAgent, R"({"agent":false,"id":"w1"})"},
        {"focus", more, R"({"agent":true,"id":"w1","x":1})"},
        {"other", agent, R"({"agent":true,"id":"w1"})"},
        {"focus", "w2", "w2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PluginProgram::argumentWord(c.action, c.argument), c.word)
            << c.action << " " << compactJsonText(c.argument);
    }
    // JSON has no way to write infinity, so the text is empty.
    EXPECT_EQ(compactJsonText(std::numeric_limits<double>::infinity()), "");
}

TEST(PluginProgramTest, SpecAppendsWordsAndNamesThePlugin) {
    // The first word is the executable. The others come before the extra words, so a plugin's
    // fixed arguments keep their places whatever the action adds.
    auto spec = PluginProgram::spec({.plugin = "weather",
                                     .words = {"./fetch.sh", "--city", "Oslo"},
                                     .extra = {"open", "3"},
                                     .folder = "/tmp/weather"});
    EXPECT_EQ(spec.executable, "./fetch.sh");
    EXPECT_EQ(spec.arguments, (Lines{"--city", "Oslo", "open", "3"}));
    EXPECT_EQ(spec.folder, std::filesystem::path("/tmp/weather"));
    EXPECT_FALSE(spec.input.has_value());
    EXPECT_EQ(spec.environment,
              (std::map<std::string, std::string>{{"QUORVANE_PLUGIN", "weather"}}));
    EXPECT_EQ(spec.timeout, std::chrono::seconds(30));
}

std::string failureOf(std::string_view output) {
    try {
        parsePluginOutput(output);
    } catch (const Command::Failure& failure) {
        return failure.description();
    }
    // Returned when the output is accepted, so an expected failure that doesn't come shows up as a
    // mismatch.
    return "no failure";
}

TEST(PluginProgramTest, ParseOutputIsStrictJson) {
    // Whitespace around the JSON is allowed, but an unquoted key, which plugin.json5 may have, is
    // refused below.
    EXPECT_EQ(parsePluginOutput(" \n{\"a\": [1, 2]}\r\n"),
              Value(Value::Object{{"a", Value::Array{1, 2}}}));
    EXPECT_EQ(parsePluginOutput("3"), Value(3));
    EXPECT_EQ(failureOf(" \n\t "), "printed nothing: a plugin prints its values as JSON");
    EXPECT_EQ(failureOf("{a: 1}"), "printed something that isn't JSON: {a: 1}");
    // The quoted output is cut to 120 characters, not bytes: é counts as one, although it takes
    // two bytes, and 119 x follow it.
    std::string long300 = "é" + std::string(299, 'x');
    EXPECT_EQ(failureOf(long300), "printed something that isn't JSON: é" + std::string(119, 'x'));
    // The brackets are balanced, so this is valid JSON and only its depth is refused, with a
    // message that names the limit.
    EXPECT_EQ(failureOf(std::string(20000, '[') + std::string(20000, ']')),
              "printed JSON whose lists and objects nest deeper than 128 levels");
}

TEST(PluginProgramTest, CheckValuesNamesUndeclaredMembersAndBadWorkspaces) {
    using Declared = std::optional<std::map<std::string, std::string>>;
    // The two maps differ from std::nullopt: onlyA allows "a", the empty map allows no member, and
    // std::nullopt means that the names aren't checked.
    Declared onlyA = std::map<std::string, std::string>{{"a", "the a"}};
    Declared none = std::map<std::string, std::string>{};
    auto workspace = [](Value id, Value status) {
        Value::Object object{{"id", std::move(id)}, {"title", "t"}};
        // A null status leaves the member out, so workspace("w", nullptr) stands for a workspace
        // without a status, which is allowed.
        if (!status.isNull()) {
            object.emplace("status", std::move(status));
        }
        return Value(std::move(object));
    };
    auto withWorkspaces = [](Value::Array list) {
        return Value(Value::Object{{"workspaces", std::move(list)}});
    };
    struct Case {
        Value value;
        Declared declared;
        Lines problems;
    };
    // Undeclared members are reported in name order, b before z. Workspaces are checked even when
    // no values are declared, and null passes as no list. In the long list item 0 isn't an object,
    // items 1 and 2 are fine although they share an id, and items 3 and 4 each have two problems,
    // the id's first.
    const Case cases[] = {
        {Value::Object{{"a", 1}, {"z", 2}, {"b", 3}},
         onlyA,
         {"b: not among the values plugin.json5 names",
          "z: not among the values plugin.json5 names"}},
        {Value::Array{1},
         none,
         {"its values aren't an object { … }, which plugin.json5's values name"}},
        {Value::Array{1}, std::nullopt, {}},
        {Value::Object{{"x", 1}}, std::nullopt, {}},
        {Value::Object{{"workspaces", "no"}},
         std::nullopt,
         {"workspaces: a tool's workspaces are a list"}},
        {Value::Object{{"workspaces", nullptr}}, std::nullopt, {}},
        {withWorkspaces({3, workspace("w", "none"), workspace("w", nullptr),
                         workspace("", "noAgent"), workspace(7, true)}),
         std::nullopt,
         {"workspaces[0]: a workspace is { id, title, status, selected }",
          "workspaces[3].id: a workspace's id is text, which focus gets",
          "workspaces[3].status: \"noAgent\" isn't a status: it's one of \"blocked\", "
          "\"error\", \"done\", \"working\", \"idle\", \"none\"",
          "workspaces[4].id: a workspace's id is text, which focus gets",
          "workspaces[4].status: true isn't a status: it's one of \"blocked\", \"error\", "
          "\"done\", \"working\", \"idle\", \"none\""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checkPluginValues(c.value, c.declared), c.problems) << c.value.jsonText();
    }
}

TEST(PluginProgramTest, CheckValuesKeepsTheFirstTwentyProblems) {
    // Each of the 25 numbers is a problem, so the list must end with index 19, the twentieth.
    Value::Array list(25, Value(1));
    auto problems = checkPluginValues(Value::Object{{"workspaces", list}}, std::nullopt);
    ASSERT_EQ(problems.size(), 20u);
    EXPECT_EQ(problems.back(), "workspaces[19]: a workspace is { id, title, status, selected }");
    Value::Object members;
    for (int i = 0; i < 25; ++i) {
        // Counting from 100 gives every name three digits, so text order matches number order and
        // m100 comes first.
        members.emplace("m" + std::to_string(100 + i), i);
    }
    auto undeclared = checkPluginValues(members, std::map<std::string, std::string>{});
    ASSERT_EQ(undeclared.size(), 20u);
    EXPECT_EQ(undeclared.front(), "m100: not among the values plugin.json5 names");
}

} // namespace
} // namespace quorvane
