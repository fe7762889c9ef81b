#pragma once

#include <string>
#include <string_view>

namespace quorvane {

// The shell command that an agent's hook entry runs: the helper at `helperPath` with the agent
// id and the event name when it is executable, else nothing (and, for Cursor's
// "beforeSubmitPrompt", the answer `{"continue":true}` printed by the shell itself).
std::string hookCommand(std::string_view agentID, std::string_view event,
                        std::string_view helperPath);

// `text` between single quotes for the shell, each single quote inside written as '\''.
std::string shellQuoted(std::string_view text);

// Whether a command text is one of ours: a whole match of the current form or of the older form
// without the executable guard, for a quoted path that ends in "/quorvane-hook".
bool isOwnHookCommand(std::string_view command);

} // namespace quorvane
