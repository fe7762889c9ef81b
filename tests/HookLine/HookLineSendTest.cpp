#include "HookLine/HookLine.h"
#include "Support/LineListener.h"
#include "Support/ShellChain.h"
#include "Support/TempHome.h"

#include <chrono>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quorvane {
namespace {

using Clock = std::chrono::steady_clock;
using testing::LineListener;

TEST(HookLineSend, DeliversTheLineAndALineFeed) {
    testing::TempHome home;
    std::string path = (home.path() / "agents.sock").string();
    LineListener listener(path);
    ASSERT_TRUE(listener.listening());
    HookLine::send(R"({"agent":"x"})", path, 0.2);
    EXPECT_EQ(listener.received(), std::vector<std::string>{"{\"agent\":\"x\"}\n"});
}

TEST(HookLineSend, UsesTheWholeLinuxAddressAndNoMore) {
    testing::TempHome home;
    std::string folder = home.path().string() + "/";
    std::string fits = folder + std::string(107 - folder.size(), 's');
    ASSERT_EQ(fits.size(), 107u);
    {
        LineListener listener(fits);
        ASSERT_TRUE(listener.listening());
        HookLine::send("a", fits, 0.2);
        EXPECT_EQ(listener.received(), std::vector<std::string>{"a\n"});
    }
    // A path one byte longer would be cut to the listener's path by a careless copy.
    LineListener listener(fits);
    HookLine::send("b", fits + "t", 0.2);
    EXPECT_TRUE(listener.received(1, std::chrono::milliseconds(300)).empty());
}

TEST(HookLineSend, GivesUpQuietlyWithinItsLimit) {
    testing::TempHome home;
    std::string path = (home.path() / "agents.sock").string();
    auto start = Clock::now();
    HookLine::send("nobody listens", path, 0.2);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100));

    LineListener stalled(path, LineListener::Mode::neverRead);
    std::string big(8 << 20, 'x'); // far more than the socket buffers hold
    start = Clock::now();
    HookLine::send(big, path, 0.2);
    auto took = Clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(150));
    EXPECT_LT(took, std::chrono::milliseconds(900));
}

TEST(HookLineAncestors, WalksUpFromTheStartAndStopsBeforeInit) {
    EXPECT_TRUE(HookLine::ancestors(1).empty());
    EXPECT_TRUE(HookLine::ancestors(0).empty());
    auto chain = HookLine::ancestors(static_cast<std::int32_t>(getpid()));
    ASSERT_GE(chain.size(), 2u);
    EXPECT_EQ(chain[0], getpid());
    EXPECT_EQ(chain[1], getppid());
    EXPECT_LE(chain.size(), 64u);
    for (auto pid : chain) {
        EXPECT_GT(pid, 1);
    }
    // A process that does not exist is listed, and the walk ends there.
    EXPECT_EQ(HookLine::ancestors(0x7FFFFFF0), std::vector<std::int32_t>{0x7FFFFFF0});
}

// A chain of 70 nested shells: the walk from the deepest stops after the 64 nearest.
TEST(HookLineAncestors, KeepsTheSixtyFourNearest) {
    testing::TempHome home;
    auto chain = testing::shellChain(home.path(), 70);
    ASSERT_GT(chain.lowest, 0);
    auto pids = HookLine::ancestors(chain.lowest);
    EXPECT_EQ(pids.size(), 64u);
    EXPECT_EQ(pids.front(), chain.lowest);
    for (int pid : pids) {
        EXPECT_NE(pid, chain.top->pid()); // the top is 70 levels up
    }
}

} // namespace
} // namespace quorvane
