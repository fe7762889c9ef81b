/*
 * Checks the desktop entry that starts the program at login, and the list of grids too small for a
 * deck's dock. The login tests write and remove the entry in a temporary home and ask isEnabled()
 * after each change; the grid test works purely in memory, passing the result of gridProblems() to
 * a BridgeState that looks layouts up in it.
 */
#include "App/StartAtLogin.h"

#include "App/GridProblems.h"
#include "DeckEngine/Language/DeckFile.h"
#include "Support/FileText.h"
#include "Support/TempHome.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace quorvane;
namespace fs = std::filesystem;

TEST(StartAtLoginTest, TheEntryIsWrittenReadBackAndRemoved) {
    quorvane::testing::TempHome home;
    StartAtLogin login(home.path(), "/opt/my apps/quorvane");
    EXPECT_EQ(login.entry(), home.path() / ".config/autostart/quorvane.desktop");
    EXPECT_FALSE(login.isEnabled());
    login.setEnabled(true);
    EXPECT_TRUE(login.isEnabled());
    EXPECT_NE(quorvane::testing::fileText(login.entry()).find("\nExec=\"/opt/my apps/quorvane\"\n"),
              std::string::npos);
    login.setEnabled(false);
    EXPECT_FALSE(fs::exists(login.entry()));
    // Turning it off twice must not throw, although the entry is already gone.
    login.setEnabled(false);

    // A hidden entry, or a folder in its place, is not on.
    fs::create_directories(login.entry().parent_path());
    std::ofstream(login.entry()) << "[Desktop Entry]\nHidden=true\n";
    EXPECT_FALSE(login.isEnabled());
    fs::remove(login.entry());
    fs::create_directory(login.entry());
    EXPECT_FALSE(login.isEnabled());
    EXPECT_THROW(login.setEnabled(true), StartAtLogin::Failure);
}

TEST(StartAtLoginTest, ExecQuotesThePathForTheDesktopEntry) {
    auto text = StartAtLogin::entryText("/a \"b\"/$c\\d/100%");
    // In the file, a quote becomes two backslashes and the quote, a dollar sign gets two
    // backslashes before it, one backslash becomes four, and the percent sign is doubled.
    EXPECT_NE(text.find("\nExec=\"/a \\\\\"b\\\\\"/\\\\$c\\\\\\\\d/100%%\"\n"), std::string::npos)
        << text;
}

TEST(GridProblemsTest, EveryGridWithADockProblemIsListed) {
    DeckFile file;
    file.dock.resize(3);
    auto problems = gridProblems(file);
    // Grids of at most 3 cells: 1x1, 1x2, 1x3, 2x1, 3x1.
    ASSERT_EQ(problems.size(), 5u);
    EXPECT_EQ(problems[0], (BridgeState::GridProblem{
                               1, 1, "dock: 3 keys leave no room for pages in a 1 \u00D7 1 grid"}));
    BridgeState state;
    state.gridProblems = problems;
    EXPECT_EQ(state.layoutProblem(DeckLayout::grid(3, 1)), problems[4].text);
    // Sizes below 1 count as 1, so 0 by -4 finds the 1 by 1 problem.
    EXPECT_EQ(state.layoutProblem(DeckLayout::grid(0, -4)), problems[0].text);
    // Four cells leave one free beside the three dock keys, so there is no problem to report.
    EXPECT_EQ(state.layoutProblem(DeckLayout::grid(2, 2)), std::nullopt);
    EXPECT_EQ(state.layoutProblem(DeckLayout::fit()), std::nullopt);
}
