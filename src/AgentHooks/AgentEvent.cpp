/*
 * Turns a hook line into an AgentEvent. Lines of the "generic" agent carry their state directly;
 * for others the agent's HookAgent table names the session fields and maps event names, or an
 * event's field value, to a state, an end and a turn ending. An event name unknown to the table
 * still gives an event, only without a change. Antigravity lines are then corrected by their own
 * fields, and folders and transcript are filled in last.
 */
#include "AgentHooks/AgentEvent.h"

#include "AgentHooks/HookAgent.h"

namespace quorvane {

namespace {

std::optional<std::string> textOf(const HookLine& line, std::string_view key) {
    if (const std::string* value = line.text(key)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<AgentEvent> genericEvent(const HookLine& line) {
    auto session = textOf(line, "session");
    if (!session || session->empty()) {
        return std::nullopt;
    }
    AgentEvent event{.agent = textOf(line, "agent").value_or("Agent"),
                     .session = std::move(*session),
                     .cwd = textOf(line, "cwd")};
    // A state that is missing or unknown leaves `change` empty, but the event is still returned
    // with its session and folder.
    if (auto state = textOf(line, "state")) {
        if (*state == "ended") {
            event.change = AgentEvent::Ended{};
        } else if (auto known = sessionStateTexts.parse(*state)) {
            event.change = *known;
        }
    }
    return event;
}

// Antigravity's "Stop" says in "terminationReason" and "fullyIdle" how the turn ended.
void refineAntigravityStop(const HookLine& line, AgentEvent& event) {
    // An absent reason equals none of the texts. The reason is judged before "fullyIdle", so a
    // cancelled or failed turn is not turned back into a working one.
    auto reason = textOf(line, "terminationReason");
    if (reason == "USER_CANCELED") {
        event.ending = AgentEvent::Ending::interrupt;
    } else if (reason == "ERROR" || reason == "MAX_INVOCATIONS" ||
               reason == "MAX_FORCED_INVOCATIONS" || reason == "MAX_TOKEN_BUDGET_EXCEEDED") {
        event.change = SessionState::error;
        event.ending.reset();
    } else if (auto found = line.event.find("fullyIdle"); found != line.event.end()) {
        // Only an explicit false means that work goes on; a missing or non-boolean value keeps
        // what the table said.
        if (const bool* idle = found->second.flag(); idle != nullptr && !*idle) {
            event.change = SessionState::working;
            event.ending.reset();
        }
    }
}

std::vector<std::string> rootsOf(const HookLine& line) {
    // The second key is tried only if the first is absent. A first key that holds something other
    // than a list gives no roots.
    auto found = line.event.find("workspace_roots");
    if (found == line.event.end()) {
        found = line.event.find("workspacePaths");
    }
    if (found != line.event.end()) {
        if (const HookValue::List* list = found->second.list()) {
            return *list;
        }
    }
    return {};
}

} // namespace

std::optional<AgentEvent> AgentEvent::from(const HookLine& line) {
    if (line.agent == "generic") {
        return genericEvent(line);
    }
    const HookAgent* table = HookAgent::find(line.agent);
    if (table == nullptr) {
        return std::nullopt;
    }
    std::string agent = table->name;
    std::vector<std::string> sessionFields = table->sessionFields;
    // A claude line with this variable set is attributed to Cursor: display name and session
    // fields change, while `table` stays claude's and still decides states and endings. The lookup
    // is dereferenced unchecked, so a "cursor" table must exist.
    if (table->id == "claude" && line.env.contains("CURSOR_VERSION")) {
        agent = HookAgent::find("cursor")->name;
        sessionFields = {"session_id", "conversation_id"};
    }
    std::optional<std::string> session;
    // Order matters: the first field with non-empty text wins.
    for (const std::string& field : sessionFields) {
        if (const std::string* value = line.text(field); value != nullptr && !value->empty()) {
            session = *value;
            break;
        }
    }
    if (!session) {
        return std::nullopt;
    }
    auto name = line.eventName();
    if (!name) {
        return std::nullopt;
    }
    AgentEvent event{.agent = std::move(agent), .session = std::move(*session)};
    auto endingFor = [&](const std::string& key) -> std::optional<Ending> {
        auto found = table->endings.find(key);
        return found == table->endings.end() ? std::nullopt : std::optional(found->second);
    };
    // An end takes precedence over a state, and a state over a field rule, should a name be in
    // several of them.
    if (table->ended.contains(*name)) {
        event.change = Ended{};
    } else if (auto state = table->states.find(*name); state != table->states.end()) {
        event.change = state->second;
        event.ending = endingFor(*name);
    } else if (auto rule = table->byField.find(*name); rule != table->byField.end()) {
        if (auto value = textOf(line, rule->second.field)) {
            if (auto mapped = rule->second.values.find(*value);
                mapped != rule->second.values.end()) {
                event.change = mapped->second;
                // Endings of field rules are keyed by event and value: an event "A" whose field
                // holds "b" looks up "A:b".
                event.ending = endingFor(*name + ":" + *value);
            }
        }
    }
    if (table->id == "agy") {
        auto root = textOf(line, "rootConversationId");
        // A root id that differs from the session's own marks a sub-conversation, which must not
        // appear as a session.
        if (root && !root->empty() && *root != event.session) {
            return std::nullopt;
        }
        if (*name == "Stop") {
            refineAntigravityStop(line, event);
        }
    }
    event.roots = rootsOf(line);
    // The first workspace root outranks the line's "cwd".
    event.cwd = !event.roots.empty() ? std::optional(event.roots.front()) : textOf(line, "cwd");
    event.transcript = textOf(line, "transcript_path");
    return event;
}

} // namespace quorvane
