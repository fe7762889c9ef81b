#pragma once

#include "AgentHooks/SessionState.h"
#include "HookLine/HookLine.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quorvane {

// One hook line as a change of one agent session.
struct AgentEvent {
    // The session is over.
    struct Ended {
        bool operator==(const Ended&) const = default;
    };
    // The state the session is now in, or its end.
    using Change = std::variant<SessionState, Ended>;
    // How the event closed a turn: it finished, or the user stopped it.
    enum class Ending { completion, interrupt };

    std::string agent{};   // the agent's display name
    std::string session{}; // never empty
    std::optional<Change> change{};
    std::optional<std::string> cwd{};
    std::vector<std::string> roots{};
    std::optional<std::string> transcript{};
    std::optional<Ending> ending{};

    bool operator==(const AgentEvent&) const = default;

    // The event of a line by the agent tables, or none: for an agent id without a table (other
    // than "generic"), a line without a session id or event name, and an Antigravity
    // sub-conversation.
    static std::optional<AgentEvent> from(const HookLine& line);
};

} // namespace quorvane
