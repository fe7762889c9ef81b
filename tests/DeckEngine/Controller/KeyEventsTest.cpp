/*
 * Feeds key downs, ups and cancels to a controller and compares the actions it ran, collected in
 * performed, with the expected ones. A down and its up are matched by the key id, which starts
 * with a deck generation, and by the phone. Since keyDown, keyUp and tick take the time as an
 * argument, seconds of holding can be tested without waiting for them. Tests that call keyDown and
 * keyUp themselves run drain() before they read performed, while those that go through press()
 * read it directly.
 */
#include "ControllerFixture.h"

namespace quorvane::testing {
namespace {

using namespace std::chrono_literals;

class KeyEventsTest : public ControllerFixture {
protected:
    // The tests pick these keys by index: 0 has all four action lists, 1 only press, 2 none and 3
    // only up.
    static constexpr const char* recording =
        "{ pages: { home: [{ down: ['p.down'], press: ['p.press'], hold: ['p.hold'],"
        " up: ['p.up'] }, { press: ['p.press'] }, {}, { up: ['p.up'] }] } }";
};

TEST_F(KeyEventsTest, HoldOrPressByTheTimeHeldThenUp) {
    struct Case {
        std::chrono::milliseconds held;
        std::string key;
        std::vector<std::string> calls;
    };
    // The first two cases bracket the limit: 490 ms is still a press, 500 ms is already a hold.
    // Key 1 has no hold actions, so even 3 s runs its press.
    const std::vector<Case> cases{
        {490ms, "pages.home[0]", {"p.down(null)", "p.press(null)", "p.up(null)"}},
        {500ms, "pages.home[0]", {"p.down(null)", "p.hold(null)", "p.up(null)"}},
        {3000ms, "pages.home[1]", {"p.press(null)"}},
    };
    make(recording);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held.count());
        // One controller serves all the cases, so the calls of the case before must be dropped.
        performed.clear();
        press(c.key, c.held);
        EXPECT_EQ(performed, c.calls);
    }
}

TEST_F(KeyEventsTest, PressesOnAnOlderGenerationAreIgnored) {
    make(recording);
    controller->load(DeckFile::decode("{ pages: { home: [{ title: 'x' }] } }"));
    controller->load(DeckFile::decode(recording));
    deckOf();
    Clock::time_point at = Clock::now();
    // The two loads after make() bring the current ids to 2/, so 1/ names a key of the title-only
    // deck that has been replaced since.
    EXPECT_FALSE(controller->keyDown({.key = "1/pages.home[0]", .phone = "phone"}, at));
    EXPECT_FALSE(controller->keyUp({.key = "1/pages.home[0]", .phone = "phone"}, at));
    EXPECT_TRUE(controller->keyDown({.key = "2/pages.home[0]", .phone = "phone"}, at));
    drain();
    EXPECT_EQ(performed, (std::vector<std::string>{"p.down(null)"}));
    // Unknown phones and keys are ignored.
    EXPECT_FALSE(controller->keyDown({.key = "2/pages.home[0]", .phone = "stranger"}, at));
    // The home page has four keys, so index 9 names none.
    EXPECT_FALSE(controller->keyDown({.key = "2/pages.home[9]", .phone = "phone"}, at));
    EXPECT_FALSE(controller->keyUp({.key = "2/pages.home[9]", .phone = "phone"}, at));
    EXPECT_FALSE(controller->keyCancel({.key = "2/pages.home[0]", .phone = "stranger"}));
}

TEST_F(KeyEventsTest, CancelRunsOnlyUpAndKeepsLastPress) {
    make("{ pages: { home: [{ press: [{ page: 'two' }] }],"
         " two: { keys: [{ press: ['p.press'], up: ['p.up'] }, {}], returnHome: 10 } } }");
    press("pages.home[0]");
    Clock::time_point pressed = Clock::now();
    // The press above moved the phone to page two, so the key is looked up in the deck as it is
    // after that.
    PhoneKey key{.key = keyOf(deckOf(), "pages.two[0]")->id, .phone = "phone"};
    controller->keyDown(key, pressed + 8s);
    // The first cancel takes the held entry away. The second cancel and the late up find nothing,
    // so p.up runs once and p.press not at all.
    EXPECT_TRUE(controller->keyCancel(key));
    EXPECT_FALSE(controller->keyCancel(key));
    EXPECT_FALSE(controller->keyUp(key, pressed + 9s));
    drain();
    EXPECT_EQ(performed, (std::vector<std::string>{"p.up(null)"}));
    // The down at +8 s counts; the cancel did not move lastPress.
    controller->tick(pressed + 17s);
    // returnHome counts its 10 s from the down at 8 s: at 17 s only 9 s have passed, at 18 s all
    // ten. Counted from the first press, the page would have changed at 10 s.
    EXPECT_EQ(controller->currentPage("phone"), "two");
    controller->tick(pressed + 18s);
    EXPECT_EQ(controller->currentPage("phone"), "home");
}

