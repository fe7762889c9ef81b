/*
 * Turns a manifest's TOML text into rules that are ready to match. The text is read and validated
 * first, then each rule's gate tree is compiled recursively into search texts and patterns and
 * stored in manifest order, which detection uses to break ties of priority. An exception on the
 * way leaves no object, so a set that exists is complete.
 */
#include "AgentStatus/AgentRuleSet.h"

#include "AgentStatus/ManifestReader.h"
#include "AgentStatus/ManifestValidation.h"
#include "AgentStatus/RegionText.h"

namespace quorvane {

namespace {

// Declared ahead because the two functions call each other for nested gates.
std::vector<CompiledGate> compileGates(const std::vector<ManifestGate>& gates);

CompiledGate compileGate(const ManifestGate& gate) {
    CompiledGate compiled;
    compiled.all = compileGates(gate.all);
    compiled.any = compileGates(gate.any);
    compiled.not_ = compileGates(gate.not_);
    for (const std::string& text : gate.contains) {
        compiled.contains.emplace_back(text);
    }
    // Validation has compiled every pattern already.
    for (const std::string& pattern : gate.regex) {
        compiled.regex.push_back(compilePattern(pattern));
    }
    for (const std::string& pattern : gate.lineRegex) {
        compiled.lineRegex.push_back(compilePattern(pattern));
    }
    return compiled;
}

std::vector<CompiledGate> compileGates(const std::vector<ManifestGate>& gates) {
    std::vector<CompiledGate> compiled;
    compiled.reserve(gates.size());
    for (const ManifestGate& gate : gates) {
        compiled.push_back(compileGate(gate));
    }
    return compiled;
}

} // namespace

AgentRuleSet::AgentRuleSet(std::string_view toml) {
    Manifest manifest = readManifest(toml);
    // Must come before compiling: each rule's parsed region is dereferenced below without a check,
    // which relies on validation having refused unknown names.
    validateManifest(manifest);
    agentID_ = std::move(manifest.id);
    aliases_ = std::move(manifest.aliases);
    version_ = std::move(manifest.version);
    rules_.reserve(manifest.rules.size());
    for (const ManifestRule& rule : manifest.rules) {
        CompiledGate gate = compileGate(rule.gate);
        orderChecks(gate);
        rules_.push_back(CompiledRule{rule.id, rule.state, rule.priority, *parseRegion(rule.region),
                                      rule.skipStateUpdate, std::move(gate)});
        hasIdleRule_ = hasIdleRule_ || rule.state == AgentState::idle;
    }
}

} // namespace quorvane
