#pragma once

#include "Text/EnumTable.h"

#include <optional>
#include <string_view>

namespace quorvane {

// The state a screen-reading rule reports.
enum class AgentState { idle, working, blocked, unknown };

// The words of the rule manifests, matched exactly.
inline constexpr auto agentStateTexts = enumTable<AgentState>({
    {AgentState::idle, "idle"},
    {AgentState::working, "working"},
    {AgentState::blocked, "blocked"},
    {AgentState::unknown, "unknown"},
});
static_assert(agentStateTexts.listsEveryCaseInOrder());

} // namespace quorvane
