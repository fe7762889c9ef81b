#include "HookLine/HookLine.h"

#include "Support/ScopedVariable.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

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
    std::string accents2001 = repeated("e\xCC\x81", 2001);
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
        EXPECT_EQ(made(c.input).event, c.event) << c.input.substr(0, 80);
    }
}

TEST(HookLineMake, CopiesTheArgumentsAndTheKeptVariables) {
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

    HookLine bare{.agent = "generic"};
    std::string text = bare.encoded();
    EXPECT_EQ(text, R"({"agent":"generic","env":{},"event":{},"pids":[]})");
    EXPECT_EQ(HookLine::decode(text), bare);
}

TEST(HookLineCoding, WritesInvalidUtf8AsReplacement) {
    HookLine line{.agent = "a\xFF", .env = {{"TERM_PROGRAM", "\xC3"}}};
    auto decoded = HookLine::decode(line.encoded());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->agent, "a\xEF\xBF\xBD");
    EXPECT_EQ(decoded->env.at("TERM_PROGRAM"), "\xEF\xBF\xBD");
}

TEST(HookLineCoding, RejectsMissingOrMistypedRequiredKeys) {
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
    auto extra = HookLine::decode(R"({"agent":"a","env":{},"event":{},"pids":[-1],"more":{}})");
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->pids, std::vector<std::int32_t>{-1});
}

TEST(HookLineEventName, PrefersTheCommandLineNameThenTheInputKeys) {
    auto line = [](std::optional<std::string> name, std::map<std::string, HookValue> event) {
        return HookLine{.agent = "claude", .name = std::move(name), .event = std::move(event)};
    };
    EXPECT_EQ(line("Stop", {{"hook_event_name", {std::string("X")}}}).eventName(), "Stop");
    EXPECT_EQ(line("", {{"hook_event_name", {std::string("X")}}}).eventName(), "");
    EXPECT_EQ(
        line({}, {{"hook_event_name", {std::string("X")}}, {"hookEventName", {std::string("Y")}}})
            .eventName(),
        "X");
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
        testing::ScopedVariable data("XDG_DATA_HOME", std::nullopt);
        EXPECT_EQ(HookLine::socketPath(), "/home/a b/.local/share/quorvane/agents.sock");
    }
    testing::ScopedVariable data("XDG_DATA_HOME", "/data");
    EXPECT_EQ(HookLine::socketPath(), "/data/quorvane/agents.sock");
}

} // namespace
} // namespace quorvane
