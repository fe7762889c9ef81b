/*
 * Feeds hand-built hook lines to AgentEvent::from and compares the agent, session, change and
 * ending that come out, or expects nullopt where a line gives no event. The big table covers the
 * event names and fields of the agents; a second test follows the folders and the transcript,
 * which the table does not check. Two smaller tests hold the list of events to hook for an agent
 * and the way from a session state to its text and back. No state is shared between the tests, so
 * their order does not matter.
 */
#include "AgentHooks/AgentEvent.h"

#include "AgentHooks/HookAgent.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using Ending = AgentEvent::Ending;
using State = SessionState;

// Makes the std::string first, because a bare const char* converts to bool implicitly and a
// HookValue can hold a bool too, as the fullyIdle cases show.
HookValue text(const char* value) {
    return {std::string(value)};
}

// The name is optional because a line may come without one, and then a field of the event can
// supply it. Only the cases about an agent running inside another need env, so it defaults to
// empty.
HookLine line(std::string agent, std::optional<std::string> name,
              std::map<std::string, HookValue> event, std::map<std::string, std::string> env = {}) {
    return HookLine{.agent = std::move(agent),
                    .name = std::move(name),
                    .env = std::move(env),
                    .event = std::move(event)};
}

// What an event has to hold once there is one. An empty change means that the event was read but
// leaves the session's state alone, which is not the same as no event.
struct Expected {
    std::string agent;
    std::string session;
    // Holds either a SessionState or AgentEvent::Ended, so the end of a session is told apart from
    // going idle.
    std::optional<AgentEvent::Change> change;
    // Set in the table only beside State::idle: a turn that stops with an error has a change but
    // no ending.
    std::optional<Ending> ending;
};

struct Case {
    const char* what;
    HookLine line;
    // nullopt here means that from must give no event at all.
    std::optional<Expected> expected;
};

