/*
 * Checks how a command name, a list of process arguments and a terminal title are turned into an
 * agent, its display name or a topic. Most tests walk a table of inputs and expected results,
 * where std::nullopt means that nothing was recognised. The name is tried first, and the arguments
 * of the foreground processes come through a callback only when the name does not settle it.
 */
#include "AgentStatus/AgentIdentity.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using Lists = std::vector<std::vector<std::string>>;

std::optional<std::string> fromArguments(const std::vector<std::string>& arguments) {
    return AgentIdentity::agentFromArguments(arguments);
}

TEST(AgentIdentity, ProgramNames) {
    // Blanks, directories in either slash style, letter case and one known extension are dropped,
    // so "C:\\Tools\\codex.cmd" gives codex. A second extension is not, which leaves claude.exe.js
    // unrecognised, and a trailing newline is not trimmed as the tab is.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"claude", "claude"},
        {"Claude.exe", "claude"},
        {"/usr/local/bin/claude", "claude"},
        {"  Codex\t", "codex"},
        {"C:\\Tools\\codex.cmd", "codex"},
        {"devin cli", "devin"},
        {"cursor-agent.js", "cursor"},
        {"muse-bin2", "muse"},
        {"muse-bin", std::nullopt},
        {"muse-binx", std::nullopt},
        {"claude.exe.js", std::nullopt},
        {"codex\n", std::nullopt},
        {"vim", std::nullopt},
        {"", std::nullopt},
        {"///", std::nullopt},
    };
    for (const auto& [command, expected] : cases) {
        EXPECT_EQ(AgentIdentity::agent(command, nullptr), expected) << command;
    }
}

TEST(AgentIdentity, AsksForForegroundArgumentsOnlyWhenNeededAndOnce) {
    int calls = 0;
    auto foreground = [&] {
        ++calls;
        return Lists{{"bash"}, {"node", "/opt/lib/node_modules/codex/bin/codex.js"}};
    };
    EXPECT_EQ(AgentIdentity::agent("claude", foreground), "claude");
    EXPECT_EQ(calls, 0);
    // The bash list names no agent, so the search has to go on to the second list, where the
    // script path of node ends in codex.js.
    EXPECT_EQ(AgentIdentity::agent("node", foreground), "codex");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(AgentIdentity::agent("node", [] { return Lists{{"bash"}, {}}; }), std::nullopt);
}

TEST(AgentIdentity, ArgumentLists) {
    const std::string kimi = "/opt/lib/node_modules/@moonshot-ai/kimi-code/dist/main.mjs";
    const std::string qwen = "/usr/lib/node_modules/@qwen-code/qwen-code/dist/index.js";
    // The first argument decides how the rest is read. For node, --require takes ./hook.js with it
    // and the next path is the script; inline code after -e or -c yields nothing. The first script
    // or module settles the result, so the claude after ./server.js or black does not count.
    const std::vector<std::pair<std::vector<std::string>, std::optional<std::string>>> cases{
        {{}, std::nullopt},
        {{"node", "--require", "./hook.js", kimi}, "kimi"},
        {{"node", "-e", "require('claude')"}, std::nullopt},
        {{"bash", "-c", "claude"}, std::nullopt},
        {{"-zsh", "claude"}, std::nullopt},
        {{"vim", "claude"}, std::nullopt},
        {{"python3", "-m", "qwen"}, "qwen"},
        {{"python3.12", "-X", "dev", "-m", "qwen", "claude"}, "qwen"},
        {{"python3", "-m", "black", "claude"}, std::nullopt},
        {{"python3", "-m"}, std::nullopt},
        {{"pythonw", "claude"}, std::nullopt},
        {{"python3.", "claude"}, std::nullopt},
        {{"node", "-m", "codex"}, "codex"},
        {{"node", "--inspect", "./server.js", "claude"}, std::nullopt},
        {{"bun", "'/home/me/.bun/bin/gemini'"}, "gemini"},
        {{"\"claude\""}, "claude"},
        {{"'/usr/bin/codex'", "--yolo"}, "codex"},
        {{"node", qwen}, "qwen"},
        {{"node", "/usr/lib/node_modules/@qwen-code/qwen-code/dist/cli.js"}, std::nullopt},
        {{"node", "/usr/lib/node_modules/@letta-ai/letta-code/letta.js"}, "letta"},
        {{"node", "/x/node_modules/@earendil-works/pi-coding-agent/dist/bundle/cli.js"}, "pi"},
        {{"node", "C:\\npm\\node_modules\\@Moonshot-AI\\kimi-code\\dist\\main.mjs"}, "kimi"},
    };
    for (const auto& [arguments, expected] : cases) {
        std::string shown;
        for (const auto& a : arguments) {
            shown += a + " ";
        }
        EXPECT_EQ(fromArguments(arguments), expected) << shown;
    }
}

TEST(AgentIdentity, DisplayNames) {
    EXPECT_EQ(AgentIdentity::displayName("claude"), "Claude Code");
    EXPECT_EQ(AgentIdentity::displayName("qodercli"), "Qoder");
    EXPECT_EQ(AgentIdentity::displayName("maki"), "Maki");
    // Upper-casing the first character uses the full Unicode mapping, in which one ß becomes the
    // two letters SS.
    EXPECT_EQ(AgentIdentity::displayName("ßeta"), "SSeta");
    EXPECT_EQ(AgentIdentity::displayName("Claude"), "Claude");
    EXPECT_EQ(AgentIdentity::displayName(""), "");
}

TEST(AgentIdentity, TitleTopics) {
    // The marker must be one whole symbol followed by a space, judged as a displayed character:
    // the keycap built on "1" counts, while "e" with a combining accent is a letter. An empty
    // topic means a marker with nothing after it, unlike std::nullopt, which means no marker.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"⠋ Fixing the parser", "Fixing the parser"},
        {"✳ Claude Code", "Claude Code"},
        {"π - Refactor", "Refactor"},
        {"⠋ - ", ""},
        {"⠋ ", ""},
        {"⠋Fixing", std::nullopt},
        {"* Fixing", std::nullopt},
        {"é Fixing", std::nullopt},
        {"⠋", std::nullopt},
        {"", std::nullopt},
        {"🇫🇷 Paris", "Paris"},
        {"1\uFE0F\u20E3 First", "First"},
        {"e\u0301 Fixing", std::nullopt},
    };
    for (const auto& [title, expected] : cases) {
        EXPECT_EQ(agentTopic(title), expected) << title;
    }
}

} // namespace
} // namespace quorvane
