#include "Desktop/Opener.h"
#include "Desktop/TerminalApp.h"
#include "Process/Command.h"
#include "Support/RunLoop.h"
#include "Support/ScopedVariable.h"
#include "Support/TempHome.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace quorvane {
namespace {

using testing::runLoop;
using testing::ScopedVariable;
using testing::TempHome;

// Fake opener programs that write their arguments, one a line, to a file.
class OpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        launcher =
            script("launcher", "printf '%s\\n' \"$@\" > " + (home.path() / "launched").string());
        urlOpener =
            script("opener", "printf '%s\\n' \"$@\" > " + (home.path() / "opened").string());
    }

    std::string script(const std::string& name, const std::string& body) {
        auto path = home.path() / name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path.string();
    }

    std::optional<std::string> written(const std::string& name) {
        std::ifstream file(home.path() / name);
        if (!file) {
            return std::nullopt;
        }
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // The failure's text, or "" when the run succeeded.
    std::string failure(Awaitable<void> run) {
        try {
            runLoop(std::move(run));
            return "";
        } catch (const Command::Failure& error) {
            return error.description();
        }
    }

    TempHome home;
    std::string launcher, urlOpener;
};

TEST_F(OpenerTest, OnlyAnApplicationThatDoesNotRunIsLaunched) {
    Opener opener(launcher, urlOpener);
    TerminalApp::Lookup lookup = [](std::int32_t pid) -> std::optional<DesktopApp> {
        if (pid == ::getpid()) {
            return DesktopApp{pid, "org.example.Running", "Running"};
        }
        return std::nullopt;
    };
    ScopedVariable display("DISPLAY", std::nullopt);
    EXPECT_EQ(failure(TerminalApp::activate("org.example.Running", opener, lookup)), "");
    EXPECT_EQ(failure(TerminalApp::bringToFront(*lookup(::getpid()))), "");
    EXPECT_EQ(written("launched"), std::nullopt);

    EXPECT_EQ(failure(TerminalApp::activate("org.example.Idle", opener, lookup)), "");
    EXPECT_EQ(written("launched"), "org.example.Idle\n");
}

TEST_F(OpenerTest, OperandsThatReadAsOptionsAreRefused) {
    Opener opener(launcher, urlOpener);
    std::vector<std::string> none;
    std::vector<std::string> optionArgument{"--help"};
    EXPECT_EQ(failure(opener.launch("-x", none)),
              launcher + ": \"-x\" could be taken for an option");
    EXPECT_EQ(failure(opener.launch("org.example.App", optionArgument)),
              launcher + ": \"--help\" could be taken for an option");
    EXPECT_EQ(failure(opener.openURL("--version")), urlOpener + ": \"--version\" is not a URL");
    EXPECT_EQ(failure(opener.openURL("no scheme")), urlOpener + ": \"no scheme\" is not a URL");
    EXPECT_EQ(written("launched"), std::nullopt);
    EXPECT_EQ(written("opened"), std::nullopt);

    EXPECT_EQ(failure(opener.openURL("https://example.org/a?b=-c")), "");
    EXPECT_EQ(written("opened"), "https://example.org/a?b=-c\n");
}

TEST_F(OpenerTest, PathsAreOpenedAbsolute) {
    Opener opener(launcher, urlOpener);
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(home.path());
    std::string result = failure(opener.openPath("-rf"));
    std::filesystem::current_path(previous);
    EXPECT_EQ(result, "");
    EXPECT_EQ(written("opened"), (home.path() / "-rf").string() + "\n");
}

} // namespace
} // namespace quorvane
