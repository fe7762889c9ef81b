/*
 * Checks which rule manifests are accepted, which error text a refused one gives, and what the
 * compiled rules hold afterwards. Small builders assemble TOML text up to and just past each
 * limit, and a table of cases feeds it to the AgentRuleSet constructor, which throws
 * AgentRuleError on refusal. The last test loads several files through AgentRules, where a refused
 * manifest is logged and the remaining files still load.
 */
#include "AgentStatus/AgentRuleSet.h"

#include "AgentStatus/AgentRuleError.h"
#include "AgentStatus/AgentRules.h"
#include "Platform/Log.h"

#include <gtest/gtest.h>
#include <optional>

namespace quorvane {
namespace {

// Both arguments are pasted in without escaping, so the id must not hold a quote or a backslash
// that TOML would read. The body may span lines and even open a [[rules.all]] table, because
// nothing of this rule follows it.
std::string ruleTable(const std::string& id, const std::string& body) {
    return "[[rules]]\nid = \"" + id + "\"\n" + body + "\n";
}

// The head must stand before the rules: in TOML a key written after a [[rules]] header belongs to
// that rule and no longer to the root.
std::string manifest(const std::string& rules, const std::string& head = "") {
    return "id = \"t\"\n" + head + rules;
}

// The one matcher keeps the rule valid by itself, so a refusal can be put down to the extra lines
// or to the id.
std::string simpleRule(const std::string& id = "r", const std::string& extra = "") {
    return ruleTable(id, "contains = [\"x\"]\n" + extra);
}

std::string repeatedRules(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += simpleRule("r" + std::to_string(i));
    }
    return out;
}

// A chain of `depth` nested `all` gates below the rule's own gate.
std::string nested(int depth) {
    // nested(2) gives all = [{ all = [{ contains = ["x"] }] }], so the depth counts the gates
    // below the rule and leaves out the rule's own gate.
    return depth == 0 ? std::string("contains = [\"x\"]") : "all = [{ " + nested(depth - 1) + " }]";
}

std::string quotedList(int count, const std::string& item) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
        // The running number makes the items distinct: quotedList(2, "m") gives ["m0", "m1"].
        out += (i ? ", \"" : "\"") + item + std::to_string(i) + "\"";
    }
    return out + "]";
}

// 128 rules of 4 gates each is 512 gates; `extra` more sub-gates go into the last rule.
std::string gates(int extra) {
    std::string out;
    for (int i = 0; i < 128; ++i) {
        // The rule's own gate is the fourth beside three sub-gates. With extra = 1 the last rule
        // has four sub-gates and the total is 127 * 4 + 5 = 513, which is why the expected error
        // names r127. The rule count stays at its own limit of 128, so that check does not fire
        // first.
        int subs = 3 + (i == 127 ? extra : 0);
        std::string body = "all = [";
        for (int k = 0; k < subs; ++k) {
            body += std::string(k ? ", " : "") + "{ contains = [\"x\"] }";
        }
        out += ruleTable("r" + std::to_string(i), body + "]");
    }
    return out;
}

// 32 rules of 32 matchers each is 1024 matchers; `extra` more go into a further rule.
std::string matchers(int extra) {
    std::string out;
    for (int i = 0; i < 32; ++i) {
        out += ruleTable("r" + std::to_string(i), "contains = " + quotedList(32, "m"));
    }
    if (extra > 0) {
        // The surplus needs a rule of its own, since r0 to r31 are already at the 32 matchers that
        // one gate may hold. Adding it to one of them would bring up the error for a single gate
        // instead of the one for the whole manifest.
        out += ruleTable("r32", "contains = " + quotedList(extra, "m"));
    }
    return out;
}

std::string repeat(const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += text;
    }
    return out;
}

// One manifest and its expected outcome. The error is the complete description, except for the
// TOML syntax case, where it is only the beginning.
struct ManifestCase {
    std::string name;
    std::string toml;
    // None: the manifest is accepted.
    std::optional<std::string> error;
};

