/*
 * Checks the status menu as text: StatusMenu::show takes a BridgeState, and a helper turns the
 * resulting QMenu into lines that are compared with a complete expected list. The two label
 * functions are tested on their own first. One menu object is shown a whole table of states in
 * turn, so anything left over from an earlier state would appear in a later list. Triggered items
 * end up in one of two records: the calls of FakeActions for the core, or a local list for the
 * pairing, settings and quit callbacks.
 */
#include "App/UI/StatusMenu.h"

#include "App/UI/FakeActions.h"
#include "App/UI/MenuTexts.h"
#include "App/UI/QtApp.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::ui;
using quorvane::testing::FakeActions;

namespace {

// The visible items of a menu as lines: "-" for a separator, "(text)" for a disabled item,
// "[x] " before a checked one, "text >" for a submenu.
std::vector<std::string> lines(QMenu* menu) {
    std::vector<std::string> out;
    for (auto* action : menu->actions()) {
        // Hidden actions remain in actions(), so without this skip the list would hold items the
        // user can't see.
        if (!action->isVisible()) {
            continue;
        }
        if (action->isSeparator()) {
            out.push_back("-");
            continue;
        }
        // Qt reads a single & as a shortcut mark and "&&" as a real ampersand, so "iPad && Co"
        // becomes "iPad & Co" here. text() returns a copy, so the menu keeps its own text.
        auto text = action->text().replace("&&", "&").toStdString();
        if (action->menu()) {
            text += " >";
        }
        if (action->isChecked()) {
            text = "[x] " + text;
        }
        // Parentheses come last and wrap the rest, so a disabled, checked item would read "([x]
        // text)".
        if (!action->isEnabled()) {
            text = "(" + text + ")";
        }
        out.push_back(text);
    }
    return out;
}

// Finds an item by its bare text, without the marks that lines adds, and includes hidden items. It
// returns the first match, or null if there is none; callers trigger the result directly, so their
// text must match exactly.
QAction* item(QMenu* menu, const std::string& text) {
    for (auto* action : menu->actions()) {
        if (action->text().replace("&&", "&").toStdString() == text) {
            return action;
        }
    }
    return nullptr;
}

// An error, if given, goes in the fourth field and stands beside the workspace count instead of
// replacing it.
BridgeState::Tool tool(std::string name, std::optional<int> workspaces,
                       std::optional<std::string> error = std::nullopt) {
    return {name, name, workspaces, std::move(error)};
}

} // namespace

TEST(StatusMenuTest, DeckShowsLabelFollowsTheSelectedToolOrNamesTheTools) {
    quorvane::testing::qtApp();
    // The default locale holds for the whole process. Fixing it keeps text formed through QLocale
    // the same on every machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        std::vector<BridgeState::Tool> tools;
        std::optional<BridgeState::Tool> selected;
        std::string label;
    };
    // Without a selected tool the label names the tools: one alone, two joined by "or", three with
    // a comma before "or" as well. With one, the count picks "workspace" or "workspaces", and an
    // error wins over the count: Rex has 2 workspaces but reads "can't read: timed out".
    const std::vector<Case> cases{
        {{}, std::nullopt, "No terminal tool on"},
        {{tool("tmux", std::nullopt)}, std::nullopt, "No tmux running"},
        {{tool("tmux", std::nullopt), tool("herdr", std::nullopt)},
         std::nullopt,
         "No tmux or herdr running"},
        {{tool("tmux", std::nullopt), tool("herdr", std::nullopt), tool("Rex", std::nullopt)},
         std::nullopt,
         "No tmux, herdr, or Rex running"},
        {{tool("tmux", std::nullopt)},
         tool("tmux", std::nullopt),
         "Deck shows tmux \u00B7 not running"},
        {{tool("tmux", 1)}, tool("tmux", 1), "Deck shows tmux \u00B7 1 workspace"},
        {{tool("tmux", 3)}, tool("tmux", 3), "Deck shows tmux \u00B7 3 workspaces"},
        {{tool("Rex", 2, "timed out")},
         tool("Rex", 2, "timed out"),
         "Deck shows Rex \u00B7 can't read: timed out"},
    };
    for (const auto& c : cases) {
        BridgeState state;
        state.tools = c.tools;
        state.selectedTool = c.selected;
        EXPECT_EQ(deckShowsLabel(state), c.label);
    }
}

