/*
 * Tests how Command ends its child processes: when they print too much, run out of time, are
 * cancelled or lose their event loop. The children are small shell scripts, several of which write
 * their process id to a file, so that a test can ask afterwards whether that process still runs.
 * The fixture compares descriptors and children around each test, so a leak fails even a test
 * whose own checks pass.
 */
#include "Async/Sleep.h"
#include "Async/Task.h"
#include "Process/Command.h"
#include "Support/ProcessChecks.h"
#include "Support/RunLoop.h"
#include "Support/TempHome.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvane;
using namespace std::chrono_literals;
using quorvane::testing::childrenOfThisProcess;
using quorvane::testing::openDescriptors;
using quorvane::testing::pidIn;
using quorvane::testing::processEnds;
using quorvane::testing::processRuns;
using quorvane::testing::runLoop;
using quorvane::testing::TempHome;
using Clock = std::chrono::steady_clock;

namespace {

// Waits (in the test's own thread) until a file exists and is not empty.
void awaitFile(const std::filesystem::path& file) {
    // The shell creates the file before echo writes the id into it, so waiting for existence alone
    // could lead to reading an empty file. After ten seconds the wait ends without an error.
    auto until = Clock::now() + 10s;
    while (Clock::now() < until &&
           (!std::filesystem::exists(file) || std::filesystem::file_size(file) == 0)) {
        std::this_thread::sleep_for(10ms);
    }
}

// Returns the text of the Command::Failure that body throws. If body throws nothing, that is
// recorded as a test error and the text is empty; other exceptions pass through to the test.
std::string failureOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const Command::Failure& failure) {
        return failure.description();
    }
    ADD_FAILURE() << "no Command::Failure";
    return {};
}

// Drives the run to its end on an event loop and blocks the calling thread meanwhile.
Command::Result shell(const std::string& script, double timeout = 10) {
    return runLoop(Command::outcome({.executable = "sh",
                                     .arguments = {"-c", script},
                                     .timeout = std::chrono::duration<double>(timeout)}));
}

// Every test leaves no descriptor open and no child behind.
class CommandStop : public ::testing::Test {
protected:
    void SetUp() override {
        (void)Command::searchPath();
        // Counted after the call to searchPath, so anything that call may keep open belongs to the
        // baseline and is not taken for a leak.
        descriptors_ = openDescriptors();
    }
    void TearDown() override {
        EXPECT_EQ(openDescriptors(), descriptors_);
        EXPECT_EQ(childrenOfThisProcess(), std::vector<pid_t>{});
        int status = 0;
        // waitpid gives a positive id here only for a child that has ended and was not reaped;
        // with no children at all it gives -1.
        EXPECT_LE(::waitpid(-1, &status, WNOHANG), 0);
    }

    // As a member it is made before SetUp and removed after TearDown, so the home folder lasts for
    // the whole test.
    TempHome home_;

private:
    std::size_t descriptors_ = 0;
};

} // namespace

TEST_F(CommandStop, OutputAtTheCapFails) {
    struct Case {
        std::string script;
        bool fails;
    };
    // 4194304 is 4 * 1024 * 1024, the cap itself, and already fails, while one byte less passes.
    // yes never ends by itself, so the run has to stop it, and its second case shows that standard
    // error counts too.
    const std::vector<Case> cases{
        {"yes", true},
        {"yes >&2", true},
        {"head -c 4194304 /dev/zero", true},
        {"head -c 4194303 /dev/zero", false},
    };
    for (const auto& c : cases) {
        if (c.fails) {
            EXPECT_EQ(failureOf([&] { shell(c.script); }), "sh -c: printed more than 4 MB")
                << c.script;
        } else {
            EXPECT_EQ(shell(c.script).output.size(), Command::outputLimit - 1);
        }
    }
}

