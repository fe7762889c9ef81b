/*
 * Holds one rule as plain data: a compiled gate beside its region, optional state, priority and
 * flag for skipping state updates.
 */
#pragma once

#include "AgentStatus/AgentState.h"
#include "AgentStatus/CompiledGate.h"
#include "AgentStatus/ScreenRegion.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quorvane {

// A rule ready for matching.
struct CompiledRule {
    std::string id;
    std::optional<AgentState> state;
    std::int64_t priority;
    ScreenRegion region;
    bool skipsStateUpdate;
    CompiledGate gate;
};

} // namespace quorvane
