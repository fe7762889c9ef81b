#include "AgentStatus/CompiledGate.h"

#include "AgentStatus/RegionText.h"

#include <algorithm>
#include <unicode/regex.h>

namespace quorvane {

struct CompiledGate::Pattern {
    std::unique_ptr<const icu::RegexPattern> regex;
};

namespace {

// The region's UTF-16 text, without a copy; it must outlive every matcher made over it.
icu::UnicodeString inputOf(RegionText& region) {
    std::u16string_view text = region.utf16();
    return icu::UnicodeString(false, text.data(), static_cast<std::int32_t>(text.size()));
}

std::unique_ptr<icu::RegexMatcher> matcherFor(const CompiledGate::Pattern& pattern,
                                              const icu::UnicodeString& input) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.regex->matcher(input, status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return matcher;
}

bool findsMatch(const CompiledGate::Pattern& pattern, RegionText& region) {
    const icu::UnicodeString input = inputOf(region);
    auto matcher = matcherFor(pattern, input);
    if (!matcher) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    return matcher->find(0, status) && U_SUCCESS(status);
}

bool findsMatchInALine(const CompiledGate::Pattern& pattern, RegionText& region) {
    const std::size_t count = region.lineCount();
    if (count == 0) {
        return false;
    }
    // The matcher is given each line alone, so that anchors match at its ends and no
    // look-behind or look-ahead sees a neighbouring line (region bounds stop only the
    // latter). The line is kept by the region and outlives the matcher.
    icu::UnicodeString input;
    std::unique_ptr<icu::RegexMatcher> matcher;
    // Any line will do; the bottom ones, where agents draw their live status, go first.
    for (std::size_t index = count; index-- > 0;) {
        const std::u16string_view line = region.utf16Line(index);
        input.setTo(false, line.data(), static_cast<std::int32_t>(line.size()));
        if (!matcher) {
            matcher = matcherFor(pattern, input);
            if (!matcher) {
                return false;
            }
        } else {
            matcher->reset(input);
        }
        UErrorCode status = U_ZERO_ERROR;
        if (matcher->find(status) && U_SUCCESS(status)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool gateMatches(const CompiledGate& gate, RegionText& region) {
    using Check = CompiledGate::Check;
    for (Check check : gate.order) {
        switch (check) {
        case Check::contains:
            for (const std::string& text : gate.contains) {
                if (!region.containsLowered(text)) {
                    return false;
                }
            }
            break;
        case Check::regex:
            for (const auto& pattern : gate.regex) {
                if (!findsMatch(*pattern, region)) {
                    return false;
                }
            }
            break;
        case Check::lineRegex:
            for (const auto& pattern : gate.lineRegex) {
                if (!findsMatchInALine(*pattern, region)) {
                    return false;
                }
            }
            break;
        case Check::all:
            for (const auto& sub : gate.all) {
                if (!gateMatches(sub, region)) {
                    return false;
                }
            }
            break;
        case Check::any:
            if (!gate.any.empty() &&
                std::none_of(gate.any.begin(), gate.any.end(),
                             [&](const CompiledGate& sub) { return gateMatches(sub, region); })) {
                return false;
            }
            break;
        case Check::not_:
            for (const auto& sub : gate.not_) {
                if (gateMatches(sub, region)) {
                    return false;
                }
            }
            break;
        }
    }
    return true;
}

double orderChecks(CompiledGate& gate) {
    using Check = CompiledGate::Check;
    // Rough relative costs: a substring search of the lower-cased text, one search of the
    // UTF-16 text, and one search of each of its lines.
    constexpr double containsCost = 1, regexCost = 8, lineRegexCost = 24;
    auto subCosts = [](std::vector<CompiledGate>& gates) {
        double sum = 0;
        for (CompiledGate& sub : gates) {
            sum += orderChecks(sub);
        }
        return sum;
    };
    std::array<std::pair<double, Check>, 6> costs{{
        {containsCost * static_cast<double>(gate.contains.size()), Check::contains},
        {regexCost * static_cast<double>(gate.regex.size()), Check::regex},
        {lineRegexCost * static_cast<double>(gate.lineRegex.size()), Check::lineRegex},
        {subCosts(gate.all), Check::all},
        {subCosts(gate.any), Check::any},
        {subCosts(gate.not_), Check::not_},
    }};
    std::stable_sort(costs.begin(), costs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    double total = 0;
    for (std::size_t i = 0; i < costs.size(); ++i) {
        gate.order[i] = costs[i].second;
        total += costs[i].first;
    }
    return total;
}

bool gateMatches(const CompiledGate& gate, std::string_view text, std::string_view lower) {
    RegionText region(text, std::string(lower));
    return gateMatches(gate, region);
}

std::string rewritePattern(std::string_view pattern) {
    std::string out;
    out.reserve(pattern.size());
    bool escaped = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (!escaped) {
            out.push_back(c);
            escaped = c == '\\';
            continue;
        }
        bool codePoint = c == 'u' && i + 1 < pattern.size() && pattern[i + 1] == '{';
        out.push_back(codePoint ? 'x' : c);
        escaped = false;
    }
    return out;
}

CompiledPattern compilePattern(std::string_view pattern) {
    std::string rewritten = rewritePattern(pattern);
    icu::UnicodeString source = icu::UnicodeString::fromUTF8(
        icu::StringPiece(rewritten.data(), static_cast<std::int32_t>(rewritten.size())));
    UParseError where{};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(source, 0, where, status));
    if (U_FAILURE(status) || !compiled) {
        return nullptr;
    }
    return std::make_shared<const CompiledGate::Pattern>(
        CompiledGate::Pattern{std::unique_ptr<const icu::RegexPattern>(std::move(compiled))});
}

} // namespace quorvane
