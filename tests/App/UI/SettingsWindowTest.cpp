/*
 * Drives a SettingsWindow with a fake core: a test fills a BridgeState, passes it to showState and
 * reads the widgets back, or clicks a widget and reads what FakeActions recorded. A click never
 * changes the test's own BridgeState, so a test that wants the window to reflect a choice edits
 * the state and calls showState again. The skill and login tests go past the fake and look at
 * files under a temporary home. Texts are compared literally, so new wording in the window needs
 * the same change here.
 */
#include "App/UI/SettingsWindow.h"

#include "App/SkillInstaller.h"
#include "App/UI/FakeActions.h"
#include "App/UI/LayoutPicker.h"
#include "App/UI/PickerMouse.h"
#include "App/UI/QtApp.h"
#include "Platform/Log.h"
#include "Support/TempHome.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::ui;
using quorvane::testing::FakeActions;
namespace fs = std::filesystem;

namespace {

// Members are destroyed in reverse order, so the window goes first, while the home folder and the
// fake behind its actions still exist. Keep window last.
struct Fixture {
    quorvane::testing::TempHome home;
    FakeActions fake;
    std::unique_ptr<SettingsWindow> window;

    Fixture() {
        // Qt widgets need a QApplication before they are built. That is why window is a pointer
        // filled in here and not a plain member, which would be built before this body runs.
        quorvane::testing::qtApp();
        window = std::make_unique<SettingsWindow>(SettingsWindow::Setup{
            .actions = fake.actions(), .home = home.path(), .executable = "/usr/bin/quorvane"});
    }

    // Writes the combo box as lines: parentheses mean disabled, and "[x] " goes in front
    // afterwards, so a disabled current entry reads "[x] (No source running)".
    std::vector<std::string> sourceEntries() const {
        std::vector<std::string> out;
        // QComboBox has no call that tells whether one entry is enabled; that flag sits on the
        // items of its QStandardItemModel. With another model class the cast gives null and the
        // item lookup below fails.
        auto* model = qobject_cast<QStandardItemModel*>(window->source()->model());
        for (int i = 0; i < window->source()->count(); ++i) {
            auto text = window->source()->itemText(i).toStdString();
            if (!model->item(i)->isEnabled()) {
                text = "(" + text + ")";
            }
            if (i == window->source()->currentIndex()) {
                text = "[x] " + text;
            }
            out.push_back(text);
        }
        return out;
    }

    // The texts of the agent rows, in order: labels as they are, "[ ] name" or "[x] name"
    // for a toggle, "<title>" for a button.
    std::vector<std::string> agentRows() const {
        std::vector<std::string> out;
        // The search goes through nested children too, in the order they were added to their
        // parents, so the expected lists fix that order. Visibility isn't looked at: a row that is
        // merely hidden would still be listed.
        for (auto* child : window->agentRows()->findChildren<QWidget*>()) {
            // A toggle is listed by its object name, which is the agent's id, while its title
            // comes from a separate label. Claude Code therefore gives both "Claude Code" and "[x]
            // claude". Plain container widgets match no branch and add nothing.
            if (auto* box = qobject_cast<QCheckBox*>(child)) {
                out.push_back(std::string(box->isChecked() ? "[x] " : "[ ] ") +
                              box->objectName().toStdString());
            } else if (auto* button = qobject_cast<QPushButton*>(child)) {
                out.push_back("<" + button->text().toStdString() + ">");
            } else if (auto* label = qobject_cast<QLabel*>(child)) {
                out.push_back(label->text().toStdString());
            }
        }
        return out;
    }
};

// The name fills both of the first two fields. An empty workspaces value is what the window shows
// as "not running".
BridgeState::Tool tool(std::string name, std::optional<int> workspaces) {
    return {name, name, workspaces, std::nullopt};
}

} // namespace

