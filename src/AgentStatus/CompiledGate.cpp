#include "AgentStatus/CompiledGate.h"

#include "AgentStatus/RegionText.h"
#include "AgentStatus/RequiredLiterals.h"

#include <algorithm>
#include <functional>
#include <unicode/regex.h>

namespace quorvane {

struct CompiledGate::Pattern {
    std::unique_ptr<const icu::RegexPattern> regex;
    RequiredLiterals literals;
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

using Factor = std::vector<RequiredLiterals::Literal>;

// Whether `text`, the region's text or a part of it, may hold a match of the literal. A caseless
// search misses what characters from outside ASCII fold into, wherever the region holds them.
bool mayHold(const RequiredLiterals::Literal& literal, std::string_view text, RegionText& region) {
    return find(text, literal.needle) != notFound ||
           (literal.caseless && region.holdsAnyOf(literal.foldingInto));
}

bool mayHold(const Factor& factor, std::string_view text, RegionText& region) {
    return std::any_of(factor.begin(), factor.end(), [&](const RequiredLiterals::Literal& literal) {
        return mayHold(literal, text, region);
    });
}

bool mayHold(const RequiredLiterals& literals, std::string_view text, RegionText& region) {
    return std::all_of(literals.factors.begin(), literals.factors.end(),
                       [&](const Factor& factor) { return mayHold(factor, text, region); });
}

// The lines of the region that hold one of the factor's literals, by their offsets in its text,
// in no order and possibly repeated; every line where a caseless search may miss one.
std::vector<std::size_t> linesHolding(const Factor& factor, RegionText& region) {
    std::vector<std::size_t> lines;
    const std::string_view text = region.text();
    ScreenLines& cut = region.lines();
    auto offsetOf = [&](std::string_view part) {
        return static_cast<std::size_t>(part.data() - text.data());
    };
    for (const RequiredLiterals::Literal& literal : factor) {
        if (literal.caseless && region.holdsAnyOf(literal.foldingInto)) {
            lines.clear();
            for (std::size_t k = 0; auto line = cut.fromBottom(k); ++k) {
                lines.push_back(offsetOf(*line));
            }
            return lines;
        }
        for (std::size_t from = 0;;) {
            const std::size_t at = find(text, literal.needle, from);
            if (at == notFound) {
                break;
            }
            const std::string_view line = cut.lineAt(at);
            lines.push_back(offsetOf(line));
            from = offsetOf(cut.after(line));
        }
    }
    return lines;
}

bool findsMatch(const CompiledGate::Pattern& pattern, RegionText& region) {
    if (!mayHold(pattern.literals, region.text(), region)) {
        return false;
    }
    const icu::UnicodeString input = inputOf(region);
    auto matcher = matcherFor(pattern, input);
    if (!matcher) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    return matcher->find(0, status) && U_SUCCESS(status);
}

bool findsMatchInALine(const CompiledGate::Pattern& pattern, RegionText& region) {
    // The matcher is given each line alone, so that anchors match at its ends and no
    // look-behind or look-ahead sees a neighbouring line (region bounds stop only the
    // latter). The line is kept by the region and outlives the matcher.
    icu::UnicodeString input;
    std::unique_ptr<icu::RegexMatcher> matcher;
    auto matchesLine = [&](std::string_view text) {
        const std::u16string_view line = region.utf16Line(text);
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
        return matcher->find(status) && U_SUCCESS(status);
    };
    // Any line will do; the bottom ones, where agents draw their live status, go first.
    ScreenLines& lines = region.lines();
    const RequiredLiterals& literals = pattern.literals;
    if (literals.factors.empty()) {
        for (std::size_t k = 0; auto line = lines.fromBottom(k); ++k) {
            if (matchesLine(*line)) {
                return true;
            }
        }
        return false;
    }
    // Only the lines that hold the first factor's literals, and then all of them, can match.
    std::vector<std::size_t> offsets = linesHolding(literals.factors.front(), region);
    std::sort(offsets.begin(), offsets.end(), std::greater<>());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    for (std::size_t offset : offsets) {
        const std::string_view line = lines.lineAt(offset);
        if (mayHold(literals, line, region) && matchesLine(line)) {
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
            for (const LoweredNeedle& needle : gate.contains) {
                if (!region.containsLowered(needle)) {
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
        CompiledGate::Pattern{std::unique_ptr<const icu::RegexPattern>(std::move(compiled)),
                              requiredLiterals(rewritten)});
}

} // namespace quorvane
