#pragma once

#include "App/BridgeState.h"

#include <string>

namespace quorvane {

class Value;

// The tool row of a terminal tool from its plugin's value (none before the plugin published):
// the "error" member's text when not empty, and while "running" is true the number of
// "workspaces" (0 when that is no list).
BridgeState::Tool toolStatus(std::string name, std::string plugin, const Value* value);

// The tool's one-line text: "<name> · can't read: <error>", "<name> · not running", or
// "<name> · <n> workspace(s)".
std::string toolMenuText(const BridgeState::Tool& tool);

} // namespace quorvane
