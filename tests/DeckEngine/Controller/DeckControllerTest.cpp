/*
 * Checks the controller's state: how update merges plugin values into what templates read, when
 * changes and triggers are reported, how key ids and the phones' pages fare on a reload, and how
 * passing time sends phones home and ends marks. A test builds the controller with make, changes
 * it through update, load, press or tick, and reads it back through deck, variables or
 * currentPage. Points in time are arguments, so tests look ahead by adding to a clock reading
 * instead of waiting. Actions run on the loop, so recorded calls are checked after drain.
 */
#include "ControllerFixture.h"

namespace quorvane::testing {
namespace {

using namespace std::chrono_literals;

class DeckControllerTest : public ControllerFixture {};

// Builds the value a tool plugin would report. The array takes values of any kind, which lets a
// test mix in entries that aren't objects.
Value tool(bool running, Value::Array workspaces) {
    return Value::Object{{"running", running}, {"workspaces", std::move(workspaces)}};
}

TEST_F(DeckControllerTest, RootHoldsValuesTheChosenToolsWorkspacesAndElsewhere) {
    make("{ pages: { home: [] } }");
    Value mine = Value::Object{{"id", "m"}, {"status", "idle"}};
    // Carries its own "selected" and "tool", to show that both are overwritten in the merged list:
    // it comes out with false and "rex".
    Value chosen = Value::Object{{"id", "c"}, {"selected", true}, {"tool", "own"}};
    // Only a boolean true counts as running, so cmux with 1 and herdr with "true" contribute
    // nothing. The entry whose status is "none" is dropped, while a status of 4 is kept. agents
    // has no running flag, yet its entries are included.
    std::map<std::string, Value> values{
        {"tmux", tool(true, {mine})},
        {"rex", tool(true, {chosen, Value::Object{{"id", "gone"}, {"status", "none"}},
                            Value::Object{{"id", "odd"}, {"status", 4}}, "bare", 7})},
        {"cmux", Value::Object{{"running", 1}, {"workspaces", Value::Array{mine}}}},
        {"herdr", Value::Object{{"running", "true"}, {"workspaces", Value::Array{mine}}}},
        {"agents", Value::Object{{"workspaces", Value::Array{Value::Object{{"id", "a"}}, "x"}}}},
    };
    std::vector<DeckController::Tool> tools{
        {"tmux", "tmux"}, {"rex", "Rex"}, {"cmux", "cmux"}, {"herdr", "herdr"}};

    controller->update(values, {}, std::nullopt, tools);
    Value root = controller->variables().member("values");
    // Without a chosen tool this list is empty, and the items of every running tool go elsewhere.
    EXPECT_EQ(root.member("workspaces"), Value(Value::Array{}));
    EXPECT_EQ(root.member("rex"), values.at("rex"));
    // The order follows the list of tools, tmux before rex, with agents last, not the alphabetical
    // order of the map. Objects from tools gain tool, app and selected; those from agents gain
    // only tool; anything that isn't an object passes unchanged.
    Value::Array elsewhere{
        Value::Object{{"id", "m"},
                      {"status", "idle"},
                      {"tool", "tmux"},
                      {"app", "tmux"},
                      {"selected", false}},
        Value::Object{{"id", "c"}, {"selected", false}, {"tool", "rex"}, {"app", "Rex"}},
        Value::Object{
            {"id", "odd"}, {"status", 4}, {"tool", "rex"}, {"app", "Rex"}, {"selected", false}},
        "bare",
        7,
        Value::Object{{"id", "a"}, {"tool", "agents"}},
        "x",
    };
    EXPECT_EQ(root.member("elsewhere"), Value(elsewhere));

    controller->update(values, {}, std::string("tmux"), tools);
    root = controller->root();
    // The chosen tool's item is left as reported, without the added members.
    EXPECT_EQ(root.member("workspaces"), Value(Value::Array{mine}));
    // Seven entries were elsewhere before; the one from tmux has moved out, which leaves 6.
    EXPECT_EQ(root.member("elsewhere").member("count"), Value(6));
}

TEST_F(DeckControllerTest, UpdateAndPreviewCallOnChangeOnlyForChanges) {
    make("{ pages: { home: [] } }");
    controller->update({{"p", 1}}, {}, std::nullopt, {});
    controller->update({{"p", 1}}, {}, std::nullopt, {});
    EXPECT_EQ(changes, 1);
    // The values are the same, but the set in the second argument differs, and that alone counts
    // as a change.
    controller->update({{"p", 1}}, {"p"}, std::nullopt, {});
    EXPECT_EQ(changes, 2);

    controller->setPreviewLayout(DeckLayout::grid(3, 2));
    controller->setPreviewLayout(DeckLayout::grid(3, 2));
    EXPECT_EQ(changes, 3);
    // Previewing the fit layout and having no preview are different states, so each step counts: 3
    // becomes 4, then 5.
    controller->setPreviewLayout(DeckLayout::fit());
    controller->setPreviewLayout(std::nullopt);
    EXPECT_EQ(changes, 5);
}

TEST_F(DeckControllerTest, KeyIdsCarryTheGenerationOfTheDeckFile) {
    make("{ layout: { columns: 2, rows: 1 }, pages: { home: [{ title: 'a' }], two: [] } }");
    EXPECT_EQ(deckOf().keys[0]->id, "0/pages.home[0]");
    controller->load(controller->file());
    EXPECT_EQ(changes, 1);
    // Loading an equal file keeps the generation, so key ids that phones already hold stay valid,
    // although a change has been counted.
    EXPECT_EQ(deckOf().keys[0]->id, "0/pages.home[0]");

    // Two differing files are loaded in a row, and each raises the generation even though no deck
    // was built in between: 0, 1, 2.
    controller->load(DeckFile::decode("{ pages: { home: [{ title: 'b' }] } }"));
    controller->load(DeckFile::decode("{ layout: { columns: 2, rows: 1 }, pages: { home: [] } }"));
    Deck deck = deckOf();
    // The id of an empty cell holds the page, the grid and the cell's index, so a cell of another
    // grid size gets another id.
    EXPECT_EQ(deck.keys[0]->id, "2/pages.home.empty/@2x1/0");
    ASSERT_TRUE(deck.turnedKeys);
    EXPECT_EQ(deck.turnedKeys->at(1)->id, "2/pages.home.empty/@2x1/1");
}

TEST_F(DeckControllerTest, PhonesOnAPageTheNewFileLacksGoHome) {
    make("{ pages: { home: [{ press: [{ page: 'two' }] }], two: [] } }");
    press("pages.home[0]");
    EXPECT_EQ(controller->currentPage("phone"), "two");
    // A reload alone doesn't move a phone; it goes home only when its page has disappeared.
    controller->load(controller->file());
    EXPECT_EQ(controller->currentPage("phone"), "two");
    controller->load(DeckFile::decode("{ pages: { home: [] } }"));
    EXPECT_EQ(controller->currentPage("phone"), "home");
}

TEST_F(DeckControllerTest, TriggersFireWhenTheirConditionTurnsTrue) {
    make("{ pages: { home: [] }, triggers: ["
         " { when: 'ci.failed', do: ['ci.report'] },"
         " { when: 'ci.failed', do: [] },"
         " { when: 'ci.started', do: ['ci.started'] }] }");
    controller->update({{"ci", Value::Object{{"started", true}}}}, {}, std::nullopt, {});
    drain();
    EXPECT_EQ(performed, (std::vector<std::string>{"ci.started(null)"}));

    performed.clear();
    // The condition of both 'ci.failed' triggers turns true here; the one with an empty list adds
    // no call. 'ci.started' was true already and doesn't fire again.
    controller->update({{"ci", Value::Object{{"started", true}, {"failed", true}}}}, {},
                       std::nullopt, {});
    // 1 and "yes" count as true too, so both conditions merely stay true and nothing fires a
    // second time.
    controller->update({{"ci", Value::Object{{"started", 1}, {"failed", "yes"}}}}, {}, std::nullopt,
                       {});
    drain();
    EXPECT_EQ(performed, (std::vector<std::string>{"ci.report(null)"}));

    // Loading evaluates without firing: a condition already true waits for a false first.
    performed.clear();
    controller->load(DeckFile::decode("{ pages: { home: [] }, triggers: ["
                                      " { when: 'ci.failed', do: ['ci.again'] }] }"));
    // 2 is as true as the "yes" held before the load, so the new trigger sees no turn.
    controller->update({{"ci", Value::Object{{"failed", 2}}}}, {}, std::nullopt, {});
    drain();
    EXPECT_TRUE(performed.empty());
    // Without the member the condition is false, which arms the trigger for the next update.
    controller->update({{"ci", Value::Object{}}}, {}, std::nullopt, {});
    controller->update({{"ci", Value::Object{{"failed", true}}}}, {}, std::nullopt, {});
    drain();
    EXPECT_EQ(performed, (std::vector<std::string>{"ci.again(null)"}));
}

TEST_F(DeckControllerTest, ATriggerThatIsTrueAtStartFiresOnlyAfterBeingFalse) {
    // The condition 'true' already holds when the controller is built and can never turn true.
    // 'p.on' has no value at that point, so it starts out false and the update fires it.
    make("{ pages: { home: [] }, triggers: [{ when: 'true', do: ['p.go'] },"
         " { when: 'p.on', do: ['p.on'] }] }");
    controller->update({{"p", Value::Object{{"on", true}}}}, {}, std::nullopt, {});
    drain();
    EXPECT_EQ(performed, (std::vector<std::string>{"p.on(null)"}));
}

TEST_F(DeckControllerTest, TickSendsPhonesHomeAfterReturnHomeAndDropsExpiredMarks) {
    make("{ pages: { home: [{ press: [{ page: 'two' }] }],"
         " two: { keys: [{ press: ['ok'] }], returnHome: 10 }, three: [] } }");
    Clock::time_point start = Clock::now();
    controller->deck("phone", start);
    press("pages.home[0]");
    ASSERT_EQ(controller->currentPage("phone"), "two");

    // The press set lastPress to about now; tick measures from it.
    Clock::time_point pressed = Clock::now();
    changes = 0;
    controller->tick(pressed + 5s);
    EXPECT_EQ(controller->currentPage("phone"), "two");
    EXPECT_EQ(changes, 0);
    // 11 seconds after the press is past the page's returnHome of 10; the tick at 5 seconds was
    // not.
    controller->tick(pressed + 11s);
    EXPECT_EQ(controller->currentPage("phone"), "home");
    EXPECT_EQ(changes, 1);

    controller->mark("pages.home[0]", Mark::ok);
    Clock::time_point marked = Clock::now();
    EXPECT_EQ(keyOf(controller->deck("phone", marked), "pages.home[0]")->label, "OK");
    // The extra 100 ms used below puts the reading clearly past the mark's end.
    Clock::time_point until = marked + 1500ms;
    EXPECT_EQ(keyOf(controller->deck("phone", until + 100ms), "pages.home[0]")->label,
              std::nullopt);
    changes = 0;
    // The mark hasn't run out at this moment, so the tick leaves it and reports nothing.
    controller->tick(marked);
    EXPECT_EQ(changes, 0);
    controller->tick(until + 100ms);
    EXPECT_EQ(changes, 1);
    // Asks again for a moment at which the mark used to show. The missing label proves that tick
    // removed the mark and that it isn't merely hidden by the time given.
    EXPECT_EQ(keyOf(controller->deck("phone", marked), "pages.home[0]")->label, std::nullopt);
}

TEST_F(DeckControllerTest, VariablesHoldValuesActionsAndReadyMadeKeys) {
    make("{ pages: { home: [] } }");
    controller->actions = {{"rex", {"focus", "new"}}, {"quiet", {}}};
    Value variables = controller->variables();
    EXPECT_EQ(variables.member("keys"), Value(Value::Object{}));
    EXPECT_EQ(
        variables.member("actions"),
        Value(Value::Object{{"rex", Value::Array{"focus", "new"}}, {"quiet", Value::Array{}}}));
    // Works on a copy of the current file, so the controller sees the ready-made key only through
    // load.
    DeckFile file = controller->file();
    file.readyMade["workspace"] = ReadyMadeKey{KeySpec{}, "/keys/workspace.json5"};
    controller->load(file);
    // Templates get each ready-made key's name with its path, not its contents.
    EXPECT_EQ(controller->variables().member("keys"),
              Value(Value::Object{{"workspace", "/keys/workspace.json5"}}));
    // The list exists even before any update, so a repeat over it finds an array.
    EXPECT_EQ(controller->variables().member("values").member("elsewhere"), Value(Value::Array{}));
}

TEST_F(DeckControllerTest, ResolveNewFolder) {
    make("{ pages: { home: [] } }");
    std::filesystem::create_directories(home.path() / "code");
    Expression::Scope scope{Value::Object{{"p", ""}}, std::nullopt};
    // No template at all means no folder, which is a null value and not a failure.
    EXPECT_EQ(controller->resolveNewFolder(std::nullopt, scope), Value());
    EXPECT_EQ(controller->resolveNewFolder(Template::parse("{p}"), scope), Value());
    EXPECT_EQ(controller->resolveNewFolder(Template::parse("~/code"), scope),
              Value((home.path() / "code").string()));
    try {
        controller->resolveNewFolder(Template::parse("~/none"), scope);
        FAIL() << "no failure";
    } catch (const Command::Failure& failure) {
        // The message quotes the path as it was written, with ~, not the expanded one.
        EXPECT_EQ(failure.description(), "there's no folder ~/none on this computer");
    }
    // A bare name is refused, although the home folder does contain a folder called code.
    EXPECT_THROW(controller->resolveNewFolder(Template::parse("code"), scope), Command::Failure);
}

TEST_F(DeckControllerTest, HomeKeyCountCountsTheFitLayoutOfHome) {
    make("{ layout: { columns: 4, rows: 4 }, dock: [{}, {}],"
         " pages: { home: { back: true, keys: [{ repeat: 'workspaces' }, {}] } } }");
    controller->update({{"tmux", Value::Object{{"workspaces",
                                                Value::Array{
                                                    Value::Object{{"id", "1"}},
                                                    Value::Object{{"id", "2"}},
                                                }}}}},
                       {}, std::string("tmux"), {});
    // Two repeated workspaces, the plain key, the back key and the two dock keys make 6. The 4 by
    // 4 grid of the deck's own layout, with its 16 cells, plays no part.
    EXPECT_EQ(controller->homeKeyCount(), 3u + 3u);
}

} // namespace
} // namespace quorvane::testing
