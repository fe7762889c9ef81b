/*
 * Cuts a text into lines from the bottom upwards, as far as a caller asks, and tells by their
 * characters which lines are blank, prompt markers, glyph-led or rules. The cut lines are kept in
 * the object, so several searches handed the same one cut each line once. Every line is a view
 * into the text, and its place is worked out from its data pointer. The text must therefore
 * outlive the object, and a line passed back in must be a slice of that same text.
 */
#include "AgentStatus/ScreenLines.h"

#include "Text/Unicode.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <unicode/utf8.h>

namespace quorvane {

namespace {

constexpr std::string_view promptMarker = "\u203A";
constexpr std::string_view ruleCharacter = "\u2500";
constexpr std::array<std::string_view, 4> blockGlyphs{"\u2022", "\u25A0", "\u2717", "\u2713"};

// The last line feed before `end`.
std::size_t lastFeedBefore(std::string_view text, std::size_t end) {
    // The search covers the bytes before `end` and not the one at it, so passing a feed's own
    // offset finds the feed above it.
    const void* feed = end == 0 ? nullptr : memrchr(text.data(), '\n', end);
    return feed == nullptr ? std::string_view::npos
                           : static_cast<std::size_t>(static_cast<const char*>(feed) - text.data());
}

} // namespace

ScreenLines::ScreenLines(std::string_view text) : text_(text) {
    // A final line feed ends the last line.
    if (!text_.empty()) {
        // For "a\nb\n" this is 3, which makes "b" the last line. An empty text leaves it unset and
        // has no lines, while "\n" gives 0 and so has one empty line.
        uncutEnd_ = text_.back() == '\n' ? text_.size() - 1 : text_.size();
    }
}

std::string_view ScreenLines::lineEndingAt(std::size_t begin, std::size_t end) const {
    // For an empty line the byte before `end` belongs to the line above or lies before the text,
    // hence the check against `begin`.
    if (end > begin && text_[end - 1] == '\r') {
        --end;
    }
    return text_.substr(begin, end - begin);
}

std::optional<std::string_view> ScreenLines::fromBottom(std::size_t k) {
    while (cut_.size() <= k && uncutEnd_) {
        const std::size_t end = *uncutEnd_;
        const std::size_t feed = lastFeedBefore(text_, end);
        const std::size_t begin = feed == std::string_view::npos ? 0 : feed + 1;
        cut_.push_back(lineEndingAt(begin, end));
        // A feed at offset 0 leaves an end of 0, which still yields one more empty line; only an
        // unset end means that the first line has been cut.
        uncutEnd_ = feed == std::string_view::npos ? std::nullopt : std::optional(feed);
    }
    return k < cut_.size() ? std::optional(cut_[k]) : std::nullopt;
}

std::optional<std::string_view> ScreenLines::below(std::optional<std::string_view> line) const {
    std::size_t begin = 0;
    if (line) {
        // The search starts at the end of the slice, so it steps over a carriage return that was
        // cut off the line.
        const std::size_t feed = text_.find('\n', offsetOf(*line) + line->size());
        if (feed == std::string_view::npos) {
            return std::nullopt;
        }
        begin = feed + 1;
    }
    if (begin >= text_.size()) {
        return std::nullopt;
    }
    const std::size_t feed = text_.find('\n', begin);
    return lineEndingAt(begin, feed == std::string_view::npos ? text_.size() : feed);
}

std::string_view ScreenLines::lineAt(std::size_t offset) const {
    // A feed at `offset` is left out by this search and found by the one below, so in "ab\ncd"
    // offset 2 gives "ab" and offset 3 gives "cd".
    const std::size_t before = lastFeedBefore(text_, offset);
    const std::size_t begin = before == std::string_view::npos ? 0 : before + 1;
    const std::size_t feed = text_.find('\n', offset);
    return lineEndingAt(begin, feed == std::string_view::npos ? text_.size() : feed);
}

std::string_view ScreenLines::from(std::string_view line) const {
    return text_.substr(offsetOf(line));
}

std::string_view ScreenLines::after(std::string_view line) const {
    const std::size_t feed = text_.find('\n', offsetOf(line) + line.size());
    // With no line below, the result is an empty slice at the end of the text and not a default
    // view, so its offset can still be taken, as by `upTo`.
    return feed == std::string_view::npos ? text_.substr(text_.size()) : text_.substr(feed + 1);
}

std::string_view ScreenLines::upTo(std::string_view line) const {
    return text_.substr(0, offsetOf(line));
}

bool isBlankLine(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t') {
            continue;
        }
        // The first other character settles it, unless it is white space itself.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
        auto at = static_cast<std::int32_t>(i);
        UChar32 first;
        U8_NEXT_OR_FFFD(bytes, at, static_cast<std::int32_t>(line.size()), first);
        if (!text::isWhiteSpace(static_cast<char32_t>(first))) {
            return false;
        }
        return text::trimmed(line).empty();
    }
    return true;
}

bool isPromptMarkerLine(std::string_view line) {
    if (!line.starts_with(promptMarker)) {
        return false;
    }
    return line.size() == promptMarker.size() || line[promptMarker.size()] == ' ';
}

bool isGlyphLedLine(std::string_view line) {
    for (std::string_view glyph : blockGlyphs) {
        if (!line.empty() && line.front() == glyph.front() && line.starts_with(glyph)) {
            // The glyph must be a character of its own, not the base of a longer cluster.
            if (line.size() == glyph.size()) {
                return true;
            }
            // Sixteen bytes past the glyph are segmented, not the whole line. A variation selector
            // after "✓" moves the first boundary beyond the glyph, and the line does not count.
            auto bounds = text::graphemeBoundaries(line.substr(0, glyph.size() + 16));
            return bounds.size() > 1 && bounds[1] == glyph.size();
        }
    }
    return false;
}

bool isHorizontalRule(std::string_view line) {
    std::string_view rest = text::trimmed(line);
    std::size_t run = 0;
    while (rest.starts_with(ruleCharacter)) {
        rest.remove_prefix(ruleCharacter.size());
        ++run;
    }
    if (run == 0) {
        return false;
    }
    return run >= 3 || text::trimmed(rest).empty();
}

std::optional<std::size_t> currentPromptMarker(ScreenLines& lines) {
    // Whichever comes first from the bottom decides: a prompt marker is returned, a glyph-led line
    // ends the search.
    for (std::size_t k = 0; auto line = lines.fromBottom(k); ++k) {
        if (isPromptMarkerLine(*line)) {
            return k;
        }
        if (isGlyphLedLine(*line)) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<PromptBox> promptBox(ScreenLines& lines) {
    std::optional<std::size_t> lower;
    // Going upwards, the first rule met is the lower edge and the second the upper, so `upper` is
    // the larger count. A single rule makes no box.
    for (std::size_t k = 0; auto line = lines.fromBottom(k); ++k) {
        if (isHorizontalRule(*line)) {
            if (lower) {
                return PromptBox{k, *lower};
            }
            lower = k;
        }
    }
    return std::nullopt;
}

} // namespace quorvane
