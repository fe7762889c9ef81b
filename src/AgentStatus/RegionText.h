#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvane {

// The text of one screen region with the forms that matching needs, each made on first use:
// lower-cased (for `contains`), UTF-16 (for the regular expressions) and its lines' bounds.
class RegionText {
public:
    explicit RegionText(std::string_view text) : text_(text) {}
    RegionText(std::string_view text, std::string lower) : text_(text), lower_(std::move(lower)) {}

    std::string_view text() const { return text_; }
    const std::string& lower();
    // Whether the lower-cased text holds `needle` (itself lower-cased), without lower-casing
    // the text where the needle allows.
    bool containsLowered(std::string_view needle);
    std::u16string_view utf16();
    // The number of lines of the text, cut as screen lines are.
    std::size_t lineCount();
    // The UTF-16 form of one of those lines, made on first use, so that a search of the lines
    // that stops early converts only the lines it read.
    std::u16string_view utf16Line(std::size_t index);

private:
    std::string_view text_;
    std::optional<std::string> lower_;
    // Whether the text holds a character that lower-cases to ASCII from outside it.
    std::optional<bool> foldsIntoAscii_;
    std::optional<std::u16string> utf16_;
    std::optional<std::vector<std::string_view>> lines_;
    // The lines converted so far, one after another in the order asked for (its capacity, set
    // once, holds them all), and where each one is in it.
    std::u16string utf16LineStore_;
    std::vector<std::optional<std::pair<std::size_t, std::size_t>>> utf16Lines_;
};

// The text lower-cased by the Unicode default case mapping, independent of locale.
std::string lowercasedForMatching(std::string_view text);

} // namespace quorvane
