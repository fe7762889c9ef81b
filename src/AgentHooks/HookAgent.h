#pragma once

#include "AgentHooks/AgentEvent.h"
#include "AgentHooks/SessionState.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quorvane {

// The hook table of one coding agent: its events, where its session id is, and what each event
// means for the session. The tables are fixed and built once.
struct HookAgent {
    // An event whose effect depends on the text of one of its fields.
    struct ByField {
        std::string field{};
        std::map<std::string, SessionState> values{};
    };

    std::string id{};   // the helper's first argument and the line's agent
    std::string name{}; // the display name that sessions are keyed and shown by
    std::vector<std::string> sessionFields{};     // tried in order; the first non-empty text wins
    std::map<std::string, SessionState> states{}; // events that set a state whatever they hold
    std::map<std::string, ByField> byField{};
    std::set<std::string> ended{}; // events that end the session
    // Which events close a turn: the event name, or for a byField event the name, ":" and the
    // field's text ("stop:completed").
    std::map<std::string, AgentEvent::Ending> endings{};

    // The events to hook: the keys of states, byField and ended, sorted by byte order.
    std::vector<std::string> events() const;

    // claude, codex, cursor, copilot, agy, gemini.
    static const std::vector<HookAgent>& all();
    static const HookAgent& codex();
    // The table with this id, or none.
    static const HookAgent* find(std::string_view id);
};

} // namespace quorvane
