/*
 * Checks what the deck's actions do when a key press or a trigger runs them: page changes,
 * programs, plugin calls, opening things, marks and conditionals. A test first builds the
 * controller with make, feeds it values through update, and then starts actions with press, which
 * goes through key down and key up, or with trigger, which calls performActions directly. Both
 * drain the loop before they return, so the outcome can be read at once from the recorded calls,
 * the deck log, the key labels or the failure text.
 */
#include "ControllerFixture.h"
#include "Support/FakeLauncher.h"
#include "Support/FileText.h"

namespace quorvane::testing {
namespace {

using namespace std::chrono_literals;

class ActionsTest : public ControllerFixture {
protected:
    // Runs `actions` as a trigger would and returns the failure text, or none.
    std::optional<std::string> trigger(std::vector<Action> actions) {
        std::optional<std::string> failure;
        // The coroutine works on this frame's variables by reference. That holds because drain
        // runs it to its end before the function returns.
        auto body = [&]() -> Awaitable<void> {
            try {
                co_await controller->performActions(actions, std::nullopt, std::nullopt, {});
            } catch (const Command::Failure& error) {
                failure = error.description();
            }
        };
        asio::co_spawn(io, body(), asio::detached);
        drain();
        return failure;
    }

    // Lets the real deck decoder parse the list by wrapping it in a one-key deck: "['ok']" becomes
    // "{ pages: { home: [{ press: ['ok'] }] } }", and that key's press list is returned.
    static std::vector<Action> actionsOf(const std::string& list) {
        auto file = DeckFile::decode("{ pages: { home: [{ press: " + list + " }] } }");
        return *file.pages.at("home").keys.at(0).press;
    }
};

TEST_F(ActionsTest, PageGoesThereAndBackHomeAndFailsForAMissingPage) {
    make(
        "{ pages: { home: [{ press: [{ page: 'two' }] }, { press: [{ page: 'nope' }, 'p.after'] }],"
        " two: [{ press: [{ page: 'two' }] }] } }");
    press("pages.home[0]");
    EXPECT_EQ(controller->currentPage("phone"), "two");
    // Pressing a key for the page already shown toggles back to home.
    press("pages.two[0]");
    EXPECT_EQ(controller->currentPage("phone"), "home");

    press("pages.home[1]");
    EXPECT_EQ(controller->currentPage("phone"), "home");
    // The missing page ended the list, so 'p.after' was never performed.
    EXPECT_TRUE(performed.empty());
    EXPECT_NE(deckLog().find(" pages.home[1] failed: there's no page \"nope\"\n"),
              std::string::npos);
    EXPECT_EQ(keyOf(deckOf(), "pages.home[1]")->label, "ALERT");
}

TEST_F(ActionsTest, ATriggersPageSendsEveryPhoneThereAndRestartsReturnHome) {
    make("{ pages: { home: [{ press: [{ page: 'two' }] }], two: { keys: [], returnHome: 5 } } }");
    press("pages.home[0]", {}, "on-two");
    // Asking for a deck makes this phone known to the controller without any key press.
    deckOf("idle");
    Clock::time_point before = Clock::now();
    // Unlike a key press, a trigger's page doesn't toggle: the phone already on "two" stays there.
    EXPECT_EQ(trigger(actionsOf("[{ page: 'two' }]")), std::nullopt);
    EXPECT_EQ(controller->currentPage("on-two"), "two");
    EXPECT_EQ(controller->currentPage("idle"), "two");
    // The clock was read before the trigger ran, so this moment is less than the 5 seconds of
    // returnHome after the move.
    controller->tick(before + 4s);
    EXPECT_EQ(controller->currentPage("idle"), "two");
    EXPECT_EQ(trigger(actionsOf("[{ page: 'gone' }]")), "there's no page \"gone\"");
}

TEST_F(ActionsTest, RunGetsItsFactsOnStandardInputAndInItsEnvironment) {
    make("{ pages: { home: [{ repeat: 'workspaces', press: [{ run: ['sh', '-c',"
         " 'cat > input; echo \"$QUORVANE_PAGE|$QUORVANE_PHONE|$QUORVANE_KEY|$PWD\" > env'] }] }] "
         "} }");
    // The id contains a slash on purpose. The key's id is made of its place in the deck, the
    // plugin and the item id, here pages.home[0] + tmux + w/1, and must survive the extra slash.
    Value item = Value::Object{{"id", "w/1"}, {"n", 2}};
    controller->update({{"tmux", Value::Object{{"workspaces", Value::Array{item}}}}}, {},
                       std::string("tmux"), {});
    press("pages.home[0]/tmux/w/1");
    // The text is compared exactly, so the order of the members counts as well: item, key, page,
    // phone.
    EXPECT_EQ(
        fileText(folder / "input"),
        R"({"item":{"id":"w/1","n":2},"key":"pages.home[0]/tmux/w/1","page":"home","phone":"phone"})");
    // The last part is the program's working directory, which has to be the deck folder.
    EXPECT_EQ(fileText(folder / "env"),
              "home|phone|pages.home[0]/tmux/w/1|" + folder.string() + "\n");

    // Doubled braces reach the shell as single ones. The form ${NAME-unset} prints "unset" only
    // for a variable that doesn't exist, so one that is merely empty would be noticed.
    EXPECT_EQ(
        trigger(actionsOf("[{ run: ['sh', '-c', 'cat > input;"
                          " echo \"${{QUORVANE_PAGE-unset}}${{QUORVANE_KEY-unset}}\" > env'] }]")),
        std::nullopt);
    EXPECT_EQ(fileText(folder / "input"), "{}");
    EXPECT_EQ(fileText(folder / "env"), "unsetunset\n");
}

TEST_F(ActionsTest, RunLogsItsLast2000CharactersOrItsFailure) {
    make("{ pages: { home: [] } }");
    // Prints 5000 characters, 4999 zeros and a 7, with no line end. The last 2000 are therefore
    // 1999 zeros and the 7, and the log adds the newline.
    EXPECT_EQ(trigger(actionsOf("[{ run: ['sh', '-c', 'printf \"%05000d\" 7'] }]")), std::nullopt);
    std::string log = deckLog();
    std::string ran = " a trigger ran sh -c printf \"%05000d\" 7\n";
    auto at = log.find(ran);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.substr(at + ran.size()), std::string(1999, '0') + "7\n");