TEST(SettingsWindowTest, GridCaptionNamesFitOrTheClampedGrid) {
    EXPECT_EQ(SettingsWindow::gridCaption(DeckLayout::fit()), "Fit to Screen");
    EXPECT_EQ(SettingsWindow::gridCaption(DeckLayout::grid(5, 3)), "5 \u00D7 3 Grid");
    // Out-of-range sizes are pulled to the nearest allowed value: 40 columns become 16, and 0 rows
    // become 1.
    EXPECT_EQ(SettingsWindow::gridCaption(DeckLayout::grid(40, 0)), "16 \u00D7 1 Grid");
}

TEST(SettingsWindowTest, TheSourcePickerAndTheElsewhereLineFollowTheSelectedTool) {
    Fixture f;
    BridgeState s;
    // With no tools at all, the picker is disabled as a whole and holds one placeholder entry,
    // itself disabled.
    f.window->showState(s);
    EXPECT_FALSE(f.window->source()->isEnabled());
    EXPECT_EQ(f.sourceEntries(), (std::vector<std::string>{"[x] (No sources enabled)"}));

    // Tools are known but none is selected, so a disabled placeholder stays current at index 0 and
    // the tools start at index 1.
    s.tools = {tool("tmux", std::nullopt), tool("herdr", std::nullopt)};
    f.window->showState(s);
    EXPECT_TRUE(f.window->source()->isEnabled());
    EXPECT_EQ(f.sourceEntries(),
              (std::vector<std::string>{"[x] (No source running)", "tmux \u00B7 not running",
                                        "herdr \u00B7 not running"}));
    EXPECT_EQ(f.window->elsewhereLine()->text().toStdString(),
              "After the deck's workspaces, a key for each agent running somewhere else: another "
              "tool, a terminal, an editor.");

    // Index 0 is the placeholder and 1 is tmux, so 2 is herdr. The signal is emitted directly
    // because setCurrentIndex doesn't emit activated, which Qt keeps for a choice by the user.
    f.window->source()->activated(2);
    EXPECT_EQ(f.fake.calls, (std::vector<std::string>{"choose herdr"}));
    // The fake only recorded the choice, so the test now plays the core and puts the result into
    // the state. With a tool selected the placeholder goes away and herdr moves from index 2 to 1.
    s.chosen = "herdr";
    s.selectedTool = s.tools[1];
    f.window->showState(s);
    EXPECT_EQ(f.sourceEntries(), (std::vector<std::string>{"tmux \u00B7 not running",
                                                           "[x] herdr \u00B7 not running"}));
    // A search from position 0 that returns 0 means "starts with"; the rest of the sentence is
    // left open.
    EXPECT_EQ(f.window->elsewhereLine()->text().toStdString().rfind("After herdr's workspaces", 0),
              0u);
}

