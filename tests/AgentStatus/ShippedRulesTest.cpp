// Every screen under screens/<agent id>/ is named "<expected state>-<anything>.txt" and must
// be read as that state, by a rule of that state, with the shipped rules of that agent.
#include "AgentStatus/AgentIdentity.h"
#include "AgentStatus/AgentRuleError.h"
#include "AgentStatus/AgentRules.h"
#include "AgentStatus/AgentStatusTracker.h"
#include "Support/FileText.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace quorvane {
namespace {

using testing::fileText;

namespace fs = std::filesystem;

// One captured screen together with what its path says about it.
struct ScreenFixture {
    // The folder name, which is also the key used to look up the shipped rule set.
    std::string agent;
    // The file name up to its first dash, still as text; the test parses it into a state.
    std::string expected;
    fs::path file;
};

std::vector<ScreenFixture> screenFixtures() {
    std::vector<ScreenFixture> out;
    fs::path root = fs::path(QUORVANE_TEST_DATA) / "AgentStatus" / "screens";
    for (const auto& folder : fs::directory_iterator(root)) {
        if (!folder.is_directory()) {
            continue;
        }
        for (const auto& file : fs::directory_iterator(folder.path())) {
            if (file.path().extension() != ".txt") {
                continue;
            }
            std::string stem = file.path().stem().string();
            // Without a dash find returns npos and substr takes the whole stem, so a file named
            // just "idle.txt" also gives a state.
            out.push_back(
                {folder.path().filename().string(), stem.substr(0, stem.find('-')), file.path()});
        }
    }
    // Directory iteration has no specified order; sorting by path makes failures appear in the
    // same order on each run.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.file < b.file; });
    return out;
}

TEST(ShippedRules, EachFixtureScreenReadsAsTheStateItsNameGives) {
    auto fixtures = screenFixtures();
    // With no fixtures the loop below would check nothing and the test would pass.
    ASSERT_FALSE(fixtures.empty());
    for (const auto& fixture : fixtures) {
        SCOPED_TRACE(fixture.file.string());
        // A misnamed fixture ends the test here, since there is nothing to compare with. A wrong
        // reading further down is only recorded, so the remaining fixtures still run.
        auto expected = agentStateTexts.parse(fixture.expected);
        ASSERT_TRUE(expected && *expected != AgentState::unknown)
            << "fixture names no state: " << fixture.expected;
        auto rules = AgentRules::bundled().ruleSet(fixture.agent);
        ASSERT_TRUE(rules) << "no shipped rules for " << fixture.agent;

        std::string screen = fileText(fixture.file);
        // Title and progress are empty, so the screen text alone has to decide.
        AgentDetection detection = rules->detect(screen, "", "");
        EXPECT_EQ(agentStateTexts.text(detection.state), fixture.expected)
            << "won by rule " << detection.ruleID.value_or("(none)");
        // A screen no rule matches reads as idle, so without this check an idle fixture would pass
        // even if its rule had stopped matching.
        EXPECT_TRUE(detection.ruleID.has_value()) << "no rule matched";

        // A capture without the blank lines below the last drawn one, nor its final line feed,
        // reads the same.
        std::string trimmed = screen.substr(0, screen.find_last_not_of(" \n") + 1);
        // Compares the winning rule and not only the state, so a different rule that happens to
        // give the same state is noticed.
        EXPECT_EQ(rules->detect(trimmed, "", "").ruleID, detection.ruleID) << "trimmed";

        // Through the tracker the reading rests on positive evidence.
        AgentStatusTracker tracker;
        auto ids = tracker.terminalsToRead({{"%1", fixture.agent, "", "a"}});
        ASSERT_EQ(ids, std::vector<std::string>{"%1"});
        tracker.read("%1", screen);
        auto readings = tracker.readings();
        // Must hold before the next line, as at() throws for a missing key.
        ASSERT_EQ(readings.count("%1"), 1u);
        EXPECT_TRUE(readings.at("%1").positive);
    }
}

// These names must equal the folder names under screens and the ids the bundled rules answer to.
// The two tests that loop over this list cover only agents named here, so a new agent has to be
// added to get their checks.
const std::vector<std::string> shippedAgents{"claude", "codex",    "gemini", "copilot", "cursor",
                                             "agy",    "opencode", "kimi",   "qwen",    "qodercli"};

TEST(ShippedRules, EveryAgentHasFixturesOfEachState) {
    std::map<std::string, std::set<std::string>> states;
    for (const auto& fixture : screenFixtures()) {
        states[fixture.agent].insert(fixture.expected);
    }
    for (const auto& agent : shippedAgents) {
        // Indexing creates an empty set for an agent without fixtures, so it fails this comparison
        // under its own name. The equality is exact: a missing state fails, and so does a file
        // name that starts with any other word.
        EXPECT_EQ(states[agent], (std::set<std::string>{"blocked", "idle", "working"})) << agent;
    }
}

// A working screen still reads working with its spinner drawn in each frame of the animation,
// and with its interrupt hint in each wording.
TEST(ShippedRules, EveryFrameAndHintWordingReadsWorking) {
    // One fixture and the texts to draw in place of one piece of it. The piece may be a bare
    // spinner character, a spinner with its label, or an interrupt hint.
    struct Case {
        std::string agent;
        std::string fixture;
        std::string frame; // the text drawn in the fixture, at its first occurrence
        // Each is tried by itself in place of frame; lengths may differ.
        std::vector<std::string> frames;
    };
    // Shared by the cases of several agents, so a frame added here is tried on all of their
    // fixtures.
    const std::vector<std::string> braille{"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏",
                                           "⣾", "⣽", "⣻", "⢿", "⡿", "⣟", "⣯", "⣷", "⠁", "⠂"};
    // An agent can appear several times, with different fixtures or with a different piece of the
    // same one replaced. Each frame must be copied exactly from its fixture, as the search below
    // is a plain byte comparison.
    const std::vector<Case> cases{
        {"copilot",
         "working-quarter-circle-spinner",
         "◓",
         {"◐", "◓", "◑", "◒", "◉", "◎", "○", "●", "∙", "◌", "⠋", "⠼", "✶"}},
        {"copilot", "working-long-draft", "◑", {"◐", "◓", "◑", "◒", "◉", "○", "●", "⣾"}},
        {"cursor",
         "working-filled-hexagon-frame",
         "⬢ Generating...",
         {"⬡ Generating.", "⬢ Generating..", "⬡ Generating...", "⬢ Thinking.", "⬡ Reading…"}},
        {"cursor", "working-long-draft", "⬡ Thinking.", {"⬢ Thinking..", "⬡ Thinking..."}},
        {"gemini", "working-spinner-frame", "⣾", braille},
        {"gemini", "working-long-draft", "⠋", braille},
        {"qwen", "working-spinner-frame", "⣾", braille},
        {"qwen", "working-long-draft", "⠋", braille},
        {"agy", "working-star-frame", "✧", {"✦", "✧", "◆", "◇", "⠋", "⠹", "⣾", "✶"}},
        {"agy", "working-long-draft", "⠴", braille},
        {"claude", "working-todos-hint", "✢", {"·", "✢", "✳", "✶", "✻", "✽", "*", "✺", "✹"}},
        {"claude", "working-long-draft", "✳", {"·", "✢", "✶", "✻", "✽", "*"}},
        {"codex", "working-hollow-bullet-long-draft", "◦", {"•", "◦"}},
        {"kimi", "working-code-long-draft", "⠼", braille},
        {"kimi",
         "working-code-long-draft",
         "⠼",
         {"🌑", "🌒", "🌓", "🌔", "🌕", "🌖", "🌗", "🌘", "✶", "◐", "⬡"}},
        {"kimi", "working-cli-using-shell", "⠹", braille},
        {"kimi", "working-cli-thinking", "⣯", braille},
        {"opencode",
         "working-long-draft",
         "⬝⬝⬝■■■■⬝",
         {"■⬝⬝⬝⬝⬝⬝⬝", "■■⬝⬝⬝⬝⬝⬝", "⬝■■■■⬝⬝⬝", "⬝⬝⬝⬝■■■■", "⬝⬝⬝⬝⬝⬝■■", "⬝⬝⬝⬝⬝⬝⬝■", "⬝⬝⬝⬝⬝⬝⬝⬝",
          "■■■■■■■■"}},
        {"qodercli", "working-star-frame", "✺", {"·", "✢", "✳", "✶", "✻", "✽", "*", "⠋", "⣾"}},
        {"qodercli", "working-braille-long-draft", "⠧", braille},
        // Hints.
        {"claude",
         "working-todos-hint",
         "esc to interrupt",
         {"Esc to interrupt", "ctrl+c to interrupt", "esc to stop"}},
        {"claude", "working-long-draft", "esc to interrupt", {"Esc to interrupt"}},
        {"codex",
         "working-named-task-minutes",
         "esc to interrupt",
         {"Esc to interrupt", "esc again to interrupt", "ctrl+c to interrupt"}},
        {"codex", "working-named-task-long-draft", "esc to interrupt", {"Esc to interrupt"}},
        {"copilot",
         "working-quarter-circle-spinner",
         "(Esc to cancel · 12s)",
         {"· Esc to cancel · 12s", "(esc to interrupt)", "(Esc again to cancel)",
          "(ctrl+c to stop)"}},
        {"copilot",
         "working-long-draft",
         "(Esc to cancel · 1.4k tokens)",
         {"· esc to interrupt", "(ctrl+c to cancel)"}},
        {"cursor",
         "working-filled-hexagon-frame",
         "ctrl+c to stop",
         {"ctrl+c again to stop", "Esc to stop", "ctrl+c to interrupt"}},
        {"gemini",
         "working-spinner-frame",
         "(esc to cancel, 1m 3s)",
         {"(Esc to cancel, 1m 3s)", "(esc again to cancel, 1m 3s)", "esc to cancel"}},
        {"qwen",
         "working-spinner-frame",
         "(esc to cancel, 1m 3s)",
         {"(Esc to cancel, 1m 3s)", "(esc again to cancel, 1m 3s)", "esc to cancel"}},
        {"agy",
         "working-star-frame",
         "(esc to cancel, 9s)",
         {"· esc to cancel", "(Esc to cancel · 9s)"}},
        {"kimi",
         "working-code-long-draft",
         "(12s · esc to interrupt)",
         {"(12s · Esc to cancel)", "(12s · ctrl+c to interrupt)", "· esc to interrupt"}},
        {"opencode",
         "working-esc-again",
         "esc again to interrupt",
         {"esc interrupt", "esc to interrupt", "Esc again to interrupt"}},
        {"qodercli",
         "working-star-frame",
         "esc to interrupt",
         {"Esc to interrupt", "esc to cancel", "ctrl+c to stop"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.agent + "/" + c.fixture);
        auto rules = AgentRules::bundled().ruleSet(c.agent);
        ASSERT_TRUE(rules);
        const std::string screen = fileText(fs::path(QUORVANE_TEST_DATA) / "AgentStatus" /
                                            "screens" / c.agent / (c.fixture + ".txt"));
        const std::size_t at = screen.find(c.frame);
        // Stops when a fixture was changed and no longer holds the text; replace would throw on
        // npos.
        ASSERT_NE(at, std::string::npos);
        for (const auto& frame : c.frames) {
            // Each frame starts from the untouched fixture, which keeps the position valid
            // although the replacements differ in size. For instance "✢" takes three bytes in
            // UTF-8 and "*" takes one.
            std::string drawn = screen;
            drawn.replace(at, c.frame.size(), frame);
            AgentDetection detection = rules->detect(drawn, "", "");
            // The state is enough here: a screen that no rule matches reads as idle, so working
            // means that some rule did win.
            EXPECT_EQ(detection.state, AgentState::working)
                << "frame " << frame << " won by rule " << detection.ruleID.value_or("(none)");
        }
    }
}

// A menu reads blocked whichever option is highlighted: the highlight is the marker and a space
// in place of two spaces before the option.
TEST(ShippedRules, EveryHighlightedMenuOptionReadsBlocked) {
    // A menu screen and the options over which the highlight is moved.
    struct Case {
        std::string agent;
        std::string fixture;
        // The highlight character without the space after it; the code below adds that.
        std::string marker;
        std::vector<std::string> options; // each one's text, unique on the screen
    };
    // The start of an option's text is enough if it is unique. The list must include the option
    // that is highlighted in the fixture, or its marker would stay and the redrawn screens would
    // show two.
    const std::vector<Case> cases{
        {"claude",
         "blocked-cursor-on-second-option",
         "❯",
         {"1. Yes", "2. Yes, and don't", "3. No, and tell"}},
        {"claude",
         "blocked-rounded-edit-cursor-on-third",
         "❯",
         {"1. Yes", "2. Yes, and don't", "3. No, and tell"}},
        {"codex",
         "blocked-cursor-on-second-option",
         "›",
         {"1. Yes, proceed", "2. Yes, and don't", "3. No, and tell"}},
        {"codex",
         "blocked-edit-cursor-on-third-option",
         "›",
         {"1. Yes, proceed", "2. Yes, and don't", "3. No, and tell"}},
        {"copilot",
         "blocked-run-cursor-on-second",
         "❯",
         {"1. Yes", "2. Yes, and approve", "3. No, and tell"}},
        {"cursor",
         "blocked-run-cursor-on-allowlist",
         "→",
         {"Run (once)", "Add 'npm' to allowlist", "Skip (esc or n)"}},
        {"cursor",
         "blocked-apply-cursor-on-skip",
         "→",
         {"Apply (y)", "Apply all for", "Skip (esc or n)"}},
        {"gemini",
         "blocked-shell-cursor-on-always",
         "●",
         {"1. Yes, allow once", "2. Yes, allow always", "3. No, suggest"}},
        {"qwen",
         "blocked-edit-cursor-on-third",
         "●",
         {"1. Yes, allow once", "2. Yes, allow always", "3. Modify", "4. No, suggest"}},
        {"agy",
         "blocked-command-cursor-on-second",
         "●",
         {"1. Allow once", "2. Allow for", "3. Deny"}},
        {"kimi",
         "blocked-code-cursor-on-session",
         "›",
         {"1. Approve", "2. Approve for", "3. Reject"}},
        {"kimi",
         "blocked-cli-approval-cursor-on-reject",
         "→",
         {"Approve once", "Approve for this session", "Reject, tell"}},
        {"qodercli",
         "blocked-bash-cursor-on-second",
         "❯",
         {"1. Yes", "2. Yes, and don't", "3. No (esc)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.agent + "/" + c.fixture);
        auto rules = AgentRules::bundled().ruleSet(c.agent);
        ASSERT_TRUE(rules);
        std::string plain = fileText(fs::path(QUORVANE_TEST_DATA) / "AgentStatus" / "screens" /
                                     c.agent / (c.fixture + ".txt"));
        // First takes the highlight off whichever option has it, to get a menu with none. "❯ 2.
        // Yes" becomes "  2. Yes": the marker's bytes and one space give way to two spaces.
        // Options without the marker are simply not found.
        for (const auto& option : c.options) {
            const std::size_t at = plain.find(c.marker + " " + option);
            if (at != std::string::npos) {
                plain.replace(at, c.marker.size() + 1, "  ");
            }
        }
        for (const auto& option : c.options) {
            std::string drawn = plain;
            const std::size_t at = drawn.find("  " + option);
            // Fails if an option is not preceded by two spaces, which also catches an option text
            // that no longer occurs in the fixture.
            ASSERT_NE(at, std::string::npos) << option;
            // Puts the highlight on this option alone: the two spaces found in front of it turn
            // into the marker and one space.
            drawn.replace(at, 2, c.marker + " ");
            AgentDetection detection = rules->detect(drawn, "", "");
            EXPECT_EQ(detection.state, AgentState::blocked)
                << "on " << option << " won by rule " << detection.ruleID.value_or("(none)");
        }
    }
}

TEST(ShippedRules, LoadAndClaimDistinctIds) {
    // Maps each id or alias to the rule file that claimed it first.
    std::map<std::string, std::string> owners;
    for (const EmbeddedFile& file : agentRuleFiles()) {
        SCOPED_TRACE(std::string(file.name));
        // The constructor throws on rules it cannot accept. Catching that inside the loop reports
        // the broken file and lets the others still be checked.
        try {
            AgentRuleSet set(file.content);
            std::vector<std::string> keys = set.aliases();
            // Aliases and the agent's own id go into one list because they share one set of names:
            // an alias equal to another agent's id is a clash, and so is a name given twice in one
            // file.
            keys.push_back(set.agentID());
            for (const auto& key : keys) {
                // When the key is already taken emplace leaves the map as it is and returns the
                // existing entry, so the message can name the earlier file.
                auto [at, added] = owners.emplace(key, file.name);
                EXPECT_TRUE(added) << key << " is claimed by " << at->second << " too";
            }
        } catch (const AgentRuleError& error) {
            ADD_FAILURE() << error.description();
        }
    }
}

TEST(ShippedRules, EveryNamedAgentHasRulesForEachState) {
    for (const std::string& agent : shippedAgents) {
        SCOPED_TRACE(agent);
        auto rules = AgentRules::bundled().ruleSet(agent);
        ASSERT_TRUE(rules);
        // Unknown is left out, as the rules need not name it. This looks only at which rules
        // exist; whether they match real screens is up to the fixtures.
        for (AgentState state : {AgentState::idle, AgentState::working, AgentState::blocked}) {
            bool found = std::any_of(rules->rules().begin(), rules->rules().end(),
                                     [&](const CompiledRule& rule) { return rule.state == state; });
            EXPECT_TRUE(found) << "no rule for " << agentStateTexts.text(state);
        }
    }
}

// Screens shaped to make a careless pattern backtrack for ever, or to trip the lower-casing
// and line cutting: each shipped rule set must still give a detection.
TEST(ShippedRules, HostileScreensStillGiveADetection) {
    // The count is in pieces, not bytes: 60000 times U+25A0, three bytes each in UTF-8, makes
    // 180000 bytes.
    auto repeat = [](std::string_view piece, std::size_t times) {
        std::string out;
        for (std::size_t i = 0; i < times; ++i) {
            out += piece;
        }
        return out;
    };
    // Long runs of one character or group give a pattern many ways to split the same text. The
    // broken byte sequences are no valid UTF-8, and U+0130 grows from two bytes to three when
    // lower-cased. The string with a null byte needs its length spelled out, or it would end after
    // the first line feed: 1 + 1 + 1 + 4 bytes up to the m, 6 for the two rule characters and 1
    // for the last line feed make 14.
    const std::vector<std::string> screens{
        repeat("\u25A0", 60000) + "\n",
        repeat("\u25A0", 60000) + " esc\n",
        repeat(" ", 60000) + "\u2800\n",
        "\u2800 " + repeat("x", 60000) + "\n",
        "\u273B x\u2026 " + repeat("(1s \u00B7 ", 20000) + "\n" + repeat("\u2502 ", 60000) + "\n",
        repeat("\xff\xfe\xc3", 1000) + "\u0130\xe2\x94\n\u203A\xe2\x80\n",
        repeat("\r\n", 1000) + repeat("\u2500", 5000) +
            std::string("\n\0\x1b[31m\u2500\u2500\n", 14),
        repeat("e\u0301", 50000) + "\n",
    };
    for (const EmbeddedFile& file : agentRuleFiles()) {
        SCOPED_TRACE(std::string(file.name));
        // Built straight from the embedded file, so each rule file is tried without the list of
        // agent names above.
        AgentRuleSet set(file.content);
        for (const std::string& screen : screens) {
            // The title is cut at 40 bytes with no regard for characters, so it can be ill-formed
            // too: after 13 characters of three bytes, one stray byte is left.
            AgentDetection detection = set.detect(screen, screen.substr(0, 40), "");
            // Reaching this line already shows that detect returned. The flag to keep the previous
            // state may come only with unknown, since a definite state would contradict it.
            EXPECT_FALSE(detection.keepsPreviousState && detection.state != AgentState::unknown);
        }
    }
}

} // namespace
} // namespace quorvane
