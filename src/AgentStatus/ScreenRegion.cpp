/*
 * Reads the name of a screen region into a kind and a count, and cuts the text of such a region
 * out of the input. A name is tried against the fixed names first and then against the counted
 * forms. The cutting finds the lines that bound the region through `ScreenLines` and returns a
 * view into the input, so no text is copied and the input's text must outlive the result. A caller
 * that needs several regions of one screen can pass the same `ScreenLines` each time, which must
 * have been made from `input.screen`, since the results are mixed with views of it.
 */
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
    // Refusing the empty text here turns down "bottom_lines()" and a sign without digits, and lets
    // `topCount` look at the first character.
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
    // `std::from_chars` takes a minus sign but no plus, so the sign is taken off and only a minus
    // put back. Converting with the minus in place lets the lowest 64-bit value through, whose
    // positive form would overflow.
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
    // Five digits at most, so the conversion below cannot overflow and its result needs no check;
    // 65536 to 99999 are turned down after it.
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
    // "+5" gives 5 and "-0" gives 0, while "-1" is refused.
    return value && *value >= 0 ? value : std::nullopt;
}

struct CountedRegion {
    std::string_view word;
    Kind kind;
    // Each form has its own rule for the count: "bottom_lines(007)" reads as 7, but
    // "top_non_empty_lines(007)" is refused for its leading zero.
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
    // The comparison keeps the unsigned subtraction from wrapping and gives an empty view when
    // nothing lies between the two offsets.
    return end > begin ? text.substr(begin, end - begin) : std::string_view();
}

// The nearest line from `k` lines above the bottom upwards that passes `test`, counted from the
// bottom.
std::optional<std::size_t> lastMatching(ScreenLines& lines, std::size_t k,
                                        bool (*test)(std::string_view)) {
    for (; auto line = lines.fromBottom(k); ++k) {
        if (test(*line)) {
            return k;
        }
    }
    return std::nullopt;
}

bool isNonBlank(std::string_view line) {
    return !isBlankLine(line);
}

// The glyph-led line nearest above the current prompt marker.
std::optional<std::size_t> currentBlockMarker(ScreenLines& lines) {
    auto marker = currentPromptMarker(lines);
    if (!marker) {
        return std::nullopt;
    }
    // The lines below the marker need no look: had one of them been glyph-led, there would be no
    // current marker.
    return lastMatching(lines, *marker + 1, isGlyphLedLine);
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
            // The form has matched, so a bad count makes the whole name invalid.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string_view regionText(const ScreenRegion& region, const RegionInput& input) {
    // These lines live only for this call; the result points into the input and not into them.
    ScreenLines lines(input.screen);
    return regionText(region, input, lines);
}

std::string_view regionText(const ScreenRegion& region, const RegionInput& input,
                            ScreenLines& lines) {
    // A found line; `k` lines above the bottom.
    auto line = [&](std::size_t k) { return *lines.fromBottom(k); };
    switch (region.kind) {
    case Kind::bottomLines: {
        // A count of 0 has to leave here, because the subtraction below would wrap it to a huge
        // index.
        if (region.count <= 0 || !lines.fromBottom(0)) {
            return {};
        }
        auto top = lines.fromBottom(static_cast<std::uint64_t>(region.count) - 1);
        // Asking for more lines than there are gives the whole screen.
        return top ? lines.from(*top) : input.screen;
    }
    case Kind::bottomNonEmptyLines: {
        std::optional<std::string_view> found;
        std::int64_t seen = 0;
        // Blank lines are passed over in the count but stay in the region: one non-empty line of
        // "a\n\nb\n\n" gives "b\n\n". With too few such lines, the region starts at the topmost
        // one found.
        for (std::size_t k = 0; seen < region.count; ++k) {
            auto next = lines.fromBottom(k);
            if (!next) {
                break;
            }
            if (isNonBlank(*next)) {
                found = next;
                ++seen;
            }
        }
        return found ? lines.from(*found) : std::string_view();
    }
    case Kind::topNonEmptyLines: {
        std::optional<std::string_view> found;
        std::int64_t seen = 0;
        // Counting goes down from the first line with `below`, so the lines further down need not
        // be cut.
        for (auto next = lines.below(std::nullopt); next && seen < region.count;
             next = lines.below(next)) {
            if (isNonBlank(*next)) {
                found = next;
                ++seen;
            }
        }
        // Going up to the start of the next line keeps the found line's own feed and the blank
        // lines above: a count of 1 on "\na\nb" gives "\na\n".
        return found ? lines.upTo(lines.after(*found)) : std::string_view();
    }
    case Kind::wholeRecent:
        return input.screen;
    case Kind::oscTitle:
        return input.title;
    case Kind::oscProgress:
        return input.progress;
    case Kind::afterLastPromptMarker: {
        // Unlike the current marker, this one counts even when glyph-led lines follow it.
        auto marker = lastMatching(lines, 0, isPromptMarkerLine);
        return marker ? lines.after(line(*marker)) : input.screen;
    }
    case Kind::beforeCurrentPromptMarker: {
        auto marker = currentPromptMarker(lines);
        return marker ? lines.upTo(line(*marker)) : input.screen;
    }
    case Kind::wholeRecentWithoutCurrentPromptMarker:
        return currentPromptMarker(lines) ? std::string_view() : input.screen;
    case Kind::currentPromptBlockMarker: {
        auto block = currentBlockMarker(lines);
        return block ? line(*block) : std::string_view();
    }
    case Kind::afterCurrentPromptBlockMarker: {
        auto block = currentBlockMarker(lines);
        // The region starts with the glyph-led line itself and runs to the bottom, prompt marker
        // included.
        return block ? lines.from(line(*block)) : std::string_view();
    }
    case Kind::promptBoxBody: {
        auto box = promptBox(lines);
        if (!box) {
            return {};
        }
        const std::string_view body = lines.after(line(box->upper));
        // The body keeps the feed before the lower rule: a line "a" between two rules gives "a\n",
        // and two adjacent rules give an empty text.
        return span(input.screen, static_cast<std::size_t>(body.data() - input.screen.data()),
                    static_cast<std::size_t>(line(box->lower).data() - input.screen.data()));
    }
    case Kind::abovePromptBox: {
        auto box = promptBox(lines);
        return box ? lines.upTo(line(box->upper)) : input.screen;
    }
    case Kind::lastNonEmptyAbovePromptBox: {
        auto box = promptBox(lines);
        // Without a box the search starts at the bottom line; with one, just above its upper rule.
        auto found = lastMatching(lines, box ? box->upper + 1 : 0, isNonBlank);
        return found ? line(*found) : std::string_view();
    }
    case Kind::afterLastHorizontalRule: {
        // A single rule is enough here, whereas the box regions need two; without one the whole
        // screen is returned.
        auto rule = lastMatching(lines, 0, isHorizontalRule);
        return rule ? lines.after(line(*rule)) : input.screen;
    }
    }
    return {};
}

} // namespace quorvane
