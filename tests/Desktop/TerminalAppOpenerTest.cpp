/*
 * Runs Opener and TerminalApp against a FakeLauncher, whose entries lie in a temporary home and
 * which records each launch as a line that launched() returns. failure() drives an operation to
 * its end and turns its outcome into text, so tests compare the error and then the recorded lines.
 * The last test uses the standard opener instead, in a process of its own with its own XDG
 * folders.
 */
#include "Desktop/Opener.h"
#include "Desktop/TerminalApp.h"
#include "Process/ChildEnvironment.h"
#include "Process/Command.h"
#include "Support/FakeLauncher.h"
#include "Support/FileText.h"
#include "Support/RunLoop.h"
#include "Support/ScopedVariable.h"
#include "Support/TempHome.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quorvane {
namespace {

using testing::FakeLauncher;
using testing::runLoop;
using testing::ScopedVariable;
using testing::TempHome;

// The failure's text, or "" when the run succeeded.
std::string failure(Awaitable<void> run) {
    try {
        runLoop(std::move(run));
        return "";
    } catch (const Command::Failure& error) {
        // Only Command::Failure becomes text; another exception leaves this function and fails the
        // test.
        return error.description();
    }
}

class OpenerTest : public ::testing::Test {
protected:
    TempHome home;
    // The launcher is built from home's path and the opener from the launcher, so these three must
    // keep their order.
    FakeLauncher launcher{home.path(), {"org.example.App"}};
    Opener opener = launcher.opener();
};

TEST_F(OpenerTest, LaunchesDesktopEntriesThroughGio) {
    // The space would show as %20 in the recorded line if the folder were handed over as a URI
    // instead of a path.
    const std::filesystem::path folder = home.path() / "a folder";
    std::filesystem::create_directories(folder);
    EXPECT_EQ(failure(opener.launch("org.example.App")), "");
    std::vector<std::filesystem::path> files{folder};
    EXPECT_EQ(failure(opener.launch("org.example.App", files)), "");
    // GIO expands the field codes: the name for %c, each file for %F.
    launcher.entry("org.example.Named", "Named App", "%c %F");
    std::vector<std::filesystem::path> two{folder, "/tmp"};
    EXPECT_EQ(failure(opener.launch("org.example.Named", two)), "");
    // One line for each launch, in order. In the third, "Named App" stands for %c, followed by
    // both files for %F.
    EXPECT_EQ(launcher.launched(3), "org.example.App\n"
                                    "org.example.App " +
                                        folder.string() +
                                        "\n"
                                        "org.example.Named Named App " +
                                        folder.string() + " /tmp\n");

    // An entry whose TryExec program is missing is no application, as on every desktop.
    launcher.entry("org.example.Gone", "", "%U", "TryExec=quorvane-no-such-program\n");
    // The entry file exists here, yet the error is the same as for an id without an entry.
    EXPECT_EQ(failure(opener.launch("org.example.Gone")),
              "there's no application org.example.Gone");
    EXPECT_EQ(failure(opener.launch("org.example.Missing")),
              "there's no application org.example.Missing");
}

TEST_F(OpenerTest, LaunchedProgramsGetTheVariablesSetForTheApplicationAloneAsTheyWere) {
    ScopedVariable before("QUORVANE_TEST_BEFORE", "before");
    ScopedVariable unset("QUORVANE_TEST_UNSET", std::nullopt);
    // From here this process sees "own" in both variables, while a launched program must still get
    // "before" for one and no value for the other.
    setForApplicationOnly("QUORVANE_TEST_BEFORE", "own");
    setForApplicationOnly("QUORVANE_TEST_UNSET", "own");
    const auto program = home.path() / "show-variables";
    const auto shown = home.path() / "variables.txt";
    // "${NAME-unset}" prints "unset" only for a variable that is not set, so an empty one would
    // show as a difference. The text goes to a .part file that is then renamed: once variables.txt
    // exists, it is complete.
    std::ofstream(program) << "#!/bin/sh\nprintf '%s|%s' \"${QUORVANE_TEST_BEFORE-unset}\" "
                              "\"${QUORVANE_TEST_UNSET-unset}\" > '"
                           << shown.string() << ".part' && mv '" << shown.string() << ".part' '"
                           << shown.string() << "'\n";
    // A file written through a stream isn't executable, and the entry's Exec runs it directly.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    std::ofstream(launcher.applications() / "org.example.Shows.desktop")
        << "[Desktop Entry]\nType=Application\nName=Shows\nExec=\"" << program.string() << "\"\n";
    EXPECT_EQ(failure(opener.launch("org.example.Shows")), "");
    // The program writes its file in its own time, after the launch has already been reported as
    // done.
    EXPECT_TRUE(testing::eventually([&] { return std::filesystem::exists(shown); }));
    EXPECT_EQ(testing::fileText(shown), "before|unset");
}

TEST_F(OpenerTest, UrlsAndPathsOpenWithTheirApplication) {
    EXPECT_EQ(failure(opener.openURL("https://example.org/a?b=-c")), "");
    auto previous = std::filesystem::current_path();
    // A relative path is resolved against the working directory, so that is moved into the
    // temporary home and put back before any check.
    std::filesystem::current_path(home.path());
    std::string relative = failure(opener.openPath("-rf"));
    std::filesystem::current_path(previous);
    EXPECT_EQ(relative, "");
    // "-rf" arrives as an absolute path; beginning with "/", it can't be read as an option by the
    // program that gets it. The "-c" inside the URL passes unchanged.
    EXPECT_EQ(launcher.launched(2), std::string(FakeLauncher::handler) +
                                        " https://example.org/a?b=-c\n" + FakeLauncher::handler +
                                        " " + (home.path() / "-rf").string() + "\n");
}

TEST_F(OpenerTest, OperandsThatReadAsOptionsAreRefused) {
    // An id that begins with "-" and an empty id have separate messages.
    const std::pair<std::string, std::string> cases[] = {
        {"-x", "can't launch \"-x\": it begins with \"-\""},
        {"", "no application to launch"},
    };
    for (const auto& [id, expected] : cases) {
        EXPECT_EQ(failure(opener.launch(id)), expected);
    }
    EXPECT_EQ(failure(opener.openURL("--version")), "can't open \"--version\": it is not a URL");
    EXPECT_EQ(failure(opener.openURL("no scheme")), "can't open \"no scheme\": it is not a URL");
    EXPECT_EQ(failure(opener.openPath("")), "no path to open");
    // Each refusal must come before anything is started, so no line may be recorded.
    EXPECT_EQ(launcher.launched(), "");
}

TEST_F(OpenerTest, OnlyAnApplicationThatDoesNotRunIsLaunched) {
    // Knows a single running application, this test process; each other pid counts as no
    // application.
    TerminalApp::Lookup lookup = [](std::int32_t pid) -> std::optional<DesktopApp> {
        if (pid == ::getpid()) {
            return DesktopApp{pid, "org.example.Running", "Running"};
        }
        return std::nullopt;
    };
    // With DISPLAY unset there is no X display to raise a window on, and both calls must still
    // succeed.
    ScopedVariable display("DISPLAY", std::nullopt);
    EXPECT_EQ(failure(TerminalApp::activate("org.example.Running", opener, lookup)), "");
    EXPECT_EQ(failure(TerminalApp::bringToFront(*lookup(::getpid()))), "");
    // The running application was neither launched again nor reported as missing.
    EXPECT_EQ(launcher.launched(), "");

    // No process answers to this id in the lookup, so activating it falls back to a launch.
    EXPECT_EQ(failure(TerminalApp::activate("org.example.App", opener, lookup)), "");
    EXPECT_EQ(launcher.launched(1), "org.example.App\n");
}

// GIO's own lookups read the XDG folders once per process: the check runs in a process of its
// own, whose folders are set before GIO starts.
TEST(OpenerStandardTest, UsesTheXdgFoldersAndTheUsersDefaultApplications) {
    // In this style the child starts the test program anew and runs this test up to the death
    // statement, so GIO has read nothing yet. A plain fork would inherit what earlier tests made
    // GIO read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempHome home;
    ScopedVariable data("XDG_DATA_HOME", (home.path() / "data").string());
    ScopedVariable config("XDG_CONFIG_HOME", (home.path() / "config").string());
    ScopedVariable system("XDG_DATA_DIRS", (home.path() / "system").string());
    FakeLauncher launcher(home.path() / "data", {"org.example.App"});
    std::filesystem::create_directories(home.path() / "config");
    // Makes the fake handler the user's default for quorvane-test URLs; quorvane-none gets no
    // default, which the refusal below depends on.
    std::ofstream(home.path() / "config" / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/quorvane-test=" << FakeLauncher::handler
        << ".desktop\n";
    auto opens = [&] {
        bool launched = failure(Opener::standard().launch("org.example.App")) == "";
        bool opened = failure(Opener::standard().openURL("quorvane-test:one")) == "";
        bool refused = failure(Opener::standard().openURL("quorvane-none:two"))
                           .starts_with("can't open quorvane-none:two: ");
        std::string lines = launcher.launched(2);
        bool recorded = lines == "org.example.App\n" + std::string(FakeLauncher::handler) +
                                     " quorvane-test:one\n";
        // The exit code tells only that something failed; this line, which googletest shows with a
        // failed death test, tells which part.
        std::fprintf(stderr, "%d %d %d [%s]\n", launched, opened, refused, lines.c_str());
        // This process ends without its destructors: it removes what it made.
        std::filesystem::remove_all(home.path());
        // Code 0 needs all four results: launch, opening, refusal and the two recorded lines.
        std::_Exit(launched && opened && refused && recorded ? 0 : 1);
    };
    EXPECT_EXIT(opens(), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace quorvane