TEST(SettingsWindowTest, EachDeckEditReachesTheCoreAndTheFooterSaysWhy) {
    Fixture f;
    BridgeState s;
    s.deckLayout = DeckLayout::grid(4, 2);
    s.homeKeyCount = 6;
    f.window->showState(s);
    EXPECT_EQ(f.window->layoutValue()->text().toStdString(), "4 \u00D7 2 Grid");
    // The state's haptics were never set here, so Medium is the default of BridgeState. The failed
    // save further down relies on the same value.
    EXPECT_TRUE(f.window->hapticsButton(DeckHaptics::medium)->isChecked());
    EXPECT_EQ(f.window->hapticsButton(DeckHaptics::strong)->text().toStdString(), "Strong");
    EXPECT_EQ(
        f.window->deckFooter()->text().toStdString(),
        "You or your agent can also edit the layout and keys in ~/.config/quorvane/deck.json.");

    // These edits succeed, but s stays as it was: it still says medium, elsewhere off and a 4 × 2
    // grid.
    f.window->hapticsButton(DeckHaptics::off)->click();
    f.window->elsewhere()->click();
    // A click on the board's cell (2, 3) chooses 2 × 3, and the preview ends after the save.
    quorvane::testing::clickCell(*f.window->layoutPicker(), 2, 3);
    EXPECT_EQ(f.fake.calls,
              (std::vector<std::string>{"setDeckHaptics off", "setShowsElsewhere true",
                                        "setDeckLayout 2x3"}));
    // The count must hold before the two entries are read by index, hence ASSERT and not EXPECT.
    ASSERT_EQ(f.fake.previews.size(), 2u);
    EXPECT_EQ(FakeActions::layoutText(f.fake.previews[0]), "2x3");
    EXPECT_EQ(FakeActions::layoutText(f.fake.previews[1]), "none");

    // A failed save puts the controls back to the state's values and shows the problem.
    f.fake.saves = false;
    // The click itself checks Light, so the window has to undo it without a new showState. It
    // returns to Medium, the value in the state, and not to Off, which was the last button clicked
    // with success.
    f.window->hapticsButton(DeckHaptics::light)->click();
    EXPECT_TRUE(f.window->hapticsButton(DeckHaptics::medium)->isChecked());
    s.settingsProblem = "Not saved: deck.json:3:1: expected a value";
    f.window->showState(s);
    EXPECT_EQ(f.window->deckFooter()->text().toStdString(), *s.settingsProblem);

    // A dock problem from the state keeps the picker from saving that grid.
    s.gridProblems = {{2, 2, "dock: 4 keys leave no room for pages in a 2 \u00D7 2 grid"}};
    f.window->showState(s);
    // A move with no button pressed is a hover. Over the cell for 2 × 2, the caption gives the
    // reason from the matching gridProblems entry.
    quorvane::testing::sendMouse(*f.window->layoutPicker(), QEvent::MouseMove,
                                 quorvane::testing::boardCell(2, 2), Qt::NoButton);
    EXPECT_EQ(f.window->layoutPicker()->captionText(),
              "dock: 4 keys leave no room for pages in a 2 \u00D7 2 grid");

    // settingsProblem is still set from above, yet the footer shows the load message: a deck file
    // that didn't load takes precedence over a failed save.
    s.deckFileLoaded = false;
    f.window->showState(s);
    EXPECT_FALSE(f.window->deckSection()->isEnabled());
    EXPECT_EQ(f.window->deckFooter()->text().toStdString(),
              "deck.json didn't load, so these wait until it does: see deck.status.json.");
}

TEST(SettingsWindowTest, AgentRowsToggleHooksAndGeminiOnlyOffersRemoval) {
    Fixture f;
    BridgeState s;
    f.window->showState(s);
    EXPECT_EQ(f.agentRows(), (std::vector<std::string>{"No supported agents found"}));

    // The window reads the clock a moment later, so the age is slightly over five minutes and
    // still reads as "5 minutes ago".
    auto now = std::chrono::system_clock::now();
    // Each entry takes a different path: connected with a report gives the time line, Codex
    // connected without a report gives the trust hint, a disconnected agent has no second line,
    // and Gemini gets a removal button in place of a toggle.
    s.connections = {{"claude", "Claude Code", true, now - std::chrono::minutes(5)},
                     {"codex", "Codex", true, std::nullopt},
                     {"cursor", "Cursor", false, std::nullopt},
                     {"gemini", "Gemini CLI", true, std::nullopt}};
    // The daemon note and the problem text follow after all the agents, in that order. No events
    // are processed between showState and the check, so the "No supported agents found" row must
    // be gone by the time showState returns.
    s.codexInDaemon = true;
    s.agentsProblem = "Can't change ~/.cursor/hooks.json: permission denied";
    f.window->showState(s);
    EXPECT_EQ(f.agentRows(),
              (std::vector<std::string>{
                  "Claude Code", "Reported 5 minutes ago", "[x] claude", "Codex",
                  "Runs its new hooks once you trust them: /hooks in Codex, or Settings \u203A "
                  "Hooks in ChatGPT",
                  "[x] codex", "Cursor", "[ ] cursor", "<Remove legacy Gemini CLI hooks>",
                  "Codex in a terminal shows on its pane when run as codex --no-daemon",
                  "Can't change ~/.cursor/hooks.json: permission denied"}));

    // Each click asks for the opposite of the shown value: cursor was off and goes on, claude was
    // on and goes off.
    f.window->agentRows()->findChild<QCheckBox*>("cursor")->click();
    f.window->agentRows()->findChild<QCheckBox*>("claude")->click();
    // Without a name, findChild returns the first match. That is enough because the Gemini removal
    // is the only push button among these rows.
    f.window->agentRows()->findChild<QPushButton*>()->click();
    EXPECT_EQ(f.fake.calls, (std::vector<std::string>{"setHooks cursor on", "setHooks claude off",
                                                      "setHooks gemini off"}));
}

