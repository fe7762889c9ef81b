/*
 * Checks how a single gate is decided against a screen, and which of several matching rules then
 * gives the detection. The helpers wrap a rule fragment in a minimal rule set, so the table of
 * gates goes through the same parsing and detect call as a full set. Other tests call gateMatches
 * directly, to hand it a chosen lower-cased text or a changed order of checks. The last one looks
 * at the whole detection: state, rule id and the flag that keeps the previous state.
 */
#include "AgentStatus/AgentRuleSet.h"
#include "AgentStatus/CompiledGate.h"
#include "AgentStatus/RegionText.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace quorvane {
namespace {

// The id comes first because TOML would read a key written after a [[rules]] header as part of
// that table.
AgentRuleSet ruleSet(const std::string& rules) {
    return AgentRuleSet("id = \"t\"\n" + rules);
}

// One rule of the given gate over the whole screen; whether it wins.
bool matches(const std::string& gate, const std::string& screen) {
    // The gate text lands inside the rule's table, so it may hold several keys on separate lines.
    // The answer comes from ruleID and not from the state, since a screen that no rule matches
    // still gets a state, idle.
    return ruleSet("[[rules]]\nid = \"g\"\nstate = \"working\"\n" + gate + "\n")
        .detect(screen, "", "")
        .ruleID.has_value();
}

TEST(RuleMatching, GateConditions) {
    struct Case {
        std::string gate;
        std::string screen;
        bool expected;
    };
    const std::vector<Case> cases{
        {"contains = [\"Esc To INTERRUPT\"]", "… esc to interrupt)", true},
        {"contains = [\"ÉCHAP\"]", "appuyez sur Échap", true},
        {"contains = [\"a\", \"b\"]", "only a", false},
        // The search's skips: repeats, a needle at the very end, one longer than the text.
        {"contains = [\"aab\"]", "AAAB", true},
        {"contains = [\"abab\"]", "xabaABAB", true},
        {"contains = [\"esc to interrupt\"]", "(38s • Esc to Interrupt)", true},
        {"contains = [\"abc\"]", "ab", false},
        {"contains = [\"abd\"]", "abcabcab", false},
        {"contains = [\"kelvin\"]", "── KELVIN ─", true},
        // Characters outside ASCII that lower-case into it, or that have case themselves.
        {"contains = [\"kelvin\"]", "\u212AELVIN", true},
        {"contains = [\"xi\"]", "X\u0130", true},
        {"contains = [\"\u24D0\"]", "\u24B6", true},
        {"contains = [\"\u276F 1.\"]", "\u276F 1. Yes", true},
        {"contains = [\"\u276F 2.\"]", "\u276F 1. Yes", false},
        {"regex = ['Esc']", "esc", false},
        {"regex = ['(?i)Esc']", "esc", true},
        {"regex = ['\\u{2500}{3}']", "───", true},
        {"regex = ['^done$']", "start\ndone\n", false},
        {"line_regex = ['^done$']", "start\ndone\r\nmore\n", true},
        {"line_regex = ['^done$']", "start\nundone\n", false},
        // Lines beyond ASCII, and an ill-formed one, each converted alone.
        {"line_regex = ['^\\u{2500}+ x$']", "a\n\xE2\x94\n\u2500\u2500 x\n", true},
        {"line_regex = ['^\\u{FFFD}$']", "a\n\xE2\x94\n\u2500\u2500 x\n", true},
        {"line_regex = ['^a\\u{FFFD}']", "a\xE2\x94\n", true},
        // Each line is searched as its own text: look-arounds see nothing past its edges.
        {"line_regex = ['(?<=a\\n)b']", "a\nb\n", false},
        {"line_regex = ['(?<=\\n)b']", "a\r\nb\n", false},
        {"line_regex = ['(?<!a.)b']", "xa\nb\n", true},
        {"line_regex = ['a(?=\\n)']", "a\nb\n", false},
        {"line_regex = ['a(?=\\r)']", "a\r\nb\n", false},
        {"line_regex = ['a(?!\\nb)$']", "a\nb\n", true},
        {"line_regex = ['(?<=x)b']", "a\nxb\n", true},
        {"regex = ['^start']", "start\ndone\n", true},
        {"all = [{ contains = [\"a\"] }, { contains = [\"b\"] }]", "a b", true},
        {"all = [{ contains = [\"a\"] }, { contains = [\"c\"] }]", "a b", false},
        {"any = [{ contains = [\"x\"] }, { contains = [\"b\"] }]", "a b", true},
        {"any = [{ contains = [\"x\"] }, { contains = [\"y\"] }]", "a b", false},
        {"contains = [\"a\"]\nnot = [{ contains = [\"b\"] }]", "a b", false},
        {"contains = [\"a\"]\nnot = [{ not = [{ contains = [\"b\"] }] }]", "a b", true},
        {"contains = [\"a\"]\nnot = [{ not = [{ contains = [\"b\"] }] }]", "a", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matches(c.gate, c.screen), c.expected) << c.gate << " on " << c.screen;
    }
}

TEST(RuleMatching, RewritesCodePointEscapes) {
    EXPECT_EQ(rewritePattern("\\u{2500}"), "\\x{2500}");
    EXPECT_EQ(rewritePattern("\\\\u{2500}"), "\\\\u{2500}");
    EXPECT_EQ(rewritePattern("\\u2500 \\\\\\u{41}"), "\\u2500 \\\\\\x{41}");
    // A lone backslash at the end has nothing to pair with and must be kept without reading past
    // the end.
    EXPECT_EQ(rewritePattern("a\\"), "a\\");
}

TEST(RuleMatching, GateOverAGivenLowerCasedText) {
    AgentRuleSet set = ruleSet("[[rules]]\nid = \"g\"\ncontains = [\"Abc\"]\nregex = ['B']\n");
    // Needles are looked up in the lower-cased text and patterns in the original: "Abc" is found
    // in "abc", and B in "aBc". With "abc" as the original the pattern fails although the needle
    // still matches.
    EXPECT_TRUE(gateMatches(set.rules()[0].gate, "aBc", "abc"));
    EXPECT_FALSE(gateMatches(set.rules()[0].gate, "abc", "abc"));
    // Sigma depends on its place: a lone one becomes σ, but one that ends a word becomes ς, even
    // before a line feed or a full stop.
    EXPECT_EQ(lowercasedForMatching("ÀB Σ ΑΣ x\nOΣ."), "àb σ ας x\noς.");
}

// Compiled gates test their cheapest conditions first; the outcome is that of the written order.
TEST(RuleMatching, TheOrderOfTheChecksChangesNoOutcome) {
    AgentRuleSet set =
        ruleSet("[[rules]]\nid = \"g\"\nline_regex = ['^x']\nregex = ['y$']\n"
                "contains = [\"X\"]\nany = [{ contains = [\"z\"] }, { contains = [\"q\"] }]\n"
                "not = [{ line_regex = ['w'] }]\n");
    const CompiledGate& ordered = set.rules()[0].gate;
    using Check = CompiledGate::Check;
    // Gives the position of a check in the order; a check that is absent would give the length of
    // the order.
    auto place = [&](Check check) {
        return std::find(ordered.order.begin(), ordered.order.end(), check) - ordered.order.begin();
    };
    EXPECT_LT(place(Check::contains), place(Check::any));
    EXPECT_LT(place(Check::any), place(Check::regex));
    EXPECT_LT(place(Check::regex), place(Check::lineRegex));
    CompiledGate written = ordered;
    // Same conditions, but with the order a default-constructed gate has, to compare against the
    // sorted one.
    written.order = CompiledGate{}.order;
    for (const char* screen : {"x z y", "x q\nzy", "x z\nw y", "a x z y", "x zy\n", "", "xzq"}) {
        // Each evaluation gets its own RegionText, so neither can lean on anything the other left
        // in it.
        RegionText a(screen), b(screen);
        EXPECT_EQ(gateMatches(ordered, a), gateMatches(written, b)) << screen;
    }
    // Equal outcomes would also hold if both gates failed on every screen, so one screen must
    // really match.
    RegionText hit("x z y");
    EXPECT_TRUE(gateMatches(ordered, hit));
}

TEST(RuleMatching, PriorityAndOrderDecide) {
    const std::string rules = R"toml(
[[rules]]
id = "first"
state = "idle"
contains = ["a"]

[[rules]]
id = "second"
state = "blocked"
contains = ["a"]

[[rules]]
id = "urgent"
state = "working"
priority = 1
contains = ["b"]

[[rules]]
id = "late"
priority = 1
skip_state_update = true
state = "unknown"
contains = ["b"]

[[rules]]
id = "stateless"
priority = 2
contains = ["c"]
)toml";
    AgentRuleSet set = ruleSet(rules);
    EXPECT_EQ(set.detect("a", "", ""), (AgentDetection{AgentState::idle, "first", false}));
    // All rules but "stateless" match here. Priority 1 beats the rules without one, and of the two
    // at 1 the earlier wins, so the skip flag of "late" does not show.
    EXPECT_EQ(set.detect("a b", "", ""), (AgentDetection{AgentState::working, "urgent", false}));
    // A rule without a state can still win, and then reports unknown.
    EXPECT_EQ(set.detect("a b c", "", ""),
              (AgentDetection{AgentState::unknown, "stateless", false}));
    EXPECT_EQ(set.detect("zzz", "", ""), (AgentDetection{AgentState::idle, std::nullopt, false}));
    EXPECT_EQ(set.detect("", "", ""), (AgentDetection{AgentState::idle, std::nullopt, false}));

    // The second argument of detect is the title, so this rule matches with an empty screen.
    AgentRuleSet skipping = ruleSet(R"toml(
[[rules]]
id = "keep"
state = "unknown"
skip_state_update = true
region = "osc_title"
contains = ["redrawing"]
)toml");
    EXPECT_EQ(skipping.detect("", "Redrawing", ""),
              (AgentDetection{AgentState::unknown, "keep", true}));
}

} // namespace
} // namespace quorvane