// Limits are tested in pairs, at the last accepted value and one above: 128 and 129 rules, depth 8
// and 9, 512 and 513 gates, 32 and 33 matchers in a gate, 1024 and 1025 in all, 512 and 513
// characters. The 33 come from 20 contains and 13 regex entries, which shows that the kinds are
// added together.
TEST(AgentRuleSet, LimitsAndErrorTexts) {
    // Matcher length is counted in displayed characters. 512 flags are 1024 scalars and 4096 bytes
    // of UTF-8 and still pass, so a count of bytes or scalars would fail that case.
    const std::string flag = "\U0001F1EB\U0001F1F7"; // two scalars, one character
    // Several manifests hold two faults, or one that is never reached, to pin the order of the
    // checks. Unknown keys are reported in file order, so zeta comes before alpha. List elements
    // are read one by one, so the bogus key in the first table is reported before the 3 after it.
    // Visible flags are read only up to the first true one, which lets visible_working = 1 pass
    // behind visible_idle = true.
    const std::vector<ManifestCase> cases{
        {"syntax error", "id = \n", "not valid TOML: "},
        {"unknown root key, first in file order",
         "id = \"t\"\nzeta = 1\nalpha = 2\n" + simpleRule(), "manifest has unknown field zeta"},
        {"misspelt rule key, first in file order",
         manifest(simpleRule("r", "stat = \"idle\"\nprio = 1")), "rule has unknown field stat"},
        {"unknown inline gate key, first in file order",
         manifest(ruleTable("r", "any = [{ zeta = 1, contains = [\"a\"], alpha = 2 }]")),
         "gate has unknown field zeta"},
        {"rule key in a nested gate",
         manifest(ruleTable("r", "all = [{ id = \"x\", contains = [\"a\"] }]")),
         "gate has unknown field id"},
        {"no id", simpleRule(), "manifest has no id"},
        {"id of the wrong type", "id = 3\n" + simpleRule(), "manifest id has the wrong type"},
        {"version of the wrong type", manifest(simpleRule(), "version = 1\n"),
         "manifest version has the wrong type"},
        {"engine version as a float", manifest(simpleRule(), "min_engine_version = 3.0\n"),
         "manifest min_engine_version has the wrong type"},
        {"alias of the wrong type", manifest(simpleRule(), "aliases = [\"a\", 1]\n"),
         "manifest aliases has the wrong type"},
        {"rules of the wrong type", manifest("", "rules = 3\n"),
         "manifest rules has the wrong type"},
        {"updated_at of any type", manifest(simpleRule(), "updated_at = [1, 2]\n"), std::nullopt},
        {"rule without id", manifest("[[rules]]\ncontains = [\"x\"]\n"), "rule has no id"},
        {"rule id of the wrong type", manifest("[[rules]]\nid = 1\ncontains = [\"x\"]\n"),
         "rule id has the wrong type"},
        {"unknown state", manifest(simpleRule("r", "state = \"Idle\"")),
         "rule r has unknown state Idle"},
        {"priority as a string", manifest(simpleRule("r", "priority = \"1\"")),
         "rule priority has the wrong type"},
        {"region of the wrong type", manifest(simpleRule("r", "region = 3")),
         "rule region has the wrong type"},
        {"visible flag of the wrong type", manifest(simpleRule("r", "visible_idle = 1")),
         "rule visible_idle has the wrong type"},
        {"visible flags stop at the first true",
         manifest(simpleRule("r", "visible_idle = true\nvisible_working = 1")), std::nullopt},
        {"skip flag of the wrong type", manifest(simpleRule("r", "skip_state_update = \"no\"")),
         "rule skip_state_update has the wrong type"},
        {"gate key of a rule", manifest(ruleTable("r", "contains = \"x\"")),
         "rule contains has the wrong type"},
        {"sub-gate that is no table", manifest(ruleTable("r", "all = [1]")),
         "rule all has the wrong type"},
        {"pattern of the wrong type in a sub-gate",
         manifest(ruleTable("r", "any = [{ regex = [1] }]")), "gate regex has the wrong type"},
        {"sub-gates read one by one", manifest(ruleTable("r", "all = [{ bogus = 1 }, 3]")),
         "gate has unknown field bogus"},
        {"rules read one by one", "id = \"t\"\nrules = [{ id = \"a\", bogus = 1 }, 3]\n",
         "rule has unknown field bogus"},
        {"array-of-tables sub-gates", manifest(ruleTable("r", "[[rules.all]]\ncontains = [\"a\"]")),
         std::nullopt},
        {"no rules", "id = \"t\"\n", "manifest must contain at least one rule"},
        {"128 rules", manifest(repeatedRules(128)), std::nullopt},
        {"129 rules", manifest(repeatedRules(129)), "manifest has 129 rules, max is 128"},
        {"engine 3", manifest(simpleRule(), "min_engine_version = 3\n"), std::nullopt},
        {"engine 4", manifest(simpleRule(), "min_engine_version = 4\n"),
         "manifest needs engine 4, this is 3"},
        {"blank rule id", manifest(simpleRule("   ")), "rule id must not be empty"},
        {"empty root id", "id = \"\"\n" + simpleRule(), std::nullopt},
        {"skip without state", manifest(simpleRule("r", "skip_state_update = true")),
         "rule r uses skip_state_update without state = \"unknown\""},
        {"skip with a state other than unknown",
         manifest(simpleRule("r", "skip_state_update = true\nstate = \"idle\"")),
         "rule r uses skip_state_update without state = \"unknown\""},
        {"skip with visible evidence",
         manifest(simpleRule(
             "r", "skip_state_update = true\nstate = \"unknown\"\nvisible_working = true")),
         "rule r uses skip_state_update with visible state evidence"},
        {"region with blanks around it", manifest(simpleRule("r", "region = \" whole_recent \"")),
         std::nullopt},
        {"count with a blank inside", manifest(simpleRule("r", "region = \"bottom_lines( 3)\"")),
         "rule r uses invalid region bottom_lines( 3)"},
        {"top lines without an engine version",
         manifest(simpleRule("r", "region = \"top_non_empty_lines(65535)\"")), std::nullopt},
        {"top lines past their count",
         manifest(simpleRule("r", "region = \"top_non_empty_lines(65536)\"")),
         "rule r uses invalid region top_non_empty_lines(65536)"},
        {"top lines below engine 3",
         manifest(simpleRule("r", "region = \"top_non_empty_lines(2)\""),
                  "min_engine_version = 2\n"),
         "rule r uses top_non_empty_lines but min_engine_version is below 3"},
        {"depth 8", manifest(ruleTable("r", nested(8))), std::nullopt},
        {"depth 9", manifest(ruleTable("r", nested(9))), "rule r: gates nest deeper than 8"},
        {"512 gates", manifest(gates(0)), std::nullopt},
        {"513 gates", manifest(gates(1)), "rule r127: manifest has more than 512 gates"},
        {"32 matchers in a gate", manifest(ruleTable("r", "contains = " + quotedList(32, "m"))),
         std::nullopt},
        {"33 matchers in a gate",
         manifest(ruleTable("r", "contains = " + quotedList(20, "m") +
                                     "\nregex = " + quotedList(13, "p"))),
         "rule r: a gate has 33 matchers, max is 32"},
        {"1024 matchers", manifest(matchers(0)), std::nullopt},
        {"1025 matchers", manifest(matchers(1)), "rule r32: manifest has more than 1024 matchers"},
        {"512 characters", manifest(ruleTable("r", "contains = [\"" + repeat("a", 512) + "\"]")),
         std::nullopt},
        {"513 characters", manifest(ruleTable("r", "contains = [\"" + repeat("a", 513) + "\"]")),
         "rule r: a matcher is longer than 512 characters"},
        {"512 flags of two scalars each",
         manifest(ruleTable("r", "line_regex = [\"" + repeat(flag, 512) + "\"]")), std::nullopt},
        {"513 flags", manifest(ruleTable("r", "regex = [\"" + repeat(flag, 513) + "\"]")),
         "rule r: a matcher is longer than 512 characters"},
        {"gate of only a not list", manifest(ruleTable("r", "not = [{ contains = [\"a\"] }]")),
         "rule r: a gate has no matcher"},
        {"sub-gate of only a not list",
         manifest(ruleTable("r", "all = [{ not = [{ contains = [\"a\"] }] }]")),
         "rule r: a gate has no matcher"},
        {"double negation",
         manifest(ruleTable("r", "contains = [\"b\"]\nnot = [{ not = [{ contains = [\"a\"] }] }]")),
         std::nullopt},
        {"pattern that does not compile", manifest(ruleTable("r", "regex = [\"(\"]")),
         "rule r: invalid pattern ("},
        {"line pattern that does not compile", manifest(ruleTable("r", "line_regex = ['[a-']")),
         "rule r: invalid pattern [a-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            AgentRuleSet set(c.toml);
            // The message is streamed only when the expectation fails, which is when an error was
            // expected, so the dereference does not touch an empty optional.
            EXPECT_FALSE(c.error) << "accepted, expected: " << *c.error;
        } catch (const AgentRuleError& error) {
            // This has to be an ASSERT because the lines below dereference c.error. It leaves the
            // whole test function, so one manifest refused against expectation also ends the run
            // of the cases after it.
            ASSERT_TRUE(c.error) << "refused: " << error.description();
            // Only the syntax error case matches here. What follows its prefix is the detail of
            // the particular failure, so the test fixes the prefix and asks merely that some text
            // comes after it.
            if (c.error->ends_with(": ") && c.error->starts_with("not valid TOML")) {
                EXPECT_TRUE(error.description().starts_with(*c.error)) << error.description();
                EXPECT_GT(error.description().size(), c.error->size());
            } else {
                EXPECT_EQ(error.description(), *c.error);
            }
        }
    }
}

