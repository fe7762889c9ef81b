/*
 * Checks how the raw text a hook receives becomes a HookLine, and how such a line is written, read
 * back, named and answered. The tables push input through `made` and compare the resulting `event`
 * map as a whole, so a key kept by mistake fails as surely as one lost. A randomized test then
 * holds the same path against nlohmann's full parse combined with Field::read. The later tests
 * build lines directly, so coding, event names, replies and the socket path are checked apart from
 * input reading.
 */
#include "HookLine/HookLine.h"

#include "HookLine/Field.h"
#include "Support/ScopedVariable.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>

namespace quorvane {
namespace {

// Fixes the agent and leaves the other arguments at their defaults, so that what a test sees in
// `event` depends on the input text alone.
HookLine made(std::string_view input) {
    return HookLine::make({.agent = "claude", .input = input});
}

std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// Builds a JSON array of equal strings, which lets a case set the item count and the item length
// separately: textList(2, 1) gives ["a","a"], and zero items give [].
std::string textList(int items, std::size_t length) {
    std::string out = "[";
    for (int i = 0; i < items; ++i) {
        out += (i > 0 ? ",\"" : "\"") + std::string(length, 'a') + "\"";
    }
    return out + "]";
}

TEST(HookLineMake, KeepsTheKnownKeysWhoseValuesFit) {
    struct Case {
        std::string input;
        std::map<std::string, HookValue> event;
    };
    std::string long2000 = std::string(2000, 'x');
    // Each piece is an e followed by a combining accent, three bytes and two code points, so 2001
    // of them are over the limit of 2000 whichever unit is counted.
    std::string accents2001 = repeated("e\xCC\x81", 2001);
    // The size cases sit on both sides of each limit: a text of 2000 is kept and 2001 dropped, a
    // list of 50 is kept and 51 dropped. One item of 2001 drops its whole list rather than just
    // the item. Types are not converted, so "true" in quotes stays text while 1 reads as the
    // number 1.0. A repeated key takes its last value, and an empty list is a value, not an
    // absence.
    const Case cases[] = {
        {"[1,2]", {}},
        {"", {}},
        {"{not json", {}},
        {"\"text\"", {}},
        {R"({"prompt":"secret","tool_input":{"a":1}})", {}},
        {R"({"fullyIdle":true,"status":1,"state":"true"})",
         {{"fullyIdle", {true}}, {"status", {1.0}}, {"state", {std::string("true")}}}},
        {R"({"status":null,"cwd":{},"workspace_roots":[1,2],"session":["a",1]})", {}},
        {R"({"cwd":")" + long2000 + R"("})", {{"cwd", {long2000}}}},
        {R"({"cwd":")" + long2000 + R"(x"})", {}},
        {R"({"cwd":")" + accents2001 + R"("})", {}},
        {R"({"workspace_roots":)" + textList(50, 2000) + "}",
         {{"workspace_roots", {HookValue::List(50, std::string(2000, 'a'))}}}},
        {R"({"workspace_roots":)" + textList(51, 1) + "}", {}},
        {R"({"workspace_roots":)" + textList(2, 2001) + "}", {}},
        {R"({"workspacePaths":[]})", {{"workspacePaths", {HookValue::List{}}}}},
        {R"({"session_id":"s","session_id":"t"})", {{"session_id", {std::string("t")}}}},
        {R"({"time":1e400,"status":1e400})", {}},
    };
    for (const auto& c : cases) {
        // The message is cut to 80 bytes because the list case alone holds over 100,000
        // characters.
        EXPECT_EQ(made(c.input).event, c.event) << c.input.substr(0, 80);
    }
}

TEST(HookLineMake, AValueThatDoesNotReadCostsOnlyItsOwnKey) {
    struct Case {
        std::string input;
        std::map<std::string, HookValue> event;
    };
    const std::string replacement = "\xEF\xBF\xBD";
    // Adds the session_id that the surviving cases share, so each row spells out only what else is
    // kept. A bare s1() means that the damaged value vanished and its neighbour did not.
    auto s1 = [](std::map<std::string, HookValue> more = {}) {
        more.emplace("session_id", HookValue{std::string("s1")});
        return more;
    };
    // With 200,000 levels, a skip that recursed once per bracket could exhaust the stack; the
    // session_id placed after it proves the skip found the matching end.
    std::string deep = std::string(200000, '[') + std::string(200000, ']');
    const Case cases[] = {
        // Values of dropped keys that no JSON parser takes whole.
        {R"({"session_id":"s1","hook_event_name":"PostToolUse","tool_response":{"value":1e400}})",
         s1({{"hook_event_name", {std::string("PostToolUse")}}})},
        {R"({"session_id":"s1","tool_response":"cut \ud83d"})", s1()},
        {"{\"session_id\":\"s1\",\"tool_response\":{\"text\":\"a\xFF\"}}", s1()},
        {R"({"tool_input":{"x":"\q"},"session_id":"s1"})", s1()},
        {"{\"tool_input\":\"tab\there\",\"session_id\":\"s1\"}", s1()},
        {R"({"tool_input":)" + deep + R"(,"session_id":"s1"})", s1()},
        // Kept keys: what does not read is dropped alone, invalid text is repaired.
        {R"({"session_id":"s1","status":1e400,"cwd":"\x"})", s1()},
        {R"({"session_id":"s1","cwd":"a\ud83db\udc00c"})",
         s1({{"cwd", {"a" + replacement + "b" + replacement + "c"}}})},
        {R"({"session_id":"s1","cwd":"\ud83d\u0041\ud83d\ude00"})",
         s1({{"cwd", {replacement + "A\xF0\x9F\x98\x80"}}})},
        {"{\"session_id\":\"s1\",\"cwd\":\"a\xFF\xC3\"}",
         s1({{"cwd", {"a" + replacement + replacement}}})},
        {R"({"session_id":"s1","workspace_roots":["a","\ud83d"]})",
         s1({{"workspace_roots", {HookValue::List{"a", replacement}}}})},
        {R"({"session_id":"s1","workspace_roots":["a",["b"]],"status":1e-400})",
         s1({{"status", {0.0}}})},
        {R"({"session_id":"s1","session_id":null})", {}},
        // Text that is not one JSON object keeps nothing, whatever it held before the fault.
        {R"({"session_id":"s1",)", {}},
        {R"({"session_id":"s1"} {})", {}},
        {R"({"session_id":"s1","tool_input":[1,]})", {}},
        {R"({"session_id":"s1","tool_input":01})", {}},
        {R"({"session_id":"s1","tool_input":-})", {}},
        {R"({"session_id":"s1","status":1.})", {}},
        {R"({"session_id":"s1","status":2e+})", {}},
        {R"({"session_id":"s1","tool_input":"open)", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(made(c.input).event, c.event) << c.input.substr(0, 80);
    }
}

// A random JSON value of the kinds hooks send, as text; an object when `object` is set.
std::string randomJson(std::mt19937& random, int depth, bool object = false) {
    // Gives 0 to n - 1, so n must be at least 1; every call passes a positive constant or an array
    // size.
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const char* texts[] = {"\"\"",
                           "\"s1\"",
                           "\"a\\u00e9\\n\\\"\"",
                           "\"\\ud83d\\ude00 \\/\"",
                           "\"\xC3\xA9\xF0\x9F\x98\x80\"",
                           "\"true\""};
    const char* scalars[] = {"0", "-0", "12", "2.5e3", "-1E-2", "1e308", "true", "false", "null"};
    const char* keys[] = {"session_id", "cwd",        "status", "workspace_roots",
                          "fullyIdle",  "tool_input", "prompt", "state"};
    // Kinds 0 to 2 are leaves, 3 is a list and 4 an object. At depth 0 just the leaves can be
    // drawn, which ends the recursion; the forced object is asked for at the top call alone.
    int kind = object ? 4 : depth > 0 ? pick(5) : pick(3);
    if (kind == 0) {
        return texts[pick(std::size(texts))];
    }
    if (kind == 1) {
        return scalars[pick(std::size(scalars))];
    }
    if (kind == 2) {
        // Lengths of 1999, 2000 and 2001 fall on both sides of the text limit.
        return "\"" + std::string(1999 + pick(3), 'x') + "\"";
    }
    std::string out = kind == 3 ? "[" : "{";
    // A list gets 0 to 52 items, which crosses the limit of 50. The outer object gets 0 to 8
    // members and a nested one 0 to 4. Keys are drawn with repetition, so duplicates occur as
    // well.
    for (int i = pick(kind == 3 ? 53 : object ? 9 : 5); i > 0; --i) {
        // The size is 1 while `out` holds just the opening bracket, so the first item gets a space
        // and the later ones a comma.
        out += out.size() > 1 ? ", " : " ";
        if (kind == 4) {
            out += "\"" + std::string(keys[pick(std::size(keys))]) + "\" :";
        }
        out += pick(3) == 0 ? randomJson(random, depth - 1) : texts[pick(std::size(texts))];
    }
    return out + (kind == 3 ? "]" : "}");
}

TEST(HookLineMake, OnWholeJsonKeepsWhatAParserOfTheWholeTextKeeps) {
    // The fixed seed makes a failing round come back on the next run with the same standard
    // library.
    std::mt19937 random(27);
    for (int round = 0; round < 400; ++round) {
        std::string input = randomJson(random, 3, true);
        // The last argument turns exceptions off, so a bad text gives a discarded value. The
        // assertion after it guards the generator: randomJson must produce valid JSON, or the
        // comparison would mean nothing.
        auto whole = nlohmann::json::parse(input, nullptr, false);
        ASSERT_FALSE(whole.is_discarded()) << input;
        std::map<std::string, HookValue> expected;
        // The parsed object holds one entry per key with the last value given, the same rule that
        // `made` has to follow for duplicates.
        for (const auto& [key, value] : whole.items()) {
            auto field = Field::read(value);
            bool kept = std::find(HookLine::keptEventKeys.begin(), HookLine::keptEventKeys.end(),
                                  key) != HookLine::keptEventKeys.end();
            if (kept && field.value) {
                expected.emplace(key, *field.value);
            }
        }
        ASSERT_EQ(made(input).event, expected) << input;
    }
}

TEST(HookLineMake, CopiesTheArgumentsAndTheKeptVariables) {
    // CURSOR_VERSION is kept although it is empty, since being set at all is information; PATH and
    // HOME are left out. The time ends in .25, which a double holds exactly, so plain equality is
    // enough.
    HookLine line = HookLine::make({.agent = "codex",
                                    .name = "Stop",
                                    .input = R"({"session_id":"s1"})",
                                    .pids = {40, 30},
                                    .environment = {{"TERM_PROGRAM", "tmux"},
                                                    {"CURSOR_VERSION", ""},
                                                    {"PATH", "/bin"},
                                                    {"HOME", "/home/u"}},
                                    .time = 1700000000.25});
    EXPECT_EQ(line.agent, "codex");
    EXPECT_EQ(line.name, "Stop");
    EXPECT_EQ(line.pids, (std::vector<std::int32_t>{40, 30}));
    EXPECT_EQ(line.env, (std::map<std::string, std::string>{{"TERM_PROGRAM", "tmux"},
                                                            {"CURSOR_VERSION", ""}}));
    EXPECT_EQ(line.time, 1700000000.25);
}

TEST(HookLineCoding, RoundTripsAndLeavesOutAbsentKeys) {
    // The pids include a negative number and the largest 32-bit value, and the time needs nearly
    // all the digits of a double, so a shortened number would break the equality.
    HookLine full{.agent = "cursor",
                  .name = "stop",
                  .pids = {12, -3, 2147483647},
                  .env = {{"TERM_PROGRAM", "vscode"}},
                  .event = {{"status", {std::string("completed")}},
                            {"fullyIdle", {false}},
                            {"n", {2.5}},
                            {"workspace_roots", {HookValue::List{"/a", "/b"}}}},
                  .time = 1767000000.123456};
    EXPECT_EQ(HookLine::decode(full.encoded()), full);

    // An absent name or time leaves no key behind, while empty env, event and pids are still
    // written, because decode requires them.
    HookLine bare{.agent = "generic"};
    std::string text = bare.encoded();
    EXPECT_EQ(text, R"({"agent":"generic","env":{},"event":{},"pids":[]})");
    EXPECT_EQ(HookLine::decode(text), bare);
}

TEST(HookLineCoding, WritesInvalidUtf8AsReplacement) {
    // Encoding repairs bad bytes instead of failing, so a round trip gives back an equal line just
    // when its texts are valid UTF-8.
    HookLine line{.agent = "a\xFF", .env = {{"TERM_PROGRAM", "\xC3"}}};
    auto decoded = HookLine::decode(line.encoded());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->agent, "a\xEF\xBF\xBD");
    EXPECT_EQ(decoded->env.at("TERM_PROGRAM"), "\xEF\xBF\xBD");
}

TEST(HookLineCoding, RejectsMissingOrMistypedRequiredKeys) {
    // Each object here has a single fault, so a row fails for one reason. 2147483648 is one above
    // the 32-bit range, and the optional name and time may be missing but not of the wrong type.
    const char* rejected[] = {
        R"({"env":{},"event":{},"pids":[]})",
        R"({"agent":"a","env":{},"event":{}})",
        R"({"agent":"a","pids":[],"event":{}})",
        R"({"agent":"a","pids":[],"env":{}})",
        R"({"agent":1,"env":{},"event":{},"pids":[]})",
        R"({"agent":"a","env":{},"event":{},"pids":[1.5]})",
        R"({"agent":"a","env":{},"event":{},"pids":[2147483648]})",
        R"({"agent":"a","env":{"A":1},"event":{},"pids":[]})",
        R"({"agent":"a","env":{},"event":{"x":null},"pids":[]})",
        R"({"agent":"a","env":{},"event":{"x":{}},"pids":[]})",
        R"({"agent":"a","env":{},"event":{"x":[1]},"pids":[]})",
        R"({"agent":"a","env":{},"event":{},"pids":[],"name":5})",
        R"({"agent":"a","env":{},"event":{},"pids":[],"time":"now"})",
        "[]",
        "",
    };
    for (const char* text : rejected) {
        EXPECT_FALSE(HookLine::decode(text)) << text;
    }
    // Unknown keys are ignored, and a negative pid is accepted, since decode checks range and type
    // but not meaning.
    auto extra = HookLine::decode(R"({"agent":"a","env":{},"event":{},"pids":[-1],"more":{}})");
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->pids, std::vector<std::int32_t>{-1});
}

