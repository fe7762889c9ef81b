#pragma once

#include <optional>
#include <string>

namespace quorvane {

// One action that a plugin offers the deck.
struct PluginAction {
    enum class Argument { none, required, optional };

    Argument argument = Argument::none;
    std::optional<std::string> about{};

    bool operator==(const PluginAction&) const = default;
};

} // namespace quorvane
