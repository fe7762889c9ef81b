#pragma once

#include "DeckModel/HexColor.h"

#include <optional>
#include <string>

namespace quorvane {

// The look that a key showing one agent status takes.
struct StatusLook {
    // Plain text, not a template.
    std::optional<std::string> label;
    std::optional<HexColor> accent;
    std::optional<HexColor> background;
    std::optional<HexColor> labelColor;

    bool operator==(const StatusLook&) const = default;
};

} // namespace quorvane