TEST(HookLineEventName, PrefersTheCommandLineNameThenTheInputKeys) {
    auto line = [](std::optional<std::string> name, std::map<std::string, HookValue> event) {
        return HookLine{.agent = "claude", .name = std::move(name), .event = std::move(event)};
    };
    EXPECT_EQ(line("Stop", {{"hook_event_name", {std::string("X")}}}).eventName(), "Stop");
    // An empty name still counts as given and hides the input's name; only an absent one falls
    // through to the input keys.
    EXPECT_EQ(line("", {{"hook_event_name", {std::string("X")}}}).eventName(), "");
    EXPECT_EQ(
        line({}, {{"hook_event_name", {std::string("X")}}, {"hookEventName", {std::string("Y")}}})
            .eventName(),
        "X");
    // A hook_event_name that is not text is passed over, so the second key answers.
    EXPECT_EQ(
        line({}, {{"hook_event_name", {1.0}}, {"hookEventName", {std::string("Y")}}}).eventName(),
        "Y");
    EXPECT_EQ(line({}, {}).eventName(), std::nullopt);
}

TEST(HookLineReply, AnswersOnlyCursorsPromptHook) {
    EXPECT_EQ(HookLine::reply("cursor", "beforeSubmitPrompt"), R"({"continue":true})");
    EXPECT_EQ(HookLine::reply("claude", "beforeSubmitPrompt"), std::nullopt);
    EXPECT_EQ(HookLine::reply("cursor", std::nullopt), std::nullopt);
    EXPECT_EQ(HookLine::reply("cursor", "stop"), std::nullopt);
}

TEST(HookLineSocketPath, IsInTheAppsDataFolder) {
    testing::ScopedVariable home("HOME", "/home/a b");
    {
        // The inner scope ends before the same variable is set again below. Both answers come from
        // one process, so socketPath must follow the current environment and not remember its
        // first result.
        testing::ScopedVariable data("XDG_DATA_HOME", std::nullopt);
        EXPECT_EQ(HookLine::socketPath(), "/home/a b/.local/share/quorvane/agents.sock");
    }
    testing::ScopedVariable data("XDG_DATA_HOME", "/data");
    EXPECT_EQ(HookLine::socketPath(), "/data/quorvane/agents.sock");
}

} // namespace
} // namespace quorvane
