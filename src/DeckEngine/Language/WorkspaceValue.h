#pragma once

#include "DeckEngine/Language/Value.h"
#include "Workspaces/AgentStatus.h"
#include "Workspaces/Workspace.h"

#include <optional>
#include <string_view>

namespace quorvane {

// A workspace as the deck file reads it: "id", "title", "status" and "selected" always;
// "name", "topic", "app" and "folder" when set; "stale" (true) only when stale.
Value workspaceValue(const Workspace& workspace);

// The name under which the deck file writes a status: "none" for noAgent, else the raw value.
std::string_view deckName(AgentStatus status);

// The status of a deck-file name ("none", "idle", ...); none for anything else, "noAgent" and
// names in other letter cases included.
std::optional<AgentStatus> agentStatusFromDeckName(std::string_view name);

} // namespace quorvane