TEST(AgentRuleSet, KeepsWhatTheManifestSays) {
    AgentRuleSet set(R"toml(id = "claude"
version = "7"
aliases = ["cc", "claude-code"]

[[rules]]
id = "busy"
state = "working"
priority = 5
region = "bottom_lines(+3)"
contains = ["Esc To Interrupt"]
regex = ['\u{2500}', '\\u{2500}']

[[rules]]
id = "other"
state = "unknown"
skip_state_update = true
line_regex = ["x"]
)toml");
    EXPECT_EQ(set.agentID(), "claude");
    EXPECT_EQ(set.aliases(), (std::vector<std::string>{"cc", "claude-code"}));
    EXPECT_EQ(set.version(), "7");
    // The two rules have the states working and unknown, so neither counts as an idle rule.
    EXPECT_FALSE(set.hasIdleRule());
    ASSERT_EQ(set.rules().size(), 2u);
    const CompiledRule& busy = set.rules()[0];
    EXPECT_EQ(busy.state, AgentState::working);
    EXPECT_EQ(busy.priority, 5);
    // A plus sign before the count is accepted: bottom_lines(+3) is read as 3.
    EXPECT_EQ(busy.region, (ScreenRegion{ScreenRegion::Kind::bottomLines, 3}));
    ASSERT_EQ(busy.gate.contains.size(), 1u);
    // The needle is stored in lower case, although the manifest writes "Esc To Interrupt".
    EXPECT_EQ(busy.gate.contains[0].needle.text, "esc to interrupt");
    // Single quotes make TOML literal strings, so the backslashes reach the pattern compiler
    // unchanged: one before the first u{2500}, two before the second. Both have to compile for the
    // set to be built at all.
    ASSERT_EQ(busy.gate.regex.size(), 2u);
    EXPECT_TRUE(set.rules()[1].skipsStateUpdate);
    // The second rule names no region and so gets the whole recent screen.
    EXPECT_EQ(set.rules()[1].region.kind, ScreenRegion::Kind::wholeRecent);
}