// An event name that the agent's table does not know still gives an event, with change and ending
// empty. nullopt comes out for an unknown agent, a missing event name, a session that is a number
// or empty, and an agy sub-conversation. The generic agent needs no event name, since it reads its
// state field: "ended" ends the session, while the unknown "done" leaves the change empty.
TEST(AgentEvent, ReadsEachAgentsTable) {
    // Names are matched by case: for copilot "notification" blocks, "Notification" changes
    // nothing. A detail field can decide the outcome, as for agy's Stop: USER_CANCELED gives idle
    // with an interrupt, MAX_INVOCATIONS an error, and fullyIdle false keeps the session working.
    // Only a real bool counts there, so the text "false" still ends in idle with a completion. An
    // agy root "b" beside conversation "a" marks a sub-conversation and is dropped; root "a" is
    // the session itself. CURSOR_VERSION in env turns a claude line into a Cursor one, where
    // session_id "s1" wins over conversation_id "c1".
    const Case cases[] = {
        {"claude unknown event", line("claude", "Other", {{"session_id", text("s")}}),
         Expected{"Claude Code", "s", {}, {}}},
        {"claude stop", line("claude", "Stop", {{"session_id", text("s")}}),
         Expected{"Claude Code", "s", State::idle, Ending::completion}},
        {"claude notification",
         line("claude", "Notification",
              {{"session_id", text("s")}, {"notification_type", text("agent_needs_input")}}),
         Expected{"Claude Code", "s", State::blocked, {}}},
        {"claude other notification",
         line("claude", "Notification",
              {{"session_id", text("s")}, {"notification_type", text("idle_prompt")}}),
         Expected{"Claude Code", "s", {}, {}}},
        {"claude end", line("claude", "SessionEnd", {{"session_id", text("s")}}),
         Expected{"Claude Code", "s", AgentEvent::Ended{}, {}}},
        {"claude inside cursor",
         line("claude", "Stop", {{"conversation_id", text("c1")}}, {{"CURSOR_VERSION", "1"}}),
         Expected{"Cursor", "c1", State::idle, Ending::completion}},
        {"claude inside cursor prefers session_id",
         line("claude", "Stop", {{"conversation_id", text("c1")}, {"session_id", text("s1")}},
              {{"CURSOR_VERSION", ""}}),
         Expected{"Cursor", "s1", State::idle, Ending::completion}},
        {"codex interrupt", line("codex", "Interrupt", {{"session_id", text("x")}}),
         Expected{"Codex", "x", State::idle, Ending::interrupt}},
        {"cursor completed",
         line("cursor", "stop", {{"conversation_id", text("c")}, {"status", text("completed")}}),
         Expected{"Cursor", "c", State::idle, Ending::completion}},
        {"cursor aborted",
         line("cursor", "stop", {{"conversation_id", text("c")}, {"status", text("aborted")}}),
         Expected{"Cursor", "c", State::idle, Ending::interrupt}},
        {"cursor error",
         line("cursor", "stop", {{"conversation_id", text("c")}, {"status", text("error")}}),
         Expected{"Cursor", "c", State::error, {}}},
        {"cursor other status",
         line("cursor", "stop", {{"conversation_id", text("c")}, {"status", text("weird")}}),
         Expected{"Cursor", "c", {}, {}}},
        {"cursor falls back to session_id",
         line("cursor", "sessionEnd", {{"conversation_id", text("")}, {"session_id", text("s")}}),
         Expected{"Cursor", "s", AgentEvent::Ended{}, {}}},
        {"copilot capital Notification",
         line("copilot", "Notification",
              {{"sessionId", text("p")}, {"notification_type", text("permission_prompt")}}),
         Expected{"Copilot CLI", "p", {}, {}}},
        {"copilot notification",
         line("copilot", "notification",
              {{"sessionId", text("p")}, {"notification_type", text("permission_prompt")}}),
         Expected{"Copilot CLI", "p", State::blocked, {}}},
        {"gemini permission",
         line("gemini", "Notification",
              {{"session_id", text("g")}, {"notification_type", text("ToolPermission")}}),
         Expected{"Gemini CLI", "g", State::blocked, {}}},
        {"agy cancelled",
         line("agy", "Stop",
              {{"conversationId", text("a")}, {"terminationReason", text("USER_CANCELED")}}),
         Expected{"Antigravity", "a", State::idle, Ending::interrupt}},
        {"agy max invocations",
         line("agy", "Stop",
              {{"conversationId", text("a")}, {"terminationReason", text("MAX_INVOCATIONS")}}),
         Expected{"Antigravity", "a", State::error, {}}},
        {"agy not fully idle",
         line("agy", "Stop", {{"conversationId", text("a")}, {"fullyIdle", {false}}}),
         Expected{"Antigravity", "a", State::working, {}}},
        {"agy fully idle",
         line("agy", "Stop", {{"conversationId", text("a")}, {"fullyIdle", {true}}}),
         Expected{"Antigravity", "a", State::idle, Ending::completion}},
        {"agy fullyIdle as text",
         line("agy", "Stop", {{"conversationId", text("a")}, {"fullyIdle", text("false")}}),
         Expected{"Antigravity", "a", State::idle, Ending::completion}},
        {"agy own root",
         line("agy", "PreInvocation",
              {{"conversationId", text("a")}, {"rootConversationId", text("a")}}),
         Expected{"Antigravity", "a", State::working, {}}},
        {"agy empty root",
         line("agy", "PreInvocation",
              {{"conversationId", text("a")}, {"rootConversationId", text("")}}),
         Expected{"Antigravity", "a", State::working, {}}},
        {"agy sub-conversation",
         line("agy", "PreInvocation",
              {{"conversationId", text("a")}, {"rootConversationId", text("b")}}),
         std::nullopt},
        {"name wins over hook_event_name",
         line("claude", "Stop",
              {{"session_id", text("s")}, {"hook_event_name", text("UserPromptSubmit")}}),
         Expected{"Claude Code", "s", State::idle, Ending::completion}},
        {"hook_event_name without name",
         line("claude", {},
              {{"session_id", text("s")}, {"hook_event_name", text("UserPromptSubmit")}}),
         Expected{"Claude Code", "s", State::working, {}}},
        {"hookEventName without name",
         line("agy", {}, {{"conversationId", text("s")}, {"hookEventName", text("PreInvocation")}}),
         Expected{"Antigravity", "s", State::working, {}}},
        {"no event name", line("claude", {}, {{"session_id", text("s")}}), std::nullopt},
        {"unknown agent", line("aider", "Stop", {{"session_id", text("s")}}), std::nullopt},
        {"session a number", line("claude", "Stop", {{"session_id", {3.0}}}), std::nullopt},
        {"session empty", line("claude", "Stop", {{"session_id", text("")}}), std::nullopt},
        {"copilot session list then text",
         line("copilot", "Stop",
              {{"session_id", {HookValue::List{"x"}}}, {"sessionId", text("p")}}),
         Expected{"Copilot CLI", "p", State::idle, Ending::completion}},
        {"generic ended", line("generic", {}, {{"session", text("g")}, {"state", text("ended")}}),
         Expected{"Agent", "g", AgentEvent::Ended{}, {}}},
        {"generic blocked with name",
         line("generic", {},
              {{"session", text("g")}, {"state", text("blocked")}, {"agent", text("")}}),
         Expected{"", "g", State::blocked, {}}},
        {"generic done", line("generic", {}, {{"session", text("g")}, {"state", text("done")}}),
         Expected{"Agent", "g", {}, {}}},
        {"generic session a number", line("generic", {}, {{"session", {1.0}}}), std::nullopt},
    };
    for (const auto& c : cases) {
        auto event = AgentEvent::from(c.line);
        // Has to be an ASSERT, because the checks below dereference both optionals. A mismatch
        // ends the whole test, so the cases after it do not run; c.what tells which row it was.
        ASSERT_EQ(event.has_value(), c.expected.has_value()) << c.what;
        if (event) {
            EXPECT_EQ(event->agent, c.expected->agent) << c.what;
            EXPECT_EQ(event->session, c.expected->session) << c.what;
            EXPECT_EQ(event->change, c.expected->change) << c.what;
            EXPECT_EQ(event->ending, c.expected->ending) << c.what;
        }
    }
}

