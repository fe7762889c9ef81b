#include "AgentStatus/ScreenRegion.h"

#include "Text/Unicode.h"

#include <array>
#include <charconv>
#include <utility>

namespace quorvane {

namespace {

using Kind = ScreenRegion::Kind;

constexpr std::array<std::pair<std::string_view, Kind>, 12> namedRegions{{
    {"whole_recent", Kind::wholeRecent},
    {"osc_title", Kind::oscTitle},
    {"osc_progress", Kind::oscProgress},
    {"after_last_prompt_marker", Kind::afterLastPromptMarker},
    {"before_current_prompt_marker", Kind::beforeCurrentPromptMarker},
    {"whole_recent_without_current_prompt_marker", Kind::wholeRecentWithoutCurrentPromptMarker},
    {"current_prompt_block_marker", Kind::currentPromptBlockMarker},
    {"after_current_prompt_block_marker", Kind::afterCurrentPromptBlockMarker},
    {"prompt_box_body", Kind::promptBoxBody},
    {"above_prompt_box", Kind::abovePromptBox},
    {"last_non_empty_above_prompt_box", Kind::lastNonEmptyAbovePromptBox},
    {"after_last_horizontal_rule", Kind::afterLastHorizontalRule},
}};

bool allDigits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// A decimal integer with an optional sign, within the signed 64-bit range.
std::optional<std::int64_t> signedCount(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (!allDigits(text)) {
        return std::nullopt;
    }
    std::string digits = negative ? "-" + std::string(text) : std::string(text);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

// ASCII digits without a leading zero, 1 to 65535.
std::optional<std::int64_t> topCount(std::string_view text) {
    if (!allDigits(text) || text[0] == '0' || text.size() > 5) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value > 65535) {
        return std::nullopt;
    }
    return value;
}

// A count of 0 or more.
std::optional<std::int64_t> bottomCount(std::string_view text) {
    auto value = signedCount(text);
    return value && *value >= 0 ? value : std::nullopt;
}

struct CountedRegion {
    std::string_view word;
    Kind kind;
    std::optional<std::int64_t> (*readCount)(std::string_view);
};

constexpr std::array<CountedRegion, 3> countedRegions{{
    {"bottom_lines", Kind::bottomLines, bottomCount},
    {"bottom_non_empty_lines", Kind::bottomNonEmptyLines, bottomCount},
    {"top_non_empty_lines", Kind::topNonEmptyLines, topCount},
}};

// The text between "<word>(" and ")", when `name` has that form.
std::optional<std::string_view> countText(std::string_view name, std::string_view word) {
    if (!name.starts_with(word)) {
        return std::nullopt;
    }
    std::string_view rest = name.substr(word.size());
    if (!rest.starts_with('(') || rest.size() < 2 || !rest.ends_with(')')) {
        return std::nullopt;
    }
    return rest.substr(1, rest.size() - 2);
}

std::string_view span(std::string_view text, std::size_t begin, std::size_t end) {
    return end > begin ? text.substr(begin, end - begin) : std::string_view();
}

std::optional<std::size_t> lastMatching(const ScreenLines& lines, std::size_t end,
                                        bool (*test)(std::string_view)) {
    for (std::size_t i = end; i-- > 0;) {
        if (test(lines.lines[i])) {
            return i;
        }
    }
    return std::nullopt;
}

bool isNonBlank(std::string_view line) {
    return !isBlankLine(line);
}

// The glyph-led line nearest above the current prompt marker.
std::optional<std::size_t> currentBlockMarker(const ScreenLines& lines) {
    auto marker = currentPromptMarker(lines);
    if (!marker) {
        return std::nullopt;
    }
    return lastMatching(lines, *marker, isGlyphLedLine);
}

} // namespace

std::optional<ScreenRegion> parseRegion(std::string_view name) {
    name = text::trimmed(name);
    for (const auto& [word, kind] : namedRegions) {
        if (name == word) {
            return ScreenRegion{kind, 0};
        }
    }
    for (const auto& [word, kind, readCount] : countedRegions) {
        if (auto count = countText(name, word)) {
            if (auto value = readCount(*count)) {
                return ScreenRegion{kind, *value};
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string_view regionText(const ScreenRegion& region, const RegionInput& input) {
    // The screen is cut into lines only for the regions that read lines.
    const bool readsLines = region.kind != Kind::wholeRecent && region.kind != Kind::oscTitle &&
                            region.kind != Kind::oscProgress;
    return regionText(region, input,
                      readsLines ? screenLines(input.screen) : ScreenLines{input.screen, {}});
}

std::string_view regionText(const ScreenRegion& region, const RegionInput& input,
                            const ScreenLines& lines) {
    const std::size_t count = lines.count();
    switch (region.kind) {
    case Kind::bottomLines: {
        if (region.count <= 0 || count == 0) {
            return {};
        }
        auto n = static_cast<std::uint64_t>(region.count);
        return lines.from(n >= count ? 0 : count - static_cast<std::size_t>(n));
    }
    case Kind::bottomNonEmptyLines: {
        if (region.count <= 0) {
            return {};
        }
        std::optional<std::size_t> found;
        std::int64_t seen = 0;
        for (std::size_t i = count; i-- > 0 && seen < region.count;) {
            if (isNonBlank(lines.lines[i])) {
                found = i;
                ++seen;
            }
        }
        return found ? lines.from(*found) : std::string_view();
    }
    case Kind::topNonEmptyLines: {
        std::optional<std::size_t> found;
        std::int64_t seen = 0;
        for (std::size_t i = 0; i < count && seen < region.count; ++i) {
            if (isNonBlank(lines.lines[i])) {
                found = i;
                ++seen;
            }
        }
        return found ? lines.upTo(*found + 1) : std::string_view();
    }
    case Kind::wholeRecent:
        return input.screen;
    case Kind::oscTitle:
        return input.title;
    case Kind::oscProgress:
        return input.progress;
    case Kind::afterLastPromptMarker: {
        auto marker = lastMatching(lines, count, isPromptMarkerLine);
        return marker ? lines.from(*marker + 1) : input.screen;
    }
    case Kind::beforeCurrentPromptMarker: {
        auto marker = currentPromptMarker(lines);
        return marker ? lines.upTo(*marker) : input.screen;
    }
    case Kind::wholeRecentWithoutCurrentPromptMarker:
        return currentPromptMarker(lines) ? std::string_view() : input.screen;
    case Kind::currentPromptBlockMarker: {
        auto block = currentBlockMarker(lines);
        return block ? lines.lines[*block] : std::string_view();
    }
    case Kind::afterCurrentPromptBlockMarker: {
        auto block = currentBlockMarker(lines);
        return block ? lines.from(*block) : std::string_view();
    }
    case Kind::promptBoxBody: {
        auto box = promptBox(lines);
        return box ? span(input.screen, lines.start(box->upper + 1), lines.start(box->lower))
                   : std::string_view();
    }
    case Kind::abovePromptBox: {
        auto box = promptBox(lines);
        return box ? lines.upTo(box->upper) : input.screen;
    }
    case Kind::lastNonEmptyAbovePromptBox: {
        auto box = promptBox(lines);
        auto line = lastMatching(lines, box ? box->upper : count, isNonBlank);
        return line ? lines.lines[*line] : std::string_view();
    }
    case Kind::afterLastHorizontalRule: {
        auto rule = lastMatching(lines, count, isHorizontalRule);
        return rule ? lines.from(*rule + 1) : input.screen;
    }
    }
    return {};
}

} // namespace quorvane
