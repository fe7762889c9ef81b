#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace quorvane {

// A text cut into lines at every line feed. The piece after a final line feed is no line, and
// a carriage return that ends a line is not part of it. Every line is a slice of `text`.
struct ScreenLines {
    std::string_view text;
    std::vector<std::string_view> lines;

    std::size_t count() const { return lines.size(); }
    // Byte offset at which line `i` starts; the end of the text for i == count().
    std::size_t start(std::size_t i) const;
    // From the start of line `i` to the end of the text.
    std::string_view from(std::size_t i) const { return text.substr(start(i)); }
    // From the start of the text to the start of line `i`.
    std::string_view upTo(std::size_t i) const { return text.substr(0, start(i)); }
};

ScreenLines screenLines(std::string_view text);

// A line with nothing but white space.
bool isBlankLine(std::string_view line);
// Exactly "›", or "›" followed by a space.
bool isPromptMarkerLine(std::string_view line);
// A line whose first character is one of "•", "■", "✗", "✓".
bool isGlyphLedLine(std::string_view line);
// A line of "─" characters alone, or a run of at least three of them followed by anything.
bool isHorizontalRule(std::string_view line);

// The last prompt marker line, unless a glyph-led line follows it.
std::optional<std::size_t> currentPromptMarker(const ScreenLines& lines);

// The input box: the last two horizontal rules of the screen.
struct PromptBox {
    std::size_t upper;
    std::size_t lower;
};
std::optional<PromptBox> promptBox(const ScreenLines& lines);

} // namespace quorvane
