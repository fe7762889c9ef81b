/*
 * Walks a manifest rule by rule and each rule's gates depth first, throwing at the first broken
 * rule or limit and changing nothing in the manifest. Whole-manifest checks come first, then each
 * rule's own fields, then its gates. One set of counters passes through all the rules, so gate and
 * matcher totals cover the manifest and not a single rule. Patterns are compiled only to learn
 * whether they compile.
 */
#include "AgentStatus/ManifestValidation.h"

#include "AgentStatus/AgentRuleError.h"
#include "AgentStatus/CompiledGate.h"
#include "AgentStatus/ScreenRegion.h"
#include "Text/Unicode.h"

namespace quorvane {

namespace {

// The error messages spell these numbers out, so a changed limit needs its message changed as
// well.
constexpr std::size_t maxRules = 128;
constexpr std::size_t maxGates = 512;
constexpr std::size_t maxMatchers = 1024;
constexpr std::size_t maxMatchersPerGate = 32;
constexpr std::size_t maxMatcherLength = 512;
constexpr int maxDepth = 8;

// Gates and matchers seen so far in the whole manifest.
struct Counters {
    std::size_t gates = 0;
    std::size_t matchers = 0;
};

void validateGate(const ManifestGate& gate, int depth, bool negated, Counters& counters) {
    // A rule's top gate has depth 0, so depths 0 to 8 pass and 9 throws.
    if (depth > maxDepth) {
        throw AgentRuleError("gates nest deeper than 8");
    }
    if (++counters.gates > maxGates) {
        throw AgentRuleError("manifest has more than 512 gates");
    }
    std::size_t matchers = gate.contains.size() + gate.regex.size() + gate.lineRegex.size();
    if (matchers > maxMatchersPerGate) {
        throw AgentRuleError("a gate has " + std::to_string(matchers) + " matchers, max is 32");
    }
    counters.matchers += matchers;
    if (counters.matchers > maxMatchers) {
        throw AgentRuleError("manifest has more than 1024 matchers");
    }
    for (const auto* list : {&gate.contains, &gate.regex, &gate.lineRegex}) {
        for (const std::string& matcher : *list) {
            // A text has no more characters than bytes, so the count is needed only past 512
            // bytes; 600 bytes holding 300 two-byte letters pass.
            if (matcher.size() > maxMatcherLength &&
                text::graphemeCount(matcher) > maxMatcherLength) {
                throw AgentRuleError("a matcher is longer than 512 characters");
            }
        }
    }
    // Holding only sub-gates under "not" is enough for a gate that itself stands directly under a
    // "not"; elsewhere such a gate is refused.
    if (matchers == 0 && gate.all.empty() && gate.any.empty() && (!negated || gate.not_.empty())) {
        throw AgentRuleError("a gate has no matcher");
    }
    for (const auto* list : {&gate.regex, &gate.lineRegex}) {
        for (const std::string& pattern : *list) {
            if (!compilePattern(pattern)) {
                throw AgentRuleError("invalid pattern " + pattern);
            }
        }
    }
    for (const ManifestGate& sub : gate.all) {
        validateGate(sub, depth + 1, false, counters);
    }
    for (const ManifestGate& sub : gate.any) {
        validateGate(sub, depth + 1, false, counters);
    }
    for (const ManifestGate& sub : gate.not_) {
        validateGate(sub, depth + 1, true, counters);
    }
}

void validateRule(const ManifestRule& rule, const Manifest& manifest, Counters& counters) {
    if (text::trimmed(rule.id).empty()) {
        throw AgentRuleError("rule id must not be empty");
    }
    // An absent state differs from unknown as well, so it is refused here too.
    if (rule.skipStateUpdate && rule.state != AgentState::unknown) {
        throw AgentRuleError("rule " + rule.id +
                             " uses skip_state_update without state = \"unknown\"");
    }
    if (rule.skipStateUpdate && rule.visibleEvidence) {
        throw AgentRuleError("rule " + rule.id +
                             " uses skip_state_update with visible state evidence");
    }
    auto region = parseRegion(rule.region);
    if (!region) {
        throw AgentRuleError("rule " + rule.id + " uses invalid region " + rule.region);
    }
    // A manifest that states no engine version passes; one that states 2 may not use this region.
    if (manifest.minEngineVersion && *manifest.minEngineVersion < engineVersion &&
        region->kind == ScreenRegion::Kind::topNonEmptyLines) {
        throw AgentRuleError("rule " + rule.id +
                             " uses top_non_empty_lines but min_engine_version is below 3");
    }
    // Gate errors do not name their rule, so the id is put in front, as in "rule r1: a gate has no
    // matcher".
    try {
        validateGate(rule.gate, 0, false, counters);
    } catch (const AgentRuleError& error) {
        throw AgentRuleError("rule " + rule.id + ": " + error.description());
    }
}

} // namespace

void validateManifest(const Manifest& manifest) {
    if (manifest.rules.empty()) {
        throw AgentRuleError("manifest must contain at least one rule");
    }
    if (manifest.rules.size() > maxRules) {
        throw AgentRuleError("manifest has " + std::to_string(manifest.rules.size()) +
                             " rules, max is 128");
    }
    if (manifest.minEngineVersion && *manifest.minEngineVersion > engineVersion) {
        throw AgentRuleError("manifest needs engine " + std::to_string(*manifest.minEngineVersion) +
                             ", this is 3");
    }
    Counters counters;
    for (const ManifestRule& rule : manifest.rules) {
        validateRule(rule, manifest, counters);
    }
}

} // namespace quorvane
