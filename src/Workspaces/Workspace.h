#pragma once

#include "Workspaces/AgentStatus.h"

#include <optional>
#include <string>

namespace quorvane {

// A workspace as the deck shows it, after the agent join.
struct Workspace {
    std::string id;
    std::string title;
    AgentStatus status = AgentStatus::noAgent;
    bool selected = false;
    std::optional<std::string> name;
    std::optional<std::string> topic;
    std::optional<std::string> app;
    bool stale = false;
    std::optional<std::string> folder;

    // Texts compare as Unicode strings: canonically equivalent texts are equal.
    bool operator==(const Workspace& other) const;
};

} // namespace quorvane
