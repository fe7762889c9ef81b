#pragma once

#include <optional>
#include <string_view>

namespace quorvane {

// An agent session's state as its hooks report it; stored as its raw text ("working", ...).
enum class SessionState { working, blocked, idle, error };

// The raw text of a state.
std::string_view rawValue(SessionState state);

// The state of exactly one of the four raw texts, else none.
std::optional<SessionState> sessionState(std::string_view raw);

} // namespace quorvane