TEST(StatusMenuTest, PhoneMenuTextSaysConnectedPairedOnADateOrEarlier) {
    quorvane::testing::qtApp();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // A live connection decides the text first; the pairing date matters only for a phone that
    // isn't connected, and a missing date reads as "earlier".
    EXPECT_EQ(phoneMenuText({"a", "Pixel", std::nullopt, true}), "Pixel \u00B7 connected");
    EXPECT_EQ(phoneMenuText({"a", "Pixel", std::nullopt, false}), "Pixel \u00B7 paired earlier");
    // This moment falls on 14 or 15 November 2023 in every time zone, so the year is the same
    // wherever the test runs.
    auto when = std::chrono::system_clock::from_time_t(1'700'000'000);
    auto text = phoneMenuText({"a", "Pixel", when, false});
    EXPECT_EQ(text.rfind("Pixel \u00B7 paired ", 0), 0u);
    EXPECT_EQ(text, "Pixel \u00B7 paired " + shortDateTime(when));
    EXPECT_NE(text.find("23"), std::string::npos) << text; // 14 Nov 2023
}

TEST(StatusMenuTest, ItemsAndTheirVisibilityFollowTheState) {
    quorvane::testing::qtApp();
    FakeActions fake;
    // The window callbacks are left empty because this test only reads the menu and triggers
    // nothing.
    StatusMenu menu(fake.actions(), {});
    auto ready = ListenerState::ready();
    PairedPhone pixel{"p1", "Pixel", std::nullopt, true};
    // The ampersand in the name checks that the menu escapes it; unescaped, Qt would take it as a
    // shortcut mark.
    PairedPhone ipad{"p2", "iPad & Co", std::nullopt, false};

    struct Case {
        std::string name;
        BridgeState state;
        std::vector<std::string> expected;
    };
    std::vector<Case> cases;
    {
        BridgeState s;
        // A default state has no ready listener, so pairing is disabled, and with no phones the
        // Forget submenu is absent.
        cases.push_back({"at start",
                         s,
                         {"No terminal tool on >", "-", "(Starting the phone connection\u2026)",
                          "(Pair a Phone\u2026)", "-", "Settings\u2026", "Quit Quorvane"}});
    }
    {
        BridgeState s;
        s.listenerState = ready;
        // Three phones are paired but only Pixel and Moto are connected, so only they get a line
        // in the main menu. The iPad appears in the Forget submenu alone.
        s.pairedPhones = {pixel, ipad, {"p3", "Moto", std::nullopt, true}};
        s.needsPairingSave = true;
        s.deckFileLoaded = false;
        s.pluginLines = {"weather: 12 s ago"};
        cases.push_back({"two phones connected, a save pending, deck broken, plugins",
                         s,
                         {"No terminal tool on >", "-", "(Pixel connected)", "(Moto connected)",
                          "Pair a Phone\u2026",
                          "(Phone access revoked. Couldn\u2019t update the pairing file.)",
                          "Retry Saving Pairings", "Forget a Phone >", "-",
                          "(deck.json didn't load: see deck.status.json)", "Your Plugins >",
                          "Settings\u2026", "Quit Quorvane"}});
    }
    {
        BridgeState s;
        s.listenerState = ready;
        // The problem takes the place of "(Pixel connected)" although that phone is connected.
        // Pairing stays enabled because the listener is still ready.
        s.serverProblem = "TLS setup failed: no key";
        s.pairedPhones = {pixel};
        cases.push_back(
            {"a server problem hides the phones",
             s,
             {"No terminal tool on >", "-", "(TLS setup failed: no key)", "Pair a Phone\u2026",
              "Forget a Phone >", "-", "Settings\u2026", "Quit Quorvane"}});
    }
    {
        BridgeState s;
        // The 4 comes back as the seconds in the text. While the listener retries, pairing is
        // disabled just as it is at start.
        s.listenerState = ListenerState::retrying(4, true);
        cases.push_back({"retrying",
                         s,
                         {"No terminal tool on >", "-", "(The phone port is busy. Retrying in 4s.)",
                          "(Pair a Phone\u2026)", "-", "Settings\u2026", "Quit Quorvane"}});
    }
    {
        BridgeState s;
        s.listenerState = ready;
        cases.push_back({"ready without phones",
                         s,
                         {"No terminal tool on >", "-", "(No phone connected)",
                          "Pair a Phone\u2026", "-", "Settings\u2026", "Quit Quorvane"}});
    }
    // Running the table twice in turn checks that items change in place both ways.
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            menu.show(c.state);
            EXPECT_EQ(lines(menu.menu()), c.expected) << c.name;
        }
    }

    // Picks the state with three phones and a plugin by its place in the table, so reordering the
    // cases would break the checks below.
    BridgeState s = cases[1].state;
    menu.show(s);
    EXPECT_EQ(lines(menu.forgetMenu()),
              (std::vector<std::string>{"Pixel \u00B7 connected", "iPad & Co \u00B7 paired earlier",
                                        "Moto \u00B7 connected"}));
    // Plugin lines are for reading only, so they are disabled.
    EXPECT_EQ(lines(menu.pluginsMenu()), (std::vector<std::string>{"(weather: 12 s ago)"}));
    EXPECT_EQ(menu.settingsItem()->shortcut(), QKeySequence("Ctrl+,"));
    EXPECT_EQ(menu.quitItem()->shortcut(), QKeySequence("Ctrl+Q"));
}

