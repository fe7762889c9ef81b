#pragma once

#include "Text/EnumTable.h"

#include <optional>
#include <string_view>

namespace quorvane {

// An agent session's state as its hooks report it; stored as its raw text ("working", ...).
enum class SessionState { working, blocked, idle, error };

// The raw texts, matched exactly.
inline constexpr auto sessionStateTexts = enumTable<SessionState>({
    {SessionState::working, "working"},
    {SessionState::blocked, "blocked"},
    {SessionState::idle, "idle"},
    {SessionState::error, "error"},
});
static_assert(sessionStateTexts.listsEveryCaseInOrder());

} // namespace quorvane
