#pragma once

#include "AgentStatus/CaseIntoAscii.h"
#include "AgentStatus/ScreenLines.h"
#include "AgentStatus/TextSearch.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace quorvane {

// The text of a `contains` condition, lower-cased, with how a region is searched for it.
struct LoweredNeedle {
    explicit LoweredNeedle(std::string_view text);

    // How a region's own text is searched, so that it need not be lower-cased: ASCII with its
    // letters folded (which misses only the characters of `loweringInto`), or byte for byte
    // where no character of the needle has case; otherwise the lower-cased text is searched.
    enum class Search { asciiFolded, exact, lowered };

    // The lower-cased text, with its letters folded for an ASCII search.
    Needle needle;
    Search search;
    CaseIntoAscii::Set loweringInto = 0;
};

// The text of one screen region with the forms that matching needs, each made on first use:
// lower-cased (for `contains`), UTF-16 (for the regular expressions) and its lines' bounds.
class RegionText {
public:
    explicit RegionText(std::string_view text) : text_(text), lines_(text) {}
    RegionText(std::string_view text, std::string lower)
        : text_(text), lower_(std::move(lower)), lines_(text) {}

    std::string_view text() const { return text_; }
    const std::string& lower();
    // Whether the lower-cased text holds the needle, without lower-casing the text where the
    // needle allows.
    bool containsLowered(const LoweredNeedle& needle);
    // Whether the text holds one of the characters.
    bool holdsAnyOf(CaseIntoAscii::Set characters);
    std::u16string_view utf16();
    // The lines of the text, cut as screen lines are.
    ScreenLines& lines() { return lines_; }
    // The UTF-16 form of one of those lines, made on first use, so that a search of the lines
    // that stops early converts only the lines it read.
    std::u16string_view utf16Line(std::string_view line);

private:
    std::string_view text_;
    std::optional<std::string> lower_;
    CaseIntoAscii::Scan scan_;
    std::optional<std::u16string> utf16_;
    ScreenLines lines_;
    // The lines converted so far, one after another in the order asked for (its capacity, set
    // once, holds them all), and where each one is in it, by the line's offset in the text.
    std::u16string utf16LineStore_;
    std::unordered_map<std::size_t, std::pair<std::size_t, std::size_t>> utf16Lines_;
};

// The text lower-cased by the Unicode default case mapping, independent of locale.
std::string lowercasedForMatching(std::string_view text);

} // namespace quorvane
