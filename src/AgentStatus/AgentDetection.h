#pragma once

#include "AgentStatus/AgentState.h"
#include "AgentStatus/CompiledRule.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// What one detection over a screen found.
struct AgentDetection {
    AgentState state;
    // The winning rule; none when no rule matched (the state is then idle).
    std::optional<std::string> ruleID;
    // The winning rule asks that the previous reading be kept.
    bool keepsPreviousState;

    bool operator==(const AgentDetection&) const = default;
};

// The matching rule of highest priority (the earliest of equal ones) decides.
AgentDetection detectState(const std::vector<CompiledRule>& rules, std::string_view screen,
                           std::string_view title, std::string_view progress);

} // namespace quorvane