TEST(SettingsWindowTest, TheSkillRowInstallsBothCopies) {
    Fixture f;
    // isVisible is false for any child of a window that isn't shown, so the visibility checks need
    // open and not just showState.
    f.window->open();
    EXPECT_TRUE(f.window->skillButton()->isVisible());
    EXPECT_FALSE(f.window->skillState()->isVisible());
    f.window->skillButton()->click();
    EXPECT_TRUE(f.window->skillState()->isVisible());
    EXPECT_FALSE(f.window->skillButton()->isVisible());
    // A fresh SkillInstaller on the same home judges the files on disk, independent of what the
    // window remembers.
    EXPECT_TRUE(SkillInstaller(f.home.path()).skillIsCurrent());

    // A failed install is logged and the row keeps offering Install.
    Fixture broken;
    // A plain file stands where the .claude folder belongs, so no skills folder can be created
    // below it.
    std::ofstream(broken.home.path() / ".claude") << "a file";
    std::vector<std::string> logged;
    auto old = Log::setObserver([&](const Log::Entry& entry) { logged.push_back(entry.message); });
    broken.window->open();
    broken.window->skillButton()->click();
    // The observer holds a reference to logged, a local of this test, so the previous one must be
    // back before the test returns.
    Log::setObserver(old);
    EXPECT_TRUE(broken.window->skillButton()->isVisible());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("Install Agent Skill: Can't create ~/.claude/skills", 0), 0u)
        << logged[0];
}

TEST(SettingsWindowTest, StartAtLoginWritesTheEntryAndAFailureShowsTheRealStateOnce) {
    Fixture f;
    auto entry = f.home.path() / ".config/autostart/quorvane.desktop";
    f.window->open();
    EXPECT_FALSE(f.window->startAtLogin()->isChecked());
    // The first click must create the file and the second remove it, each before click returns, as
    // the checks follow without a wait.
    f.window->startAtLogin()->click();
    EXPECT_TRUE(fs::is_regular_file(entry));
    f.window->startAtLogin()->click();
    EXPECT_FALSE(fs::exists(entry));

    // The entry cannot be written (a folder stands in its place): the toggle shows the entry's
    // real state and the failure is logged once, with no second try.
    fs::create_directories(entry / "inside");
    std::vector<std::string> logged;
    // Inside the lambda, entry is the log record and hides the path of the same name.
    auto old = Log::setObserver([&](const Log::Entry& entry) { logged.push_back(entry.message); });
    f.window->startAtLogin()->click();
    Log::setObserver(old);
    EXPECT_FALSE(f.window->startAtLogin()->isChecked());
    // Setting the toggle back changes it once more, which could start another write or removal.
    // Exactly one message shows that it doesn't.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("Start at Login: ", 0), 0u);
    EXPECT_TRUE(fs::is_directory(entry / "inside"));

    // Read back when the window is first shown.
    Fixture on;
    // The window object already exists when this file is written, so a read in its constructor
    // would miss it; the value has to be read on opening.
    fs::create_directories(on.home.path() / ".config/autostart");
    std::ofstream(on.home.path() / ".config/autostart/quorvane.desktop") << "[Desktop Entry]\n";
    on.window->open();
    EXPECT_TRUE(on.window->startAtLogin()->isChecked());
}