TEST(AgentRules, LaterFilesWinAndBrokenOnesAreLoggedOnce) {
    std::vector<Log::Entry> logged;
    // The observer must be in place before AgentRules is built, as loading and its log messages
    // happen in the constructor. It captures the local vector by reference, so the previous
    // observer has to be put back before this function ends.
    auto previous = Log::setObserver([&](const Log::Entry& entry) { logged.push_back(entry); });
    const std::string first = "id = \"a\"\naliases = [\"b\", \"c\"]\n" + simpleRule("first");
    const std::string second = "id = \"c\"\n" + simpleRule("second");
    const std::string broken = "id = \"d\"\n";
    // The broken manifest, which has no rules, stands in the middle to show that loading goes on
    // to c.toml after it.
    std::vector<EmbeddedFile> files{{"a.toml", first}, {"d.toml", broken}, {"c.toml", second}};
    AgentRules rules(files);
    Log::setObserver(previous);

    EXPECT_EQ(rules.ruleSet("a")->rules()[0].id, "first");
    EXPECT_EQ(rules.ruleSet("b"), rules.ruleSet("a"));
    // "c" is an alias in the first file and the id of the last one. The later file takes over that
    // name only, so "a" and "b" still lead to the first set.
    EXPECT_EQ(rules.ruleSet("c")->rules()[0].id, "second");
    EXPECT_EQ(rules.ruleSet("d"), nullptr);
    // Names are looked up exactly as given, without case folding or, as the next line shows,
    // trimming.
    EXPECT_EQ(rules.ruleSet("A"), nullptr);
    EXPECT_EQ(rules.ruleSet(" a"), nullptr);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].category, "agents");
    EXPECT_NE(logged[0].message.find("d.toml"), std::string::npos);
    EXPECT_NE(logged[0].message.find("manifest must contain at least one rule"), std::string::npos);
}

} // namespace
} // namespace quorvane