    EXPECT_EQ(trigger(actionsOf("[{ run: ['true'] }]")), std::nullopt);
    // A program without output leaves just its own line, with no blank line after it.
    EXPECT_TRUE(deckLog().ends_with(" a trigger ran true\n")) << deckLog();

    auto failure = trigger(actionsOf("[{ run: ['sh', '-c', 'echo bad >&2; exit 1'] }]"));
    EXPECT_EQ(failure, "sh -c: bad");
    // The "ran" line is written for success only; a failed run shows up through its failure text.
    EXPECT_EQ(deckLog().find("ran sh -c echo bad"), std::string::npos);

    auto late = trigger(actionsOf("[{ run: ['sleep', '5'], timeout: 0.3 }]"));
    ASSERT_TRUE(late);
    EXPECT_NE(late->find("timed out"), std::string::npos) << *late;
}

TEST_F(ActionsTest, TheReportOfAFailedTriggerNamesATrigger) {
    make("{ pages: { home: [] }, triggers: [{ when: 'p.on', do: [{ run: ['false'] }, 'p.after'] }] "
         "}");
    controller->update({{"p", Value::Object{{"on", true}}}}, {}, std::nullopt, {});
    drain();
    // The program wrote nothing to its error output, so the exit code is reported instead. The
    // failure also keeps 'p.after' from running.
    EXPECT_NE(deckLog().find(" a trigger failed: false: exit 1\n"), std::string::npos) << deckLog();
    EXPECT_TRUE(performed.empty());
}

TEST_F(ActionsTest, PluginArgumentsAreTypedByASinglePlaceholder) {
    make("{ pages: { home: [] } }");
    std::filesystem::create_directories(home.path() / "code");
    // The last argument lists tmux as a tool and leaves p out, which decides how each one's 'new'
    // treats a folder below.
    controller->update({{"p", Value::Object{{"n", 3}, {"o", Value::Object{{"a", true}}}}}}, {},
                       std::nullopt, {{"tmux", "tmux"}});
    struct Case {
        std::string action;
        std::string call;
    };
    // A lone placeholder passes the value with its type, so '{p.n}' gives the number 3, while text
    // around it makes a string, "n=3". A missing value becomes null. '~/code' stays as written for
    // p, but for the tool tmux it becomes the full path of an existing folder.
    const std::vector<Case> cases{
        {"'p.go'", "p.go(null)"},
        {"{ 'p.go': '{p.n}' }", "p.go(3)"},
        {"{ 'p.go': 'n={p.n}' }", "p.go(\"n=3\")"},
        {"{ 'p.go': '{p.o}' }", "p.go({\"a\":true})"},
        {"{ 'p.go': '{p.missing}' }", "p.go(null)"},
        {"{ 'p.new': '~/code' }", "p.new(\"~/code\")"},
        {"{ 'tmux.new': '~/code' }", "tmux.new(\"" + (home.path() / "code").string() + "\")"},
        {"{ 'tmux.new': '{p.missing}' }", "tmux.new(null)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        performed.clear();
        EXPECT_EQ(trigger(actionsOf("[" + c.action + "]")), std::nullopt);
        EXPECT_EQ(performed, std::vector<std::string>{c.call});
    }
    EXPECT_EQ(trigger(actionsOf("[{ 'tmux.new': '~/none' }]")),
              "there's no folder ~/none on this computer");
}

TEST_F(ActionsTest, NewTakesTheBindingsToolOrTheChosenOne) {
    make("{ pages: { home: [] } }");
    EXPECT_EQ(trigger(actionsOf("['new']")),
              "no tool to open a tab in: choose one in Quorvane's menu");
    controller->update({}, {}, std::string("tmux"), {});
    EXPECT_EQ(trigger(actionsOf("[{ new: '' }]")), std::nullopt);
    EXPECT_EQ(trigger(actionsOf("[{ new: '~/missing' }]")),
              "there's no folder ~/missing on this computer");
    // Just one call was recorded: the run without a tool and the run with a missing folder both
    // failed before reaching perform.
    EXPECT_EQ(performed, std::vector<std::string>{"tmux.new(null)"});

    // Until the coordinator sets it, perform knows no plugin.
    controller->perform = DeckController::defaultPerform;
    EXPECT_EQ(trigger(actionsOf("['rex.go']")), "there's no plugin rex");
}

TEST_F(ActionsTest, FocusAddressesTheItemsPluginAndDoesNothingWithoutOne) {
    make("{ pages: { home: [{ repeat: 'workspaces', press: ['focus'] },"
         " { repeat: 'elsewhere', press: ['focus'] }, { press: ['focus'] }] } }");
    // With tmux chosen, its items fill 'workspaces', and those of agents land in 'elsewhere', so
    // the two repeats cover both sources.
    controller->update(
        {{"tmux", Value::Object{{"workspaces", Value::Array{Value::Object{{"id", "1"}}}}}},
         {"agents", Value::Object{{"workspaces", Value::Array{Value::Object{{"id", "a"}}}}}}},
        {}, std::string("tmux"), {});
    press("pages.home[0]/tmux/1");
    press("pages.home[1]/agents/a");
    press("pages.home[2]");
    EXPECT_EQ(trigger(actionsOf("['focus']")), std::nullopt);
    // An item of the chosen tool is addressed by its bare id, one from agents by an object with
    // "agent" set to true. The key without an item and the trigger add no call.
    EXPECT_EQ(performed, (std::vector<std::string>{"tmux.focus(\"1\")",
                                                   "agents.focus({\"agent\":true,\"id\":\"a\"})"}));
    // No label means no ALERT: a focus without an item isn't a failure.
    EXPECT_EQ(keyOf(deckOf(), "pages.home[2]")->label, std::nullopt);
}

TEST_F(ActionsTest, OkAndAlertMarkTheKeyAndTheLaterMarkWins) {
    make("{ pages: { home: [{ press: ['ok'] }, { press: ['ok', 'alert'] }] } }");
    press("pages.home[0]");
    press("pages.home[1]");
    Deck deck = deckOf();
    EXPECT_EQ(keyOf(deck, "pages.home[0]")->label, "OK");
    EXPECT_EQ(keyOf(deck, "pages.home[1]")->label, "ALERT");
    // Asks for the deck as it will look two seconds on, when the mark has run out, instead of
    // waiting.
    EXPECT_EQ(controller->deck("phone", Clock::now() + 2s).keys[0]->label, std::nullopt);
    changes = 0;
    // A trigger has no key to mark, so both actions succeed and report no change.
    EXPECT_EQ(trigger(actionsOf("['ok', 'alert']")), std::nullopt);
    EXPECT_EQ(changes, 0);
}

TEST_F(ActionsTest, ConditionalsRunTheChosenListAndItsFailureEndsTheRun) {
    make("{ pages: { home: [] } }");
    controller->update({{"p", Value::Object{{"on", true}}}}, {}, std::nullopt, {});
    // A name without a value counts as false. With no else list nothing is run for the
    // conditional, and the run goes on to 'p.next'.
    EXPECT_EQ(trigger(actionsOf("[{ if: 'p.off', do: ['p.then'] }, 'p.next']")), std::nullopt);
    // The failure inside the chosen list skips the rest of that list and of the outer one, so
    // neither 'p.never' is reached.
    EXPECT_EQ(trigger(actionsOf("[{ if: 'p.on', do: ['p.then', { page: 'x' }, 'p.never'],"
                                " else: ['p.else'] }, 'p.never']")),
              "there's no page \"x\"");
    EXPECT_EQ(performed, (std::vector<std::string>{"p.next(null)", "p.then(null)"}));
}

TEST_F(ActionsTest, OpenGoesThroughTheDesktopOpenerAndRefusesOptionLikeTargets) {
    make("{ pages: { home: [] } }");
    // The user's own entries, where the action looks an application's name up.
    FakeLauncher launcher(home.path() / ".local" / "share");
    launcher.entry("org.example.Files", "Files");
    controller->opener = launcher.opener();

    controller->update({{"p", Value::Object{{"t", "-rf"}}}}, {}, std::nullopt, {});
    EXPECT_EQ(trigger(actionsOf("[{ open: 'https://example.com/a' }]")), std::nullopt);
    EXPECT_EQ(trigger(actionsOf("[{ open: '~/notes' }]")), std::nullopt);
    EXPECT_EQ(trigger(actionsOf("[{ open: 'Files' }]")), std::nullopt);
    // The check applies to the filled-in text: the template begins with "{", but its result "-rf"
    // begins with "-".
    EXPECT_EQ(trigger(actionsOf("[{ open: '{p.t}' }]")),
              "can't open \"-rf\": it begins with \"-\"");
    const std::string handler = FakeLauncher::handler;
    // The web address is handed over unchanged, the ~ path in full although nothing was created
    // there, and the application's name as the id of its desktop entry. The refused target leaves
    // no line.
    EXPECT_EQ(launcher.launched(3), handler + " https://example.com/a\n" + handler + " " +
                                        (home.path() / "notes").string() + "\norg.example.Files\n");
}

} // namespace
} // namespace quorvane::testing