TEST_F(CommandStop, TimeOutStopsTheGroupAndKillsWhatIgnoresTerm) {
    auto pidFile = home_.path() / "pid";
    std::filesystem::create_directories(home_.path() / "bin");
    auto script = home_.path() / "bin" / "stubborn";
    // The shell ignores SIGTERM and keeps starting short sleeps, so it takes SIGKILL to end it. It
    // writes its id after setting the trap, so an id in the file means that the trap is in place.
    std::ofstream(script) << "#!/bin/sh\ntrap '' TERM\necho $$ > \"$1\"\n"
                             "while :; do sleep 0.05; done\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);

    auto start = Clock::now();
    std::optional<Clock::duration> failedAfter;
    bool runningAtFailure = false;
    asio::io_context io;
    std::string failure = failureOf([&] {
        runLoop(io, [&]() -> Awaitable<void> {
            try {
                std::vector<std::string> arguments{pidFile.string()};
                Command::Spec spec{
                    .executable = "~/bin/stubborn", .arguments = arguments, .timeout = 0.3s};
                co_await Command::outcome(spec);
            } catch (...) {
                // Time and child state are taken inside the coroutine, at the moment of failure.
                // By the time runLoop returns the child has been killed, so they could no longer
                // be seen there. The exception is thrown on for failureOf to read.
                failedAfter = Clock::now() - start;
                runningAtFailure = processRuns(pidIn(pidFile));
                throw;
            }
        }());
    });
    auto loopEnded = Clock::now() - start;
    // The label names the resolved file alone; the failure comes at the deadline, while the
    // loop goes on until SIGKILL has ended the child a second later and it has been reaped.
    EXPECT_EQ(failure, "stubborn " + pidFile.string() + ": timed out");
    ASSERT_TRUE(failedAfter);
    EXPECT_GE(*failedAfter, 300ms);
    EXPECT_LT(*failedAfter, 1s);
    EXPECT_TRUE(runningAtFailure);
    // The deadline of 300 ms and the second until SIGKILL make 1300 ms at the earliest.
    EXPECT_GE(loopEnded, 1300ms);
    EXPECT_LT(loopEnded, 5s);
    EXPECT_FALSE(processRuns(pidIn(pidFile)));
}

TEST_F(CommandStop, ABackgroundProcessHoldingTheOutputKeepsTheRunGoing) {
    auto start = Clock::now();
    // The shell itself ends right after printing early, but the background part still holds the
    // output open. The run ends when the output closes, not when the shell does, so late is
    // included.
    auto result = shell("(sleep 0.3; echo late) & echo early");
    EXPECT_EQ(result.output, "early\nlate\n");
    EXPECT_GE(Clock::now() - start, 300ms);

    auto pidFile = home_.path() / "background";
    // Here the shell is gone long before the deadline and only the sleeper, whose id is in $!, is
    // left. Stopping it takes a signal to the whole process group, as the shell's own id would no
    // longer reach it.
    EXPECT_EQ(failureOf([&] { shell("sleep 30 & echo $! > " + pidFile.string(), 0.3); }),
              "sh -c: timed out");
    EXPECT_TRUE(processEnds(pidIn(pidFile)));
}

TEST_F(CommandStop, CancelledBeforeTheLaunchStartsNothing) {
    auto marker = home_.path() / "started";
    std::string script = "touch " + marker.string();
    // Whether the caller's loop throws at the call itself or leaves it to the run, the run
    // starts nothing; a bare name that is not found is still reported as such.
    for (bool throwAtCall : {true, false}) {
        asio::io_context io;
        std::vector<std::string> errors;
        auto body = [&]() -> Awaitable<void> {
            // With true, a co_await in a cancelled coroutine throws before the awaited run begins.
            // With false the run does begin, and has to notice the cancellation itself.
            co_await asio::this_coro::throw_if_cancelled(throwAtCall);
            try {
                // The cancellation cuts this sleep short and its error is swallowed, so the runs
                // below are started from a coroutine that is already cancelled.
                co_await sleep(60s);
            } catch (const std::exception&) {
            }
            const std::vector<std::string> names{"sh", "quorvane-no-such-program"};
            for (const auto& name : names) {
                try {
                    std::vector<std::string> arguments{"-c", script};
                    Command::Spec spec{.executable = name, .arguments = arguments, .timeout = 5s};
                    co_await Command::outcome(spec);
                    errors.push_back("ran");
                } catch (const Command::Failure& failure) {
                    errors.push_back(failure.description());
                } catch (const std::exception& error) {
                    errors.push_back(isCancellation(error) ? "cancelled" : error.what());
                }
            }
        };
        auto task = Task<void>::spawn(io.get_executor(), body());
        asio::post(io, [&] { task.cancel(); });
        io.run();
        // The unknown name differs between the rounds: only with false does the call get as far as
        // looking the name up.
        std::vector<std::string> expected{
            "cancelled", throwAtCall ? "cancelled" : "quorvane-no-such-program: not found"};
        EXPECT_EQ(errors, expected);
        EXPECT_FALSE(std::filesystem::exists(marker));
    }
}

