/*
 * Plays short histories of one tmux pane and checks the status its workspace shows after each
 * step. A step may send a hook event to AgentSessions, then hands Join a pane reading together
 * with the sessions known so far, and finally tells the tracker which sessions were joined to a
 * pane. Tracker and Join live through a whole scenario, so an expected status depends on the
 * earlier rows as well as its own. Time is a plain number that the steps move forward; nothing
 * waits.
 */
#include "AgentHooks/Join.h"
#include "AgentHooks/SessionFixture.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using namespace quorvane::testing;
using Screen = ScreenReading::State;

// One step of a scenario: a hook event (from the agent process `pid` on pts/1), then a read
// of the pane; the workspace's status and staleness after the join.
struct Step {
    // Without a hook the tracker keeps the session's last state. The fields must stay in this
    // order, because the scenarios name them in designated initialisers.
    std::optional<AgentEvent> hook = std::nullopt;
    // Left empty, the pane is still listed but has no screen reading.
    std::optional<ScreenReading> screen = std::nullopt;
    AgentStatus expected = AgentStatus::noAgent;
    bool stale = false;
    bool visible = false;
    // False takes the pane out of the workspace; the workspace itself stays, so its status can
    // still be checked.
    bool paneShown = true;
    // Another number stands for an agent restarted on the same device.
    std::int32_t pid = 100;
    // Added before the hook is applied. With steps of 1 and 600 the hook is heard at 1 s and the
    // second join runs at 601 s, which is long enough for a silent working state to be stale.
    double seconds = 1; // time since the previous step
    // With 0.5 in a step at 4 s, the hook arrives at 4 but the read dates from 3.5. The pane was
    // visible before the turn ended, so the completion stays done until a later read.
    double readAge = 0; // how long before the join the read was taken
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

// By default the reading is positive and the tool itself doesn't report done. The scenarios show
// that an idle reading with a streak of 1 changes nothing, while 2 can.
ScreenReading screen(Screen state, int streak, bool positive = true, bool done = false) {
    return {.state = state, .streak = streak, .positive = positive, .done = done};
}

AgentEvent hook(SessionState state, std::optional<Ending> ending = std::nullopt) {
    return stateEvent(state, ending);
}

void play(const Scenario& scenario) {
    SCOPED_TRACE(scenario.name);
    // Fresh for each scenario, so no session or remembered status passes from one to the next.
    AgentSessions tracker;
    Join join;
    double now = 0;
    int row = 0;
    for (const Step& step : scenario.steps) {
        SCOPED_TRACE("row " + std::to_string(++row));
        now += step.seconds;
        if (step.hook) {
            // The last number changes with the pid, 5100 for 100 and 5200 for 200, so a restarted
            // agent differs in both. The event must be applied before the join, which reads the
            // tracker's sessions below.
            tracker.apply(*step.hook, inTerminal("pts/1", step.pid, 5000 + step.pid), at(now));
        }
        std::vector<ToolTerminal> terminals;
        if (step.paneShown) {
            terminals.push_back({.id = "%1",
                                 .tty = "pts/1",
                                 .visible = step.visible,
                                 .screen = step.screen,
                                 .records = {}});
        }
        std::map<std::string, ToolRead> reads{
            {"tmux",
             ToolRead{Reading<ToolWorkspace>::online({ToolWorkspace{.id = "@1",
                                                                    .title = "work",
                                                                    .selected = false,
                                                                    .name = std::nullopt,
                                                                    .topic = std::nullopt,
                                                                    .folder = std::nullopt,
                                                                    .terminals = terminals}}),
                      at(now - step.readAge)}}};
        // The join runs at the present time even if the read is older; comparing the two tells
        // whether a turn ended after the pane was seen.
        auto result = join.run(reads, tracker.inTerminals(), {}, at(now));
        std::set<SessionKey> claimed;
        for (const auto& [key, where] : result.joined) {
            claimed.insert(key);
        }
        // Reports the sessions that found a pane in this round. The set is empty when none did, as
        // when the pane is closed.
        tracker.claim(claimed, {}, at(now));
        const Workspace& workspace = result.tools.at("tmux").workspaces.at(0);
        // Compares the texts and not the enum values, so that a failure prints readable names.
        EXPECT_EQ(agentStatusTexts.text(workspace.status), agentStatusTexts.text(step.expected));
        EXPECT_EQ(workspace.stale, step.stale);
    }
}

TEST(JoinScenarioTest, ConsecutiveRuns) {
    using S = SessionState;
    using A = AgentStatus;
    // The first scenario shows the rule for trust. The hook says working, and idle readings are
    // ignored until the screen has once said working too. After that an idle reading still has to
    // be positive and have a streak of 2: the rows with streak 1 and with positive false stay at
    // working, and the next one gives done. The blocked hook starts this over, so the screen must
    // show blocked before its working reading counts.
    const Scenario scenarios[] = {
        {"the screen overrules a hook only after it agreed once",
         {
             {.hook = hook(S::working), .screen = screen(Screen::idle, 2), .expected = A::working},
             {.screen = screen(Screen::idle, 2), .expected = A::working},
             {.screen = screen(Screen::working, 1), .expected = A::working}, // agrees
             {.screen = screen(Screen::idle, 1), .expected = A::working},
             {.screen = screen(Screen::idle, 2, false), .expected = A::working}, // not positive
             {.screen = screen(Screen::idle, 2), .expected = A::done},
             {.screen = screen(Screen::idle, 2), .expected = A::done},
             // A new hook state must be confirmed again.
             {.hook = hook(S::blocked), .screen = screen(Screen::idle, 2), .expected = A::blocked},
             {.screen = screen(Screen::blocked, 2), .expected = A::blocked},
             {.screen = screen(Screen::working, 2), .expected = A::working},
         }},
        {"done from completions until the pane is looked at",
         {
             {.hook = hook(S::working), .expected = A::working},
             {.hook = hook(S::idle, Ending::completion), .expected = A::done},
             {.expected = A::done},
             {.expected = A::idle, .visible = true},
             {.expected = A::idle},
             // An interrupted turn is not done.
             {.hook = hook(S::working), .expected = A::working},
             {.hook = hook(S::idle, Ending::interrupt), .expected = A::idle},
         }},
        {"acknowledged while visible, unless the turn ended after the read",
         {
             {.hook = hook(S::working), .expected = A::working, .visible = true},
             {.hook = hook(S::idle, Ending::completion), .expected = A::idle, .visible = true},
             {.hook = hook(S::working), .expected = A::working, .visible = true},
             {.hook = hook(S::idle, Ending::completion),
              .expected = A::done,
              .visible = true,
              .readAge = 0.5},
             {.expected = A::idle, .visible = true},
         }},
        {"a hook that stays silent while working goes stale unless the screen works",
         {
             {.hook = hook(S::working), .expected = A::working},
             {.expected = A::working, .stale = true, .seconds = 600},
             {.screen = screen(Screen::working, 1), .expected = A::working},
             {.screen = screen(Screen::working, 1, false), .expected = A::working, .stale = true},
         }},
        {"a pane that closes and opens again",
         {
             {.hook = hook(S::working), .expected = A::working},
             {.hook = hook(S::idle, Ending::completion), .expected = A::done},
             {.expected = A::noAgent, .paneShown = false},
             // A new pane on the device starts with no memory of the done work, but the
             // session's completion is new to it.
             {.expected = A::done},
         }},
        {"an agent that restarts in the same pane",
         {
             {.hook = hook(S::working), .expected = A::working},
             {.hook = hook(S::idle, Ending::completion), .expected = A::done},
             {.hook = hook(S::working), .expected = A::working, .pid = 200},
             {.hook = hook(S::idle, Ending::completion), .expected = A::done, .pid = 200},
             {.expected = A::idle, .visible = true, .pid = 200},
         }},
        {"without a hook the screen alone decides, and a short idle is not trusted",
         {
             {.screen = screen(Screen::working, 1), .expected = A::working},
             {.screen = screen(Screen::idle, 1), .expected = A::working},
             {.screen = screen(Screen::idle, 2), .expected = A::done},
             {.screen = std::nullopt, .expected = A::noAgent},
             {.screen = screen(Screen::idle, 2, true, true), .expected = A::done},
             {.screen = screen(Screen::idle, 2, true, true), .expected = A::idle, .visible = true},
             {.screen = screen(Screen::idle, 2, true, true), .expected = A::idle},
             {.screen = screen(Screen::idle, 2), .expected = A::idle},
             // Every new report of done by the tool counts again.
             {.screen = screen(Screen::idle, 2, true, true), .expected = A::done},
         }},
    };
    // The scenario's name and the row number are in the trace of a failure, so rows can be found
    // without a test for each scenario.
    for (const auto& scenario : scenarios) {
        play(scenario);
    }
}

} // namespace
} // namespace quorvane
