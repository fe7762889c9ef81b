// A pattern's required literals spare the matcher only the texts that it cannot match: every
// result is that of a plain search with ICU.
#include "AgentStatus/RequiredLiterals.h"

#include "AgentStatus/AgentRuleSet.h"
#include "AgentStatus/AgentRules.h"
#include "AgentStatus/CompiledGate.h"
#include "AgentStatus/ManifestReader.h"
#include "Support/FileText.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unicode/regex.h>

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// Whether ICU finds the manifest pattern in the text.
bool icuFinds(const icu::RegexPattern& pattern, std::string_view text) {
    icu::UnicodeString input = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(input, status));
    return U_SUCCESS(status) && matcher->find(0, status) && U_SUCCESS(status);
}

std::unique_ptr<icu::RegexPattern> icuPattern(const std::string& pattern) {
    UParseError where{};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(rewritePattern(pattern)), 0, where, status));
    EXPECT_TRUE(U_SUCCESS(status)) << pattern;
    return compiled;
}

// A rule set of one rule that reads the whole screen by the pattern, under `key`.
AgentRuleSet oneRule(const std::string& key, const std::string& pattern) {
    return AgentRuleSet("id = \"t\"\n[[rules]]\nid = \"p\"\nstate = \"working\"\n" + key + " = ['" +
                        pattern + "']\n");
}

bool ruleFinds(const AgentRuleSet& set, std::string_view screen) {
    return set.detect(screen, "", "").ruleID.has_value();
}

TEST(RequiredLiterals, TurnDownNoTextThatThePatternMatches) {
    struct Case {
        std::string pattern;
        std::string text;
    };
    const std::vector<Case> cases{
        // Optional, repeated and alternative pieces.
        {"ab?c", "xac"},
        {"a(b|)c", "ac"},
        {"a{0}b", "b"},
        {"x(ab)*y", "xy"},
        {"x(ab|cd)+y", "xcdaby"},
        {"(esc|ctrl\\+c)( again)?( to)? (interrupt|stop)", "ctrl+c stop"},
        {"[•◦] \\S", "◦ x"},
        {"[^a]b", "xb"},
        {"a.b", "a\u2500b"},
        // Case, scoped and from a flag on, and characters that case-fold into ASCII letters.
        {"(?i)ESC to", "esc TO"},
        {"x(?i:Y)z", "xyz"},
        {"(a(?i)b)c", "aBc"},
        {"(?i)(?-i)ab", "ab"},
        {"(?i)esc", "e\u017Fc"},
        {"(?i)kelvin", "\u212Aelvin"},
        {"(?i)strasse", "stra\u00DFe"},
        {"(?i)STRASSE", "STRA\u1E9EE"},
        {"(?i)a file", "a \uFB01le"},
        // Escapes, anchors, look-arounds and groups that take no text.
        {"\\(1m\\) \\w+$", "(1m) done"},
        {"^\\s*→ \\S", "  → x"},
        {"(?<=a)b\\b", "ab"},
        {"a(?=b)b", "ab"},
        {"(?#note)ab", "ab"},
        {"(?<word>ab)c", "abc"},
        {"a\\tb", "a\tb"},
        // Syntax that is not read: the pattern runs on every text.
        {"(?x) a b", "ab"},
        {"\\Qa.b\\E", "a.b"},
        {"(a)\\1", "aa"},
        {"\\x41", "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern + " on " + c.text);
        auto pattern = icuPattern(c.pattern);
        ASSERT_TRUE(pattern && icuFinds(*pattern, c.text));
        // Alone, and among other lines with the match on an upper one.
        EXPECT_TRUE(ruleFinds(oneRule("regex", c.pattern), c.text));
        EXPECT_TRUE(ruleFinds(oneRule("line_regex", c.pattern), c.text));
        EXPECT_TRUE(ruleFinds(oneRule("line_regex", c.pattern), c.text + "\r\n-\n" + c.text + "-"));
    }
}

// Written as "{texts|...}", a caseless text after "i:", the factors in the order searched.
std::string shown(const RequiredLiterals& literals) {
    std::string out;
    for (const auto& factor : literals.factors) {
        out += out.empty() ? "{" : " {";
        for (std::size_t i = 0; i < factor.size(); ++i) {
            out +=
                (i > 0 ? "|" : "") + std::string(factor[i].caseless ? "i:" : "") + factor[i].text;
        }
        out += "}";
    }
    return out;
}

TEST(RequiredLiterals, AreReadFromWhatEveryMatchHolds) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"esc to interrupt", "{esc to interrupt}"},
        {"^ab?c$", "{abc|ac}"},
        {"ab.*cd", "{ab} {cd}"},
        {"(ab|cde)+fg", "{fg} {ab|cde}"},
        // Joined while they stay few; the fewest and longest are looked for first.
        {"(?i)(esc|ctrl\\+c)( again)? to (interrupt|stop)\\b",
         "{i:interrupt|i:stop} {i:esc again to |i:esc to |i:ctrl+c again to |i:ctrl+c to }"},
        // Outside the flag, and where nothing has case, texts are found byte for byte.
        {"^• \\S.*\\(\\d+s • (?i:esc) to interrupt\\)", "{i:s • esc to interrupt)} {• }"},
        {"(?i)^[>❯] \\d+\\. ", "{. }"},
        {"[\\x{2800}-\\x{28FF}] x", "{ x}"},
        {"a|\\d", ""},
        {"(?x) a b", ""},
        {"\\Qab\\E", ""},
    };
    for (const auto& [pattern, expected] : cases) {
        EXPECT_EQ(shown(requiredLiterals(rewritePattern(pattern))), expected) << pattern;
    }
}

