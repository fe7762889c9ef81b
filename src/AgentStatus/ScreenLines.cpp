#include "AgentStatus/ScreenLines.h"

#include "Text/Unicode.h"

#include <array>

namespace quorvane {

namespace {

constexpr std::string_view promptMarker = "\u203A";
constexpr std::string_view ruleCharacter = "\u2500";
constexpr std::array<std::string_view, 4> blockGlyphs{"\u2022", "\u25A0", "\u2717", "\u2713"};

} // namespace

std::size_t ScreenLines::start(std::size_t i) const {
    if (i >= lines.size()) {
        return text.size();
    }
    return static_cast<std::size_t>(lines[i].data() - text.data());
}

ScreenLines screenLines(std::string_view text) {
    ScreenLines result{text, {}};
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        std::size_t lineEnd = end == std::string_view::npos ? text.size() : end;
        if (lineEnd > begin && text[lineEnd - 1] == '\r') {
            --lineEnd;
        }
        result.lines.push_back(text.substr(begin, lineEnd - begin));
        begin = next;
    }
    return result;
}

bool isBlankLine(std::string_view line) {
    for (char c : line) {
        if (c != ' ' && c != '\t') {
            return text::trimmed(line).empty();
        }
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
        if (line.starts_with(glyph)) {
            // The glyph must be a character of its own, not the base of a longer cluster.
            if (line.size() == glyph.size()) {
                return true;
            }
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

std::optional<std::size_t> currentPromptMarker(const ScreenLines& lines) {
    for (std::size_t i = lines.count(); i-- > 0;) {
        if (isPromptMarkerLine(lines.lines[i])) {
            return i;
        }
        if (isGlyphLedLine(lines.lines[i])) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<PromptBox> promptBox(const ScreenLines& lines) {
    std::optional<std::size_t> lower;
    for (std::size_t i = lines.count(); i-- > 0;) {
        if (isHorizontalRule(lines.lines[i])) {
            if (lower) {
                return PromptBox{i, *lower};
            }
            lower = i;
        }
    }
    return std::nullopt;
}

} // namespace quorvane
