/*
 * Feeds made-up chains of ancestor processes, nearest first, to the functions that decide where an
 * agent runs and which process it is. Placement::place looks along the chain for a known tool or
 * an application and falls back on an originator text, the kind that Placement::originator cuts
 * out of a transcript line. The lookup of installed applications is a function of the test, so the
 * outcome does not depend on the machine.
 */
#include "AgentHooks/Placement.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Entries start at 1000 unless told otherwise. A start of nullopt makes a process whose start is
// unknown, which agentProcess passes over.
Ancestor process(std::int32_t pid, std::optional<std::string> path,
                 std::optional<AppRef> app = std::nullopt, std::optional<double> started = 1000.0) {
    Ancestor ancestor;
    ancestor.pid = pid;
    ancestor.path = std::move(path);
    ancestor.app = std::move(app);
    ancestor.started = started;
    return ancestor;
}

const AppRef terminal{"org.gnome.Terminal", "Terminal"};
const AppRef editor{"com.microsoft.VSCode", "Visual Studio Code"};

// The lookup handed to place, which knows the editor and nothing else. That is why "codex_vscode"
// ends in an application and "Codex Desktop" in unknown.
std::optional<AppRef> installed(const std::string& bundleID) {
    if (bundleID == editor.bundleID) {
        return editor;
    }
    return std::nullopt;
}

TEST(PlacementTest, TheNearestToolOrApplicationDecides) {
    struct Case {
        const char* name;
        std::vector<Ancestor> ancestors;
        std::optional<std::string> originator;
        Place expected;
    };
    // The first two cases hold a tool and an application in opposite order, so distance has to
    // decide and not the kind of ancestor.
    const Case cases[] = {
        {"tmux before a farther terminal application",
         {process(1, "/bin/zsh"), process(2, "/usr/bin/tmux"),
          process(3, "/usr/bin/term", terminal)},
         std::nullopt,
         Place::reader("tmux")},
        {"an application before a farther tmux",
         {process(1, "/bin/zsh"), process(2, "/usr/share/code/code", editor),
          process(3, "/usr/bin/tmux")},
         std::nullopt,
         Place::app(editor)},
        {"only the exact name is tmux",
         {process(1, "/usr/local/bin/tmuxinator"), process(2, "/usr/bin/term", terminal)},
         std::nullopt,
         Place::app(terminal)},
        {"herdr", {process(1, "/opt/herdr")}, std::nullopt, Place::reader("herdr")},
        {"Rex by its bundle path",
         {process(1, "/Applications/Rex Server.app/Contents/MacOS/rex")},
         std::nullopt,
         Place::reader("rex")},
        {"an application without a path still decides",
         {process(1, std::nullopt, terminal)},
         std::nullopt,
         Place::app(terminal)},
        {"a Codex originator's installed application",
         {process(1, "/bin/sh")},
         "codex_vscode",
         Place::app(editor)},
        {"an originator whose application is not installed",
         {process(1, "/bin/sh")},
         "Codex Desktop",
         Place::unknown()},
        {"an unknown originator", {}, "somebody", Place::unknown()},
        {"the ancestry wins over the originator",
         {process(1, "/usr/bin/tmux")},
         "codex_vscode",
         Place::reader("tmux")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The originator counts once the chain has nothing to offer, as with a lone /bin/sh or no
        // ancestors at all.
        EXPECT_EQ(Placement::place(c.ancestors, c.originator, installed), c.expected);
    }
}

TEST(PlacementTest, TheAgentProcessIsTheFirstBeyondTheShells) {
    EXPECT_EQ(agentProcess({process(1, "/bin/zsh"), process(2, "/usr/bin/node"),
                            process(3, "/usr/bin/term", terminal)}),
              (AgentProcess{2, 1000.0}));
    // Here env is passed over like a shell, so nothing is left to be the agent.
    EXPECT_EQ(agentProcess({process(1, "/bin/sh"), process(2, "/usr/bin/env")}), std::nullopt);
    // The node process has no start time and the second entry has no path, so both are skipped and
    // pid 3 is taken.
    EXPECT_EQ(agentProcess({process(1, "/usr/bin/node", std::nullopt, std::nullopt),
                            process(2, std::nullopt), process(3, "/usr/bin/claude")}),
              (AgentProcess{3, 1000.0}));
}

TEST(PlacementTest, OriginatorOfATranscriptLine) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {R"({"type":"session_meta","originator":"Codex Desktop","cwd":"/x"})", "Codex Desktop"},
        {R"({"originator": "Codex Desktop"})", std::nullopt},
        {R"({"originator":"runs to the end)", std::nullopt},
        {R"({"originator":")", std::nullopt},
        {R"({"originator":"a\"b"})", "a\\"},
        {R"({"originator":""})", ""},
        {R"({"other":1})", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(Placement::originator(text), expected) << text;
    }
}

} // namespace
} // namespace quorvane