void collectPatterns(const ManifestGate& gate,
                     std::vector<std::pair<std::string, std::string>>& out) {
    for (const auto& pattern : gate.regex) {
        out.emplace_back("regex", pattern);
    }
    for (const auto& pattern : gate.lineRegex) {
        out.emplace_back("line_regex", pattern);
    }
    for (const auto* subs : {&gate.all, &gate.any, &gate.not_}) {
        for (const auto& sub : *subs) {
            collectPatterns(sub, out);
        }
    }
}

// Every shipped pattern, over every screen fixture, gives what a plain search of the screen
// (or of each of its lines) gives.
TEST(RequiredLiterals, ShippedPatternsReadTheFixturesAsAPlainSearchDoes) {
    std::vector<std::pair<std::string, std::string>> patterns;
    for (const auto& file : agentRuleFiles()) {
        for (const auto& rule : readManifest(file.content).rules) {
            collectPatterns(rule.gate, patterns);
        }
    }
    std::vector<std::string> screens;
    for (const auto& entry :
         fs::recursive_directory_iterator(fs::path(QUORVANE_TEST_DATA) / "AgentStatus/screens")) {
        if (entry.path().extension() == ".txt") {
            screens.push_back(testing::fileText(entry.path()));
        }
    }
    ASSERT_FALSE(patterns.empty());
    ASSERT_FALSE(screens.empty());
    for (const auto& [key, text] : patterns) {
        SCOPED_TRACE(key + " " + text);
        auto pattern = icuPattern(text);
        ASSERT_TRUE(pattern);
        AgentRuleSet set = oneRule(key, text);
        for (const std::string& screen : screens) {
            bool found = false;
            if (key == "regex") {
                found = icuFinds(*pattern, screen);
            } else {
                for (std::size_t begin = 0; begin < screen.size() && !found;) {
                    std::size_t end = std::min(screen.find('\n', begin), screen.size());
                    std::string_view line(screen.data() + begin, end - begin);
                    if (line.ends_with('\r')) {
                        line.remove_suffix(1);
                    }
                    found = icuFinds(*pattern, line);
                    begin = end + 1;
                }
            }
            EXPECT_EQ(ruleFinds(set, screen), found) << screen;
        }
    }
}

} // namespace
} // namespace quorvane