TEST(StatusMenuTest, ActionsReachTheCore) {
    quorvane::testing::qtApp();
    FakeActions fake;
    std::vector<std::string> opened;
    // The callbacks hold a reference to opened, which is declared before the menu and so outlives
    // it.
    StatusMenu menu(fake.actions(), {.pairing = [&] { opened.push_back("pairing"); },
                                     .settings = [&] { opened.push_back("settings"); },
                                     .quit = [&] { opened.push_back("quit"); }});
    BridgeState s;
    s.listenerState = ListenerState::ready();
    s.tools = {tool("tmux", 2), tool("cmux Nightly", std::nullopt)};
    // The choice and the tool in use differ on purpose: cmux Nightly is chosen but not running,
    // and the deck shows tmux. The submenu's title must follow selectedTool while the check mark
    // follows chosen.
    s.selectedTool = s.tools[0];
    s.chosen = "cmux Nightly";
    s.pairedPhones = {{"p1", "Pixel", std::nullopt, true}, {"p2", "iPad", std::nullopt, false}};
    s.needsPairingSave = true;
    menu.show(s);

    EXPECT_EQ(menu.toolPicker()->title().toStdString(), "Deck shows tmux \u00B7 2 workspaces");
    EXPECT_EQ(lines(menu.toolPicker()),
              (std::vector<std::string>{"Automatic", "tmux \u00B7 2 workspaces",
                                        "[x] cmux Nightly \u00B7 not running"}));
    // The menu isn't shown again between the triggers, so all the labels looked up here still come
    // from s.
    item(menu.toolPicker(), "tmux \u00B7 2 workspaces")->trigger();
    item(menu.toolPicker(), "Automatic")->trigger();
    // The item carries the phone's name, but the action must pass on its id, p2.
    item(menu.forgetMenu(), "iPad \u00B7 paired earlier")->trigger();
    menu.retryItem()->trigger();
    menu.pairItem()->trigger();
    menu.settingsItem()->trigger();
    menu.quitItem()->trigger();
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"choose tmux", "choose automatic", "forget p2",
                                                    "retryPairingSave"}));
    EXPECT_EQ(opened, (std::vector<std::string>{"pairing", "settings", "quit"}));

    // No choice means automatic, so the mark moves there even though tmux is still the selected
    // tool.
    s.chosen.reset();
    menu.show(s);
    EXPECT_EQ(lines(menu.toolPicker()).front(), "[x] Automatic");
}
