/*
 * Keeps one fixed table per coding agent and answers lookups in them. The tables are built on the
 * first call of all() and then live until the process exits, so the reference from codex() and the
 * pointer from find() stay valid. events() turns a table into the list of event names that
 * HookSettings writes into a settings file and later checks that file against.
 */
#include "AgentHooks/HookAgent.h"

#include <algorithm>

namespace quorvane {

namespace {

using State = SessionState;
using Ending = AgentEvent::Ending;

// The spelling of ids and events matters: both go unchanged into the hook command, and
// isOwnHookCommand accepts only an id of lower-case letters and an event name of plain letters. An
// entry with a digit or hyphen in either would not be recognised again.
std::vector<HookAgent> makeTables() {
    // An event named in endings must also stand in states, byField or ended, as "Stop" does here,
    // because events() does not read endings and the event would not be hooked.
    HookAgent claude{
        .id = "claude",
        .name = "Claude Code",
        .sessionFields = {"session_id"},
        .states = {{"UserPromptSubmit", State::working},
                   {"PostToolUse", State::working},
                   {"PostToolUseFailure", State::working},
                   {"PermissionRequest", State::blocked},
                   {"Elicitation", State::blocked},
                   {"Stop", State::idle},
                   {"StopFailure", State::error}},
        .byField = {{"Notification",
                     {"notification_type",
                      {{"permission_prompt", State::blocked},
                       {"elicitation_dialog", State::blocked},
                       {"agent_needs_input", State::blocked}}}}},
        .ended = {"SessionEnd"},
        .endings = {{"Stop", Ending::completion}},
    };
    HookAgent codex{
        .id = "codex",
        .name = "Codex",
        .sessionFields = {"session_id"},
        .states = {{"UserPromptSubmit", State::working},
                   {"PostToolUse", State::working},
                   {"PermissionRequest", State::blocked},
                   {"Stop", State::idle},
                   {"Interrupt", State::idle}},
        .byField = {},
        .ended = {"SessionEnd"},
        .endings = {{"Stop", Ending::completion}, {"Interrupt", Ending::interrupt}},
    };
    // The status text decides what "stop" means, so the event stands in byField and its endings
    // carry that text: "stop:aborted" is idle and an interrupt, while the error status has no
    // ending.
    HookAgent cursor{
        .id = "cursor",
        .name = "Cursor",
        .sessionFields = {"conversation_id", "session_id"},
        .states = {{"beforeSubmitPrompt", State::working},
                   {"postToolUse", State::working},
                   {"postToolUseFailure", State::working}},
        .byField =
            {{"stop",
              {"status",
               {{"completed", State::idle}, {"aborted", State::idle}, {"error", State::error}}}}},
        .ended = {"sessionEnd"},
        .endings = {{"stop:completed", Ending::completion}, {"stop:aborted", Ending::interrupt}},
    };
    HookAgent copilot{
        .id = "copilot",
        .name = "Copilot CLI",
        .sessionFields = {"session_id", "sessionId"},
        .states = {{"UserPromptSubmit", State::working},
                   {"PostToolUse", State::working},
                   {"Stop", State::idle},
                   {"ErrorOccurred", State::error}},
        .byField = {{"notification",
                     {"notification_type",
                      {{"permission_prompt", State::blocked},
                       {"elicitation_dialog", State::blocked}}}}},
        .ended = {"SessionEnd"},
        .endings = {{"Stop", Ending::completion}},
    };
    HookAgent agy{
        .id = "agy",
        .name = "Antigravity",
        .sessionFields = {"conversationId"},
        .states = {{"PreInvocation", State::working}, {"Stop", State::idle}},
        .byField = {},
        .ended = {},
        .endings = {{"Stop", Ending::completion}},
    };
    HookAgent gemini{
        .id = "gemini",
        .name = "Gemini CLI",
        .sessionFields = {"session_id"},
        .states = {{"BeforeAgent", State::working},
                   {"AfterTool", State::working},
                   {"AfterAgent", State::idle}},
        .byField = {{"Notification", {"notification_type", {{"ToolPermission", State::blocked}}}}},
        .ended = {"SessionEnd"},
        .endings = {{"AfterAgent", Ending::completion}},
    };
    // codex() takes the element at index 1, so codex must stay second.
    return {claude, codex, cursor, copilot, agy, gemini};
}

} // namespace

std::vector<std::string> HookAgent::events() const {
    std::vector<std::string> names;
    for (const auto& [event, state] : states) {
        names.push_back(event);
    }
    for (const auto& [event, rule] : byField) {
        names.push_back(event);
    }
    names.insert(names.end(), ended.begin(), ended.end());
    // The names come from three sources that are each sorted, so the joined list needs its own
    // sort: for cursor, "sessionEnd" is appended after "stop" and moves before it. Duplicates are
    // not removed, so an event may stand in only one of the three.
    std::sort(names.begin(), names.end());
    return names;
}

const std::vector<HookAgent>& HookAgent::all() {
    static const std::vector<HookAgent> tables = makeTables();
    return tables;
}

const HookAgent& HookAgent::codex() {
    return all()[1];
}

// The id must match exactly, including case: "Codex" finds nothing.
const HookAgent* HookAgent::find(std::string_view id) {
    for (const HookAgent& agent : all()) {
        if (agent.id == id) {
            return &agent;
        }
    }
    return nullptr;
}

} // namespace quorvane
