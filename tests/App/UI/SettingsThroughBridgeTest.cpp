/*
 * Tests the settings window together with a real Bridge and a real deck.json, from the click to
 * the file and back. A click calls an action, the action edits through the bridge, and the bridge
 * reports its new state through `onState`, which updates the window. All of it runs inside the
 * click on one thread, so file and window can be checked straight afterwards. When a test writes
 * deck.json itself, it must call `pass()` for the bridge to take notice.
 */
#include "App/Bridge.h"
#include "App/BridgeInHome.h"
#include "App/UI/LayoutPicker.h"
#include "App/UI/PickerMouse.h"
#include "App/UI/QtApp.h"
#include "App/UI/SettingsWindow.h"
#include "Support/FileText.h"
#include "Support/TempHome.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <fstream>
#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::ui;

namespace {

using quorvane::testing::fileText;

// The settings window on a real coordinator in a temporary home, its actions called in place
// of being posted, and each new state handed straight back to the window.
struct SettingsThroughBridge : ::testing::Test {
    quorvane::testing::TempHome home;
    asio::io_context io;
    // Initialised from `home`, which therefore has to be declared above it.
    std::filesystem::path deckFile = home.path() / ".config/quorvane/deck.json";
    std::unique_ptr<Bridge> bridge;
    // Declared after the bridge, so it is destroyed first, while the bridge that its actions call
    // still exists.
    std::unique_ptr<SettingsWindow> window;

    void SetUp() override {
        quorvane::testing::qtApp();
        bridge = std::make_unique<Bridge>(io.get_executor(),
                                          quorvane::testing::bridgeSetupIn(home.path()));

        BridgeActions actions;
        actions.choose = [this](std::optional<std::string> tool) { bridge->choose(tool); };
        actions.setDeckLayout = [this](DeckLayout layout, BridgeActions::Done done) {
            // The bridge's answer goes straight to the window, which thereby learns whether the
            // edit was accepted.
            done(bridge->setDeckLayout(layout));
        };
        actions.setDeckHaptics = [this](DeckHaptics haptics, BridgeActions::Done done) {
            done(bridge->setDeckHaptics(haptics));
        };
        actions.setShowsElsewhere = [this](bool shows, BridgeActions::Done done) {
            done(bridge->setShowsElsewhere(shows));
        };
        actions.previewLayout = [this](std::optional<DeckLayout> layout) {
            bridge->previewLayout(layout);
        };
        window = std::make_unique<SettingsWindow>(
            SettingsWindow::Setup{.actions = actions, .home = home.path()});
        // Set only once the window exists, since the callback uses it, and before the first pass,
        // so that a state reported there is not missed.
        bridge->onState = [this](const BridgeState& state) { window->showState(state); };
        bridge->pass();
        // Gives the window a state even if the pass reported none.
        window->showState(bridge->state());
    }

    void clickCell(int column, int row) {
        quorvane::testing::clickCell(*window->layoutPicker(), column, row);
    }
};

} // namespace

TEST_F(SettingsThroughBridge, EachSettingsEditReachesDeckJson) {
    std::string before = fileText(deckFile);
    // No test code has written the file at this point; the bridge set it up, and the edits below
    // start from that text.
    ASSERT_FALSE(before.empty());
    window->hapticsButton(DeckHaptics::strong)->click();
    EXPECT_NE(fileText(deckFile).find("haptics: \"strong\""), std::string::npos)
        << fileText(deckFile);
    EXPECT_TRUE(window->hapticsButton(DeckHaptics::strong)->isChecked());

    ASSERT_TRUE(window->elsewhere()->isChecked());
    window->elsewhere()->click();
    EXPECT_NE(fileText(deckFile).find("showElsewhere: false"), std::string::npos)
        << fileText(deckFile);
    EXPECT_FALSE(window->elsewhere()->isChecked());

    clickCell(3, 2);
    EXPECT_NE(fileText(deckFile).find("columns: 3"), std::string::npos) << fileText(deckFile);
    EXPECT_EQ(window->layoutValue()->text().toStdString(), "3 \u00D7 2 Grid");
    // The file keeps its comments.
    EXPECT_NE(fileText(deckFile).find("// Quorvane's deck"), std::string::npos);

    // A deck that does not load: the section is disabled and an edit says why.
    std::ofstream(deckFile, std::ios::binary) << "{ layout: ";
    // The text written above breaks off in the middle of an object, so the bridge finds a deck it
    // cannot load.
    bridge->pass();
    EXPECT_FALSE(window->deckSection()->isEnabled());
    // Called on the bridge itself because the disabled section takes no clicks. The edit is
    // refused, and the broken file has to stay exactly as it was.
    EXPECT_FALSE(bridge->setDeckHaptics(DeckHaptics::off));
    EXPECT_EQ(window->deckFooter()->text().toStdString(),
              "deck.json didn't load, so these wait until it does: see deck.status.json.");
    EXPECT_EQ(fileText(deckFile), "{ layout: ");
}

TEST_F(SettingsThroughBridge, TheDocksProblemKeepsTheLayoutPickerFromSavingAGrid) {
    // The temporary stream is destroyed at the end of the statement, which writes the text out
    // before `pass()` looks at the file.
    std::ofstream(deckFile, std::ios::binary)
        << R"({ dock: [{ title: "a" }, { title: "b" }, { title: "c" }], pages: { home: { keys: [] } } })";
    bridge->pass();
    std::string before = fileText(deckFile);
    clickCell(1, 3); // 1 × 3 leaves no room beside a dock of 3
    EXPECT_EQ(fileText(deckFile), before);
    EXPECT_EQ(window->layoutPicker()->captionText(),
              "dock: 3 keys leave no room for pages in a 1 \u00D7 3 grid");
    // 2 × 2 has 4 cells, one more than the dock's 3 keys, so this grid is saved.
    clickCell(2, 2);
    EXPECT_NE(fileText(deckFile).find("columns: 2"), std::string::npos) << fileText(deckFile);
}
