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
    // [start, end) of each line of the UTF-16 text, cut as screen lines are.
    const std::vector<std::pair<std::int32_t, std::int32_t>>& utf16Lines();

private:
    std::string_view text_;
    std::optional<std::string> lower_;
    // Whether the text holds a character that lower-cases to ASCII from outside it.
    std::optional<bool> foldsIntoAscii_;
    std::optional<std::u16string> utf16_;
    std::optional<std::vector<std::pair<std::int32_t, std::int32_t>>> lines_;
};

// The text lower-cased by the Unicode default case mapping, independent of locale.
std::string lowercasedForMatching(std::string_view text);

} // namespace quorvane
