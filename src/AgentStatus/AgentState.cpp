/*
 * Converts agent states to words and back, using the enumerator's value as the index into one
 * array, whose order must therefore match the enum's.
 */
#include "AgentStatus/AgentState.h"

#include <array>

namespace quorvane {

namespace {

constexpr std::array<std::string_view, 4> words{"idle", "working", "blocked", "unknown"};

} // namespace

std::string_view agentStateText(AgentState state) {
    return words[static_cast<std::size_t>(state)];
}

std::optional<AgentState> agentStateFromText(std::string_view text) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == text) {
            return static_cast<AgentState>(i);
        }
    }
    return std::nullopt;
}

} // namespace quorvane