TEST_F(KeyEventsTest, AReleaseWithNothingToRunStartsNoTaskButIsRecorded) {
    make(recording);
    PhoneKey key{.key = keyOf(deckOf(), "pages.home[2]")->id, .phone = "phone"};
    Clock::time_point at = Clock::now();
    // False does not mean an unknown key here: the key is in the current deck but has no actions
    // to start.
    EXPECT_FALSE(controller->keyDown(key, at));
    EXPECT_FALSE(controller->keyUp(key, at));
    // The entry is gone: a second up finds nothing, and a cancel neither.
    PhoneKey up{.key = keyOf(deckOf(), "pages.home[3]")->id, .phone = "phone"};
    controller->keyDown(up, at);
    EXPECT_TRUE(controller->keyUp(up, at));
    EXPECT_FALSE(controller->keyUp(up, at));
    drain();
    EXPECT_EQ(performed, (std::vector<std::string>{"p.up(null)"}));
}

TEST_F(KeyEventsTest, AFailingPressKeepsUpFromRunningAndMarksTheKey) {
    make(recording);
    failing = {"p.press"};
    std::vector<Log::Entry> logged;
    auto previous = Log::setObserver([&](const Log::Entry& entry) { logged.push_back(entry); });
    press("pages.home[0]");
    // Put back before the checks, because the observer refers to the local logged and the ASSERT
    // below can leave the test early.
    Log::setObserver(previous);
    EXPECT_EQ(performed, (std::vector<std::string>{"p.down(null)", "p.press(null)"}));
    // The deck log keeps the full reason, while the log entry checked below has <private> in its
    // place.
    EXPECT_NE(deckLog().find(" pages.home[0] failed: press went wrong\n"), std::string::npos)
        << deckLog();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].level, Log::Level::error);
    EXPECT_EQ(logged[0].category, "deck");
    EXPECT_EQ(logged[0].message, "pages.home[0] failed: <private>");
    EXPECT_EQ(keyOf(deckOf(), "pages.home[0]")->label, "ALERT");
}

TEST_F(KeyEventsTest, TheReleaseWaitsForTheDownActionsAndUsesTheBindingOfTheDown) {
    // The down takes 0.3 s and the up follows at once, so "press" would reach the file first if
    // the release did not wait.
    make("{ pages: { home: [{ down: [{ run: ['sh', '-c', 'sleep 0.3; echo down >> order'] }],"
         " press: [{ run: ['sh', '-c', 'echo press >> order'] }, 'new'] }] } }");
    PhoneKey key{.key = keyOf(deckOf(), "pages.home[0]")->id, .phone = "phone"};
    Clock::time_point at = Clock::now();
    controller->keyDown(key, at);
    // A new deck file and a chosen tool between down and up change nothing of this press.
    controller->load(DeckFile::decode("{ pages: { home: [{ press: ['p.other'] }] } }"));
    controller->update({}, {}, std::string("tmux"), {});
    EXPECT_TRUE(controller->keyUp(key, at + 10ms));
    drain();
    EXPECT_EQ(fileText(folder / "order"), "down\npress\n");
    // Pressed with no tool chosen and no tool of its own: new takes the tool chosen now.
    EXPECT_EQ(performed, (std::vector<std::string>{"tmux.new(null)"}));
    EXPECT_NE(deckLog().find(" pages.home[0] ran sh -c echo press >> order\n"), std::string::npos)
        << deckLog();
}

TEST_F(KeyEventsTest, TheToolChosenAtTheDownStaysWithThePress) {
    make("{ pages: { home: [{ press: ['new'] }] } }");
    controller->update({}, {}, std::string("tmux"), {});
    PhoneKey key{.key = keyOf(deckOf(), "pages.home[0]")->id, .phone = "phone"};
    Clock::time_point at = Clock::now();
    controller->keyDown(key, at);
    // Unlike in the test above, a tool was already chosen at the down, so choosing another one now
    // does not redirect new.
    controller->update({}, {}, std::string("rex"), {});
    controller->keyUp(key, at);
    drain();
    EXPECT_EQ(performed, (std::vector<std::string>{"tmux.new(null)"}));
}

TEST_F(KeyEventsTest, ASecondDownReplacesTheHeldEntry) {
    make(recording);
    PhoneKey key{.key = keyOf(deckOf(), "pages.home[0]")->id, .phone = "phone"};
    Clock::time_point at = Clock::now();
    controller->keyDown(key, at);
    controller->keyDown(key, at + 1s);
    // Measured from the first down this would be 1.2 s and run p.hold.
    controller->keyUp(key, at + 1200ms);
    // Both downs share one entry, and the up before has used it.
    EXPECT_FALSE(controller->keyUp(key, at + 1300ms));
    drain();
    // Held 0.2 s from the second down: a press.
    EXPECT_EQ(performed, (std::vector<std::string>{"p.down(null)", "p.down(null)", "p.press(null)",
                                                   "p.up(null)"}));
}

} // namespace
} // namespace quorvane::testing
