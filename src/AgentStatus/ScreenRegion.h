#pragma once

#include "AgentStatus/ScreenLines.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvane {

// Which part of a terminal's screen (or its title or progress text) a rule reads.
struct ScreenRegion {
    enum class Kind {
        bottomLines,
        bottomNonEmptyLines,
        topNonEmptyLines,
        wholeRecent,
        oscTitle,
        oscProgress,
        afterLastPromptMarker,
        beforeCurrentPromptMarker,
        wholeRecentWithoutCurrentPromptMarker,
        currentPromptBlockMarker,
        afterCurrentPromptBlockMarker,
        promptBoxBody,
        abovePromptBox,
        lastNonEmptyAbovePromptBox,
        afterLastHorizontalRule,
    };

    Kind kind;
    // The line count of the three counted kinds; 0 for the others.
    std::int64_t count = 0;

    bool operator==(const ScreenRegion&) const = default;
};

// The texts a region selects from.
struct RegionInput {
    std::string_view screen;
    std::string_view title;
    std::string_view progress;
};

// The region a manifest names ("whole_recent", "bottom_lines(5)", ...), or none.
std::optional<ScreenRegion> parseRegion(std::string_view name);

// The text that `region` selects: a slice of one of the input's texts, or the empty text.
std::string_view regionText(const ScreenRegion& region, const RegionInput& input);
// The same, with the screen's lines (`lines` of input.screen, cut as far as earlier regions
// needed, and further as this one needs).
std::string_view regionText(const ScreenRegion& region, const RegionInput& input,
                            ScreenLines& lines);

} // namespace quorvane