TEST_F(CommandStop, CancelledAfterTheLaunchStopsTheGroup) {
    struct Case {
        std::string script;
        double timeout;
        std::string expected;
    };
    // A child that ends on SIGTERM ends the run with the cancellation error; one that ignores
    // it outlasts a short deadline, which then fails the run as timed out.
    const std::vector<Case> cases{
        {"echo $$ > \"$0\"; exec sleep 30", 10, "cancelled"},
        {"trap '' TERM; echo $$ > \"$0\"; while :; do sleep 0.05; done", 0.5, "sh -c: timed out"},
    };
    for (const auto& c : cases) {
        auto pidFile = home_.path() / "pid";
        // A file left by the case before would let awaitFile return at once, and the cancellation
        // could then come before the new child has started.
        std::filesystem::remove(pidFile);
        asio::io_context io;
        std::string ending;
        auto start = Clock::now();
        auto body = [&]() -> Awaitable<void> {
            try {
                // The first argument after the script of sh -c becomes $0, so the script writes
                // its id to pidFile. With exec the sleep takes over the shell's process, so that
                // id stays right.
                std::vector<std::string> arguments{"-c", c.script, pidFile.string()};
                Command::Spec spec{.executable = "sh",
                                   .arguments = arguments,
                                   .timeout = std::chrono::duration<double>(c.timeout)};
                co_await Command::outcome(spec);
                ending = "finished";
            } catch (const Command::Failure& failure) {
                ending = failure.description();
            } catch (const std::exception& error) {
                ending = isCancellation(error) ? "cancelled" : error.what();
            }
        };
        auto task = Task<void>::spawn(io.get_executor(), body());
        // io.run keeps this thread busy, so another one waits for the file. It only posts to the
        // loop, which is allowed from any thread, and the cancel itself then runs on the loop's
        // thread.
        std::thread canceller([&] {
            awaitFile(pidFile);
            asio::post(io, [&] { task.cancel(); });
        });
        io.run();
        // The thread uses locals of this round by reference, so it has to end before they do.
        canceller.join();
        EXPECT_EQ(ending, c.expected);
        // In the first case this is well under the 10 s deadline and the 30 s sleep, so it was the
        // cancellation that ended the run.
        EXPECT_LT(Clock::now() - start, 5s);
        EXPECT_FALSE(processRuns(pidIn(pidFile)));
    }
}

TEST_F(CommandStop, RunsGoOnSideBySideWithoutBlockingTheLoop) {
    asio::io_context io;
    std::vector<std::string> outputs(6);
    int ticks = 0;
    auto start = Clock::now();
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        // i is captured by value because the coroutine runs after the for loop has finished with
        // it.
        asio::co_spawn(
            io,
            [&, i]() -> Awaitable<void> {
                std::vector<std::string> arguments{"-c", "sleep 0.4; echo " + std::to_string(i)};
                Command::Spec spec{.executable = "sh", .arguments = arguments, .timeout = 10s};
                outputs[i] = co_await Command::run(spec);
            },
            asio::detached);
    }
    asio::co_spawn(
        io,
        [&]() -> Awaitable<void> {
            for (int i = 0; i < 5; ++i) {
                co_await sleep(50ms);
                ++ticks;
            }
        },
        asio::detached);
    io.run();
    // One after another, six runs of 0.4 s would take at least 2.4 s, so staying under 2 s shows
    // that they overlapped.
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_EQ(ticks, 5);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        // asio::detached drops an exception from a run, so a failed one would show up here as an
        // empty output.
        EXPECT_EQ(outputs[i], std::to_string(i) + "\n");
    }
}

TEST_F(CommandStop, ARunAbandonedWithItsLoopLeavesNothingBehind) {
    auto pidFile = home_.path() / "pid";
    {
        asio::io_context io;
        asio::co_spawn(
            io,
            [&]() -> Awaitable<void> {
                std::vector<std::string> arguments{"-c", "echo $$ > \"$0\"; exec sleep 30",
                                                   pidFile.string()};
                Command::Spec spec{.executable = "sh", .arguments = arguments, .timeout = 60s};
                co_await Command::outcome(spec);
            },
            asio::detached);
        // The loop stops after 100 ms with the run still waiting. At the end of the block it is
        // destroyed together with the suspended coroutine, which gets no chance to go on and
        // finish normally.
        io.run_for(100ms);
        // The child writes its id without help from the loop, so this can wait for it while the
        // loop stands still.
        awaitFile(pidFile);
    }
    auto until = Clock::now() + 3s;
    // Ending and reaping the child may take a moment after the loop is gone, so this looks again
    // for up to 3 s; TearDown then insists that no child is left.
    while (Clock::now() < until && !childrenOfThisProcess().empty()) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(processRuns(pidIn(pidFile)));
}
