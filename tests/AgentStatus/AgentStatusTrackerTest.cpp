/*
 * Plays the polling cycle of the tracker against two small rule sets. Each poll passes the current
 * terminals to terminalsToRead, which returns the ids whose screens are due, and read then hands
 * in a screen text that the rules turn into a reading. The tracker remembers terminals between
 * calls, so the order of polls and reads in each test matters, and a poll whose result is ignored
 * still moves that state on.
 */
#include "AgentStatus/AgentStatusTracker.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using State = ScreenReading::State;
using Ids = std::vector<std::string>;

// "a" names idle itself; "b" has no idle rule; both keep the reading on "redraw".
const std::string withIdle = R"toml(id = "a"
aliases = ["a2"]
[[rules]]
id = "busy"
state = "working"
contains = ["busy"]
[[rules]]
id = "prompt"
state = "idle"
contains = ["prompt"]
[[rules]]
id = "ask"
state = "blocked"
contains = ["allow?"]
[[rules]]
id = "odd"
contains = ["odd"]
[[rules]]
id = "redraw"
state = "unknown"
skip_state_update = true
priority = 9
contains = ["redraw"]
)toml";
const std::string withoutIdle = R"toml(id = "b"
[[rules]]
id = "busy"
state = "working"
contains = ["busy"]
)toml";

class AgentStatusTrackerTest : public ::testing::Test {
protected:
    AgentRules rules{std::vector<EmbeddedFile>{{"a.toml", withIdle}, {"b.toml", withoutIdle}}};
    // Built from the rules, so it must stay declared after them: members are initialised in the
    // order of declaration.
    AgentStatusTracker tracker{rules};

    // Title and activity have fixed defaults, so two calls with the same id and agent describe an
    // unchanged terminal.
    static AgentStatusTracker::Terminal terminal(std::string id, std::optional<std::string> agent,
                                                 std::string activity = "1") {
        return {std::move(id), std::move(agent), "title", std::move(activity)};
    }

    std::optional<ScreenReading> reading(const std::string& id) const {
        auto all = tracker.readings();
        auto found = all.find(id);
        return found == all.end() ? std::nullopt : std::optional(found->second);
    }
};

TEST_F(AgentStatusTrackerTest, ReadsNewTerminalsAndConfirmsThenGoesQuiet) {
    auto ids = tracker.terminalsToRead(
        {terminal("%1", "a"), terminal("%2", "unknown-agent"), terminal("%3", std::nullopt)});
    // Only %1 has an agent with a rule set; the unknown agent and the missing one are not read at
    // all.
    EXPECT_EQ(ids, Ids{"%1"});
    tracker.read("%1", "busy");
    EXPECT_EQ(reading("%1"), (ScreenReading{State::working, 1, true, false}));

    // Nothing about the terminal has changed, but a streak of 1 still asks for a second,
    // confirming read.
    EXPECT_EQ(tracker.terminalsToRead({terminal("%1", "a")}), Ids{"%1"});
    tracker.read("%1", "busy");
    EXPECT_EQ(reading("%1"), (ScreenReading{State::working, 2, true, false}));

    EXPECT_EQ(tracker.terminalsToRead({terminal("%1", "a")}), Ids{});
    EXPECT_EQ(tracker.readings().size(), 1u);
}

TEST_F(AgentStatusTrackerTest, ChangesAskForSettlingAndConfirmingReads) {
    tracker.terminalsToRead({terminal("%1", "a")});
    tracker.read("%1", "busy");
    tracker.terminalsToRead({terminal("%1", "a")});
    tracker.read("%1", "busy");
    ASSERT_EQ(tracker.terminalsToRead({terminal("%1", "a")}), Ids{});

    // A changed activity: read now and once more.
    EXPECT_EQ(tracker.terminalsToRead({terminal("%1", "a", "2")}), Ids{"%1"});
    tracker.read("%1", "busy");
    // The streak is already 2, so this request does not come from confirming. It is the second
    // read that follows a changed activity, to catch a screen that was still being drawn during
    // the first.
    EXPECT_EQ(tracker.terminalsToRead({terminal("%1", "a", "2")}), Ids{"%1"});
    tracker.read("%1", "busy");
    EXPECT_EQ(tracker.terminalsToRead({terminal("%1", "a", "2")}), Ids{});
    EXPECT_EQ(reading("%1")->streak, 2);

    // A different state starts over and asks for a confirming read.
    auto changedTitle = terminal("%1", "a", "2");
    changedTitle.title = "other";
    EXPECT_EQ(tracker.terminalsToRead({changedTitle}), Ids{"%1"});
    tracker.read("%1", "allow?");
    EXPECT_EQ(reading("%1"), (ScreenReading{State::blocked, 1, true, false}));
    EXPECT_EQ(tracker.terminalsToRead({changedTitle}), Ids{"%1"});

    // A read that did not happen is asked for again.
    EXPECT_EQ(tracker.terminalsToRead({changedTitle}), Ids{"%1"});
}

