/*
 * Turns a workspace into an object value for the deck file, and agent statuses into deck names and
 * back. Both directions go through deckName, so the special name "none" is defined in one place.
 */
#include "DeckEngine/Language/WorkspaceValue.h"

#include "Text/Unicode.h"

namespace quorvane {

Value workspaceValue(const Workspace& workspace) {
    Value::Object members{
        {"id", workspace.id},
        {"title", workspace.title},
        {"status", deckName(workspace.status)},
        {"selected", workspace.selected},
    };
    // Tests only whether the text is set: an empty text that is set still becomes a member.
    auto add = [&members](const char* key, const std::optional<std::string>& text) {
        if (text) {
            members.emplace(key, *text);
        }
    };
    add("name", workspace.name);
    add("topic", workspace.topic);
    add("app", workspace.app);
    if (workspace.stale) {
        members.emplace("stale", true);
    }
    add("folder", workspace.folder);
    return Value(std::move(members));
}

std::string_view deckName(AgentStatus status) {
    return status == AgentStatus::noAgent ? std::string_view("none")
                                          : agentStatusTexts.text(status);
}

std::optional<AgentStatus> agentStatusFromDeckName(std::string_view name) {
    for (AgentStatus status : allAgentStatuses) {
        // Compares with the deck name, not the raw value, so noAgent is found only as "none".
        if (text::canonicallyEqual(name, deckName(status))) {
            return status;
        }
    }
    return std::nullopt;
}

} // namespace quorvane
