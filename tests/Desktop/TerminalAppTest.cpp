/*
 * Checks how TerminalApp finds the application that hosts a process or a terminal, and how it asks
 * for the frontmost one. Lookups and frontmost sources are passed in as functions, so no desktop
 * is needed: the processes are real, but the test decides which of them counts as an application.
 */
#include "Desktop/TerminalApp.h"

#include "Desktop/Processes.h"
#include "Support/Eventually.h"
#include "Support/RunLoop.h"
#include "Support/ShellChain.h"
#include "Support/TempHome.h"
#include "Support/TestChild.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using testing::eventually;
using testing::runLoop;
using testing::TempHome;
using testing::TestChild;

// Says that exactly one process is an application.
TerminalApp::Lookup onlyApplication(std::int32_t pid) {
    // Captures pid by value, since the lookup outlives this call.
    return [pid](std::int32_t candidate) -> std::optional<DesktopApp> {
        if (candidate != pid) {
            return std::nullopt;
        }
        return DesktopApp{pid, "org.example.Terminal", "Terminal"};
    };
}

TEST(TerminalAppTest, HostingWalksAtMost64Processes) {
    TempHome home;
    for (int depth : {0, 5, 63, 64}) {
        SCOPED_TRACE(depth);
        auto chain = testing::shellChain(home.path(), depth);
        ASSERT_GT(chain.lowest, 0);
        auto app = TerminalApp::hosting(chain.lowest, onlyApplication(chain.top->pid()));
        // The walk counts the process it starts from. At depth 63 the top is the 64th process
        // examined and is found; at depth 64 it would be the 65th, so the answer is none.
        if (depth < TerminalApp::maxExamined) {
            ASSERT_TRUE(app);
            EXPECT_EQ(app->pid, chain.top->pid());
            EXPECT_EQ(app->id, "org.example.Terminal");
        } else {
            EXPECT_EQ(app, std::nullopt);
        }
    }
}

TEST(TerminalAppTest, HostingGivesNoneWithoutAnApplicationAncestor) {
    // Keeps the pids in the order they are asked, which shows that the walk starts with the given
    // process itself.
    std::vector<std::int32_t> asked;
    auto nothing = [&](std::int32_t pid) -> std::optional<DesktopApp> {
        asked.push_back(pid);
        return std::nullopt;
    };
    EXPECT_EQ(TerminalApp::hosting(::getpid(), nothing), std::nullopt);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), ::getpid());
    EXPECT_EQ(std::count(asked.begin(), asked.end(), 1), 0) << "the first process is never asked";
    EXPECT_EQ(TerminalApp::hosting(0, nothing), std::nullopt);
}

TEST(TerminalAppTest, HostingTerminalFindsTheApplicationOfItsProcesses) {
    TestChild sleeper({.arguments = {"sleep", "30"}, .terminal = TestChild::Terminal{}});
    ASSERT_GT(sleeper.pid(), 0);
    // Cuts off "/dev/"; the full path is tried further down and must give the same application.
    std::string name = sleeper.terminalPath().substr(5);
    ASSERT_TRUE(
        eventually([&] { return !Processes::ttyPIDs(*Processes::terminalNamed(name)).empty(); }));

    // This test process plays the terminal application that opened the terminal.
    auto app = TerminalApp::hostingTerminal(name, onlyApplication(::getpid()));
    ASSERT_TRUE(app);
    EXPECT_EQ(app->pid, ::getpid());
    EXPECT_EQ(TerminalApp::hostingTerminal("/dev/" + name, onlyApplication(::getpid())), app);
    // The walk stops before process 1, so a lookup that knows only that one finds nothing.
    EXPECT_EQ(TerminalApp::hostingTerminal(name, onlyApplication(1)), std::nullopt);
    EXPECT_EQ(TerminalApp::hostingTerminal("pts/999999", onlyApplication(::getpid())),
              std::nullopt);
}

TEST(TerminalAppTest, FrontmostComesFromTheSourceOffTheLoop) {
    auto loop = std::this_thread::get_id();
    std::thread::id reader;
    // The source notes the thread it runs on. A slow source must not hold up the loop, so that
    // thread has to differ from the loop's.
    TerminalApp::FrontmostSource answer = [&]() -> std::optional<std::int32_t> {
        reader = std::this_thread::get_id();
        return 4242;
    };
    EXPECT_EQ(runLoop(TerminalApp::frontmost(answer)), 4242);
    EXPECT_NE(reader, loop);

    TerminalApp::FrontmostSource none = [] { return std::optional<std::int32_t>(); };
    EXPECT_EQ(runLoop(TerminalApp::frontmost(none)), std::nullopt);
    // An exception in the source must end as no answer and not reach the awaiting caller.
    TerminalApp::FrontmostSource broken = []() -> std::optional<std::int32_t> {
        throw std::runtime_error("no display");
    };
    EXPECT_EQ(runLoop(TerminalApp::frontmost(broken)), std::nullopt);
}

} // namespace
} // namespace quorvane