TEST_F(AgentStatusTrackerTest, PositiveFlagAndFallbacks) {
    tracker.terminalsToRead({terminal("%1", "a"), terminal("%2", "b"), terminal("%3", "a")});
    tracker.read("%1", "nothing here");
    tracker.read("%2", "nothing here");
    tracker.read("%3", "odd");
    // No rule matches %1 and the result falls back to idle. Set "a" has an idle rule that could
    // have matched, so the flag is false; set "b" has none, so there the same fallback counts as
    // positive.
    EXPECT_EQ(reading("%1"), (ScreenReading{State::idle, 1, false, false}));
    EXPECT_EQ(reading("%2"), (ScreenReading{State::idle, 1, true, false}));
    // The rule "odd" matches but names no state, which also gives idle without the positive flag.
    EXPECT_EQ(reading("%3"), (ScreenReading{State::idle, 1, false, false}));

    // Same state, different positive flag: a new reading.
    tracker.terminalsToRead({terminal("%1", "a")});
    tracker.read("%1", "prompt");
    EXPECT_EQ(reading("%1"), (ScreenReading{State::idle, 1, true, false}));
}

TEST_F(AgentStatusTrackerTest, StreaksStopAtTwoAndSkippingRulesKeepTheReading) {
    tracker.terminalsToRead({terminal("%1", "a")});
    tracker.read("%1", "busy");
    tracker.terminalsToRead({terminal("%1", "a")});
    // Both "busy" and "redraw" match, and the priority of 9 puts the skipping rule first, so the
    // streak stays at 1.
    tracker.read("%1", "redraw busy");
    EXPECT_EQ(reading("%1"), (ScreenReading{State::working, 1, true, false}));
    // The pending confirmation was cleared by the read.
    EXPECT_EQ(tracker.terminalsToRead({terminal("%1", "a")}), Ids{});
    for (int i = 0; i < 4; ++i) {
        // Activities "0" to "3" each differ from the one before, the initial "1" included, so
        // every round brings a due read.
        tracker.terminalsToRead({terminal("%1", "a", std::to_string(i))});
        tracker.read("%1", "busy");
    }
    EXPECT_EQ(reading("%1")->streak, 2);
}

TEST_F(AgentStatusTrackerTest, MissingTerminalsAreKeptForTwoPolls) {
    tracker.terminalsToRead({terminal("%1", "a")});
    tracker.read("%1", "busy");
    tracker.terminalsToRead({});
    // A terminal that is listed without an agent counts as missing, just like one left out of the
    // poll.
    tracker.terminalsToRead({terminal("%1", std::nullopt)});
    EXPECT_TRUE(reading("%1"));
    // Back within two polls: the reading is kept.
    tracker.terminalsToRead({terminal("%1", "a")});
    EXPECT_EQ(reading("%1")->state, State::working);

    tracker.terminalsToRead({});
    tracker.terminalsToRead({});
    EXPECT_TRUE(reading("%1"));
    // The third missed poll in a row drops the reading. The two misses before the return above are
    // not added, since being seen again starts the count anew.
    tracker.terminalsToRead({});
    EXPECT_FALSE(reading("%1"));
    EXPECT_EQ(tracker.terminalsToRead({terminal("%1", "a")}), Ids{"%1"});
    EXPECT_FALSE(reading("%1"));
}

TEST_F(AgentStatusTrackerTest, AgentChangesDuplicatesUnknownIdsAndOrder) {
    tracker.terminalsToRead({terminal("%1", "a")});
    tracker.read("%1", "busy");
    tracker.terminalsToRead({terminal("%1", "a")});
    tracker.read("%1", "busy");
    // Another agent with its own rules (even one sharing the rule set) starts over.
    EXPECT_EQ(tracker.terminalsToRead({terminal("%1", "a2")}), Ids{"%1"});
    EXPECT_FALSE(reading("%1"));

    // Only the first of two terminals with one id counts.
    tracker.terminalsToRead({terminal("%1", "a2")});
    tracker.read("%1", "busy");
    tracker.terminalsToRead({terminal("%1", "a2")});
    tracker.read("%1", "busy");
    // Were the second entry used, its other agent and activity would make %1 due again.
    EXPECT_EQ(tracker.terminalsToRead({terminal("%1", "a2"), terminal("%1", "b", "new")}), Ids{});

    tracker.read("%9", "busy");
    EXPECT_FALSE(reading("%9"));

    auto ids = tracker.terminalsToRead(
        {terminal("%1", "a2"), terminal("%2", "a"), terminal("%10", "a"), terminal("%b", "a")});
    // %1 is quiet by now, and the new ids come back sorted as text, not by number or by order of
    // input, so %10 stands before %2.
    EXPECT_EQ(ids, (Ids{"%10", "%2", "%b"}));
}

} // namespace
} // namespace quorvane
