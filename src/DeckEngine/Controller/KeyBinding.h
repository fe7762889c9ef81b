#pragma once

#include "DeckEngine/Language/Action.h"
#include "DeckEngine/Language/Value.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// What one shown key does.
struct KeyBinding {
    std::vector<Action> press;
    std::vector<Action> hold;
    std::vector<Action> down;
    std::vector<Action> up;
    // The list element the key shows; none for a key that does not repeat.
    std::optional<Value> item;
    // The plugin the item belongs to (for "elsewhere" the item's own tool); focus addresses it.
    std::optional<std::string> plugin;
    // The key repeats over exactly "elsewhere".
    bool agent = false;
    // The tool a workspace item belongs to; new addresses it. None means the chosen tool.
    std::optional<std::string> tool;

    bool operator==(const KeyBinding&) const = default;
};

} // namespace quorvane