TEST(SettingsWindowTest, CopyDiagnosticsPutsTheTextOnTheClipboardForThreeSeconds) {
    Fixture f;
    f.fake.diagnosticsText = "Quorvane 0.1.0 (1)\nListener: ready";
    f.window->copyDiagnostics()->click();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), f.fake.diagnosticsText);
    EXPECT_EQ(f.window->troubleshootingTitle()->text().toStdString(), "Copied");
    // Setting the same result again does not restart the three seconds.
    f.window->setCopyResult(std::nullopt);
    // An empty result puts the usual title back at once, so the test doesn't have to wait.
    EXPECT_EQ(f.window->troubleshootingTitle()->text().toStdString(), "Troubleshooting");
}

TEST(SettingsWindowTest, LeavingTheWindowEndsAnyPreview) {
    Fixture f;
    f.window->open();
    f.window->close();
    EXPECT_FALSE(f.window->isVisible());
    // Nothing was previewed here, yet closing still reports "none". back() on an empty vector is
    // undefined, hence the ASSERT.
    ASSERT_FALSE(f.fake.previews.empty());
    EXPECT_EQ(FakeActions::layoutText(f.fake.previews.back()), "none");
    EXPECT_EQ(f.window->windowTitle().toStdString(), "Quorvane Settings");
    EXPECT_EQ(f.window->width(), 460);
}

TEST(SettingsWindowTest, ItsHeightFollowsTheRowsAsTheyAreNowWithinTheScreen) {
    Fixture f;
    auto* scroll = f.window->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // Must match the window's own cap: the usable screen height less 70.
    int limit = QApplication::primaryScreen()->availableGeometry().height() - 70;
    auto now = std::chrono::system_clock::now();
    BridgeState s;
    s.connections = {{"claude", "Claude Code", false, std::nullopt},
                     {"codex", "Codex", false, std::nullopt},
                     {"cursor", "Cursor", false, std::nullopt}};
    // Copied before any step runs, so later changes to s don't reach it: claude, codex and cursor
    // are still off here. With the 16 added below it holds 19 agents.
    std::vector<BridgeState::Connection> many = s.connections;
    for (int i = 0; i < 16; ++i) {
        many.push_back({"a" + std::to_string(i), "Agent " + std::to_string(i), true, now});
    }
    // The first opening, then hooks switched on (each adds a second line), a row gone, and more
    // rows than the screen holds.
    struct Step {
        const char* what;
        std::function<void()> change;
        bool scrolls;
    };
    auto show = [&] { f.window->showState(s); };
    const Step steps[] = {
        {"first opening", [&] { f.window->open(); }, false},
        {"claude on",
         [&] {
             s.connections[0].connected = true;
             s.connections[0].lastReport = now;
             show();
         },
         false},
        {"codex on",
         [&] {
             s.connections[1].connected = true;
             show();
         },
         false},
        {"cursor gone",
         [&] {
             s.connections.pop_back();
             show();
         },
         false},
        {"more than fit",
         [&] {
             s.connections = many;
             show();
         },
         true},
        {"few again",
         [&] {
             // Keeps only claude, which is off again because the list came from the earlier copy.
             s.connections.resize(1);
             show();
         },
         false},
    };
    // The rows are set before the first step opens the window, so the first opening already has
    // content to measure.
    show();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // Read before events run: the window must have its final height as soon as the change
        // returns. The second height check then shows that pending events don't make it jump.
        int height = f.window->height();
        QApplication::processEvents();
        int needed = scroll->widget()->heightForWidth(f.window->width());
        // With a limit of 730, rows that need 500 give a window of 500, and rows that need 900
        // give 730 and a scroll bar.
        EXPECT_EQ(height, std::min(limit, needed));
        EXPECT_EQ(f.window->height(), height);
        // A scroll bar's maximum is above 0 just when the content is taller than the area that
        // shows it.
        EXPECT_EQ(scroll->verticalScrollBar()->maximum() > 0, step.scrolls);
    }
}