// Follows the order in which the folder fields are tried. The first root becomes the cwd, and the
// event's own cwd field counts only when no roots were read.
TEST(AgentEvent, TakesFoldersAndTranscript) {
    auto event = AgentEvent::from(line("cursor", "postToolUse",
                                       {{"conversation_id", text("c")},
                                        {"workspace_roots", {HookValue::List{"/w1", "/w2"}}},
                                        {"workspacePaths", {HookValue::List{"/p"}}},
                                        {"cwd", text("/cwd")},
                                        {"transcript_path", text("/t.jsonl")}}));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->roots, (std::vector<std::string>{"/w1", "/w2"}));
    // The line says "/cwd", but the first of the two roots wins.
    EXPECT_EQ(event->cwd, "/w1");
    EXPECT_EQ(event->transcript, "/t.jsonl");

    // A present workspace_roots that is no list hides workspacePaths.
    event = AgentEvent::from(line("cursor", "postToolUse",
                                  {{"conversation_id", text("c")},
                                   {"workspace_roots", text("/w")},
                                   {"workspacePaths", {HookValue::List{"/p"}}},
                                   {"cwd", text("/cwd")}}));
    ASSERT_TRUE(event);
    EXPECT_TRUE(event->roots.empty());
    // With no roots left, the cwd field is used after all.
    EXPECT_EQ(event->cwd, "/cwd");
    EXPECT_EQ(event->transcript, std::nullopt);

    // Without a workspace_roots field the list in workspacePaths is read, and its first entry
    // fills cwd though the line has no such field.
    event = AgentEvent::from(
        line("agy", "PreInvocation",
             {{"conversationId", text("a")}, {"workspacePaths", {HookValue::List{"/p"}}}}));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->roots, std::vector<std::string>{"/p"});
    EXPECT_EQ(event->cwd, "/p");

    // A generic line does not go through the roots: its cwd is taken as it stands and the
    // workspace_roots list is ignored. Having no state, it still gives an event.
    auto generic = AgentEvent::from(line("generic", {},
                                         {{"session", text("g")},
                                          {"cwd", text("/g")},
                                          {"workspace_roots", {HookValue::List{"/r"}}}}));
    ASSERT_TRUE(generic);
    EXPECT_EQ(generic->cwd, "/g");
    EXPECT_TRUE(generic->roots.empty());
}

// Byte order puts capitals before small letters, which is why copilot's "notification" stands
// after "UserPromptSubmit". The lists are compared as vectors, so an event in the wrong place
// fails just as a missing one does.
TEST(HookAgent, ListsTheEventsToHookInByteOrder) {
    std::map<std::string, std::vector<std::string>> expected{
        {"claude",
         {"Elicitation", "Notification", "PermissionRequest", "PostToolUse", "PostToolUseFailure",
          "SessionEnd", "Stop", "StopFailure", "UserPromptSubmit"}},
        {"codex",
         {"Interrupt", "PermissionRequest", "PostToolUse", "SessionEnd", "Stop",
          "UserPromptSubmit"}},
        {"cursor",
         {"beforeSubmitPrompt", "postToolUse", "postToolUseFailure", "sessionEnd", "stop"}},
        {"copilot",
         {"ErrorOccurred", "PostToolUse", "SessionEnd", "Stop", "UserPromptSubmit",
          "notification"}},
        {"agy", {"PreInvocation", "Stop"}},
        {"gemini", {"AfterAgent", "AfterTool", "BeforeAgent", "Notification", "SessionEnd"}},
    };
    // The map above sorts its keys and so cannot hold the order of the agents; this list records
    // it during the loop.
    std::vector<std::string> order;
    for (const HookAgent& agent : HookAgent::all()) {
        order.push_back(agent.id);
        // An agent without an entry makes at() throw, which fails the test. The opposite, an entry
        // whose agent is gone from all(), shows only in the comparison of order below.
        EXPECT_EQ(agent.events(), expected.at(agent.id)) << agent.id;
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"claude", "codex", "cursor", "copilot", "agy", "gemini"}));
    EXPECT_EQ(HookAgent::codex().name, "Codex");
}

// Going from state to text and back checks that each text is distinct and readable without
// spelling the texts out here.
TEST(SessionState, ReadsOnlyItsFourTexts) {
    for (auto state : {State::working, State::blocked, State::idle, State::error}) {
        EXPECT_EQ(sessionStateTexts.parse(sessionStateTexts.text(state)), state);
    }
    // Reading is exact about case. "ended" is refused because the end of a session is an
    // AgentEvent::Ended and not a state, even though a generic line may carry that word in its
    // state field.
    EXPECT_EQ(sessionStateTexts.parse("Working"), std::nullopt);
    EXPECT_EQ(sessionStateTexts.parse("ended"), std::nullopt);
    EXPECT_EQ(sessionStateTexts.parse(""), std::nullopt);
}

} // namespace
} // namespace quorvane
