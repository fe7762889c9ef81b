#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace quorvane {

// A text cut into lines at every line feed. The piece after a final line feed is no line, and
// a carriage return that ends a line is not part of it. Every line is a slice of the text.
// Lines are counted from the bottom, where agents draw what matters, and cut only as far up as
// they are asked for.
class ScreenLines {
public:
    explicit ScreenLines(std::string_view text);

    std::string_view text() const { return text_; }
    // The line `k` lines above the last one (0 is the last line); none above the first.
    std::optional<std::string_view> fromBottom(std::size_t k);
    // The line below `line`, or the first line when there is none; none below the last.
    std::optional<std::string_view> below(std::optional<std::string_view> line) const;
    // The line in which byte `offset` of the text lies (a line feed ends the line before it).
    std::string_view lineAt(std::size_t offset) const;

    // From the start of `line` to the end of the text.
    std::string_view from(std::string_view line) const;
    // From the start of the line below `line` to the end of the text.
    std::string_view after(std::string_view line) const;
    // From the start of the text to the start of `line`.
    std::string_view upTo(std::string_view line) const;

private:
    std::size_t offsetOf(std::string_view line) const {
        return static_cast<std::size_t>(line.data() - text_.data());
    }
    // The line from `begin` to `end` (its line feed or the end of the text), without the
    // carriage return that may end it.
    std::string_view lineEndingAt(std::size_t begin, std::size_t end) const;

    std::string_view text_;
    // The lines cut so far, the last one first, and the end of the text above them.
    std::vector<std::string_view> cut_;
    std::optional<std::size_t> uncutEnd_;
};

// A line with nothing but white space.
bool isBlankLine(std::string_view line);
// Exactly "›", or "›" followed by a space.
bool isPromptMarkerLine(std::string_view line);
// A line whose first character is one of "•", "■", "✗", "✓".
bool isGlyphLedLine(std::string_view line);
// A line of "─" characters alone, or a run of at least three of them followed by anything.
bool isHorizontalRule(std::string_view line);

// The last prompt marker line, unless a glyph-led line follows it (counted from the bottom).
std::optional<std::size_t> currentPromptMarker(ScreenLines& lines);

// The input box: the last two horizontal rules of the screen (counted from the bottom).
struct PromptBox {
    std::size_t upper;
    std::size_t lower;
};
std::optional<PromptBox> promptBox(ScreenLines& lines);

} // namespace quorvane
