#pragma once

#include "AgentStatus/RegionText.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// A gate ready for matching: `contains` texts are already lower-cased.
struct CompiledGate {
    // A regular expression compiled once, shared read-only by every matcher made from it.
    struct Pattern;

    std::vector<CompiledGate> all;
    std::vector<CompiledGate> any;
    std::vector<CompiledGate> not_;
    std::vector<LoweredNeedle> contains;
    std::vector<std::shared_ptr<const Pattern>> regex;
    std::vector<std::shared_ptr<const Pattern>> lineRegex;

    // The kinds of condition of a gate. Every one must hold and none has side effects, so they
    // may be tested in any order: the cheapest first, once `orderChecks` has run.
    enum class Check { contains, regex, lineRegex, all, any, not_ };
    std::array<Check, 6> order{Check::contains, Check::regex, Check::lineRegex,
                               Check::all,      Check::any,   Check::not_};
};

using CompiledPattern = std::shared_ptr<const CompiledGate::Pattern>;

// Whether the gate matches a region's text.
bool gateMatches(const CompiledGate& gate, RegionText& region);
// The same for a text and its lower-cased form.
bool gateMatches(const CompiledGate& gate, std::string_view text, std::string_view lower);

// Orders the gate's checks (and those of its sub-gates) by what they cost to test, cheapest
// first; gives the gate's cost. Matching gives the same results in any order.
double orderChecks(CompiledGate& gate);

// A manifest pattern rewritten for ICU (a "\u{…}" escape becomes "\x{…}").
std::string rewritePattern(std::string_view pattern);
// The pattern rewritten and compiled with no options, or null when it does not compile.
CompiledPattern compilePattern(std::string_view pattern);

} // namespace quorvane
