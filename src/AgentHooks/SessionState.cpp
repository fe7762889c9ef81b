/*
 * Converts session states to and from text through one table, so both directions agree.
 */
#include "AgentHooks/SessionState.h"

#include <array>
#include <utility>

namespace quorvane {

namespace {

constexpr std::array<std::pair<SessionState, std::string_view>, 4> texts{{
    {SessionState::working, "working"},
    {SessionState::blocked, "blocked"},
    {SessionState::idle, "idle"},
    {SessionState::error, "error"},
}};

} // namespace

std::string_view rawValue(SessionState state) {
    for (const auto& [s, text] : texts) {
        if (s == state) {
            return text;
        }
    }
    // Reached only by a value that the table lacks.
    return {};
}

std::optional<SessionState> sessionState(std::string_view raw) {
    for (const auto& [s, text] : texts) {
        if (text == raw) {
            return s;
        }
    }
    // Matching is exact: "Idle" and "done" both give none.
    return std::nullopt;
}

} // namespace quorvane
