/*
 * Checks the Processes lookups against live processes, real device files and the kernel's own
 * records, and the parsing of status lines against fixed texts. Children reach the state a test
 * needs in their own time, so the tests wait with eventually() before they compare. TerminalJobs
 * adds a shell with two jobs on a pseudo-terminal of its own and kills whatever is left on that
 * terminal afterwards.
 */
#include "Desktop/Processes.h"

#include "Platform/ProcessStatus.h"
#include "Support/Eventually.h"
#include "Support/TempHome.h"
#include "Support/TestChild.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace quorvane {
namespace {

using testing::eventually;
using testing::TempHome;
using testing::TestChild;
using Lists = std::vector<std::vector<std::string>>;

TEST(ProcessesTest, ArgumentsOfLiveZombieAndGoneProcesses) {
    // The ":" after sleep leaves the shell a command still to run, so it can't replace itself with
    // sleep and keeps these arguments.
    TestChild child({.arguments = {"/bin/sh", "-c", "sleep 30; :", "zero", "", "t\xffx"}});
    ASSERT_GT(child.pid(), 0);
    // Six counts the empty argument too, which must not be dropped.
    ASSERT_TRUE(eventually([&] { return Processes::arguments(child.pid())->size() == 6; }));
    // The byte FF is not valid UTF-8 and comes back as EF BF BD, the replacement character U+FFFD.
    EXPECT_EQ(
        Processes::arguments(child.pid()),
        (std::vector<std::string>{"/bin/sh", "-c", "sleep 30; :", "zero", "", "t\xef\xbf\xbdx"}));

    // A zombie keeps its record but no argument area.
    pid_t zombie = ::fork();
    // _exit skips the exit handlers and buffered output that the child copied from the test
    // program.
    if (zombie == 0) {
        ::_exit(0);
    }
    // The state letter follows the name's closing parenthesis; it stays Z until waitpid below
    // collects the child.
    ASSERT_TRUE(eventually([&] {
        auto status = readProcFile("/proc/" + std::to_string(zombie) + "/stat");
        return status && status->find(") Z ") != std::string::npos;
    }));
    // An empty list means that the process exists without arguments, while nullopt below means
    // that there is no such process.
    EXPECT_EQ(Processes::arguments(zombie), std::vector<std::string>{});
    ::waitpid(zombie, nullptr, 0);

    EXPECT_EQ(Processes::arguments(zombie), std::nullopt);
    EXPECT_EQ(Processes::arguments(0), std::nullopt);
    EXPECT_EQ(Processes::arguments(-5), std::nullopt);
}

TEST(ProcessesTest, StatusParsesNamesWithParenthesesAndSpaces) {
    // The name runs to the last ")", so "(a) b (c)" gives "a) b (c". After the state S come parent
    // 45, group 67, session 67, terminal 34817 and foreground group 89. The text ends before the
    // start time, which is therefore nullopt and no failure.
    auto status = ProcessStatus::parse("123 (a) b (c) S 45 67 67 34817 89 4194304 0");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->pid, 123);
    EXPECT_EQ(status->name, "a) b (c");
    EXPECT_EQ(status->parent, 45);
    EXPECT_EQ(status->group, 67);
    EXPECT_EQ(status->terminal, 34817);
    EXPECT_EQ(status->foregroundGroup, 89);
    EXPECT_EQ(status->startTicks, std::nullopt);
    // The start time is the 22nd field, counting the pid as the first and the name as the second:
    // 987654 here.
    auto full = ProcessStatus::parse(
        "7 (x) S 1 7 7 0 -1 4194560 100 0 0 0 3 4 0 0 20 0 1 0 987654 11000 200 1844");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->startTicks, 987654u);
    // Without a closing parenthesis, or with a pid that is no number, nothing is parsed.
    EXPECT_EQ(ProcessStatus::parse("123 (cut"), std::nullopt);
    EXPECT_EQ(ProcessStatus::parse("x (a) S 1 2 3 4 5"), std::nullopt);
}

TEST(ProcessesTest, DeviceNumbersMatchTheKernelEncoding) {
    // The kernel's tty_nr of pts/1 (major 136) and of a minor above 255.
    EXPECT_EQ(deviceNumber(136, 1), 34817);
    // 136 * 256 + 1 is 34817. Minor 300 is 256 + 44 and needs more than the low byte: the kernel
    // puts 44 below the major and the rest above it.
    EXPECT_EQ(deviceMajor(deviceNumber(136, 300)), 136u);
    EXPECT_EQ(deviceMinor(deviceNumber(136, 300)), 300u);
    struct stat info {};
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    // A character device is enough for terminalNamed; /dev/null is accepted though it is no
    // terminal.
    EXPECT_EQ(Processes::terminalNamed("/dev/null"),
              deviceNumber(major(info.st_rdev), minor(info.st_rdev)));
}

// A shell on a fresh pseudo-terminal, with job control, running a background and a
// foreground job.
class TerminalJobs : public ::testing::Test {
protected:
    void TearDown() override {
        // Goes by terminal and not by the shell's group, since job control gives each job a group
        // of its own.
        for (pid_t pid : Processes::ttyPIDs(device())) {
            ::kill(pid, SIGKILL);
        }
    }
    // A name without a device gives 0, for which ttyPIDs returns an empty list, so TearDown then
    // kills nothing.
    std::int32_t device() const { return Processes::terminalNamed(name_).value_or(0); }

    TestChild shell_{{.arguments = {"sh", "-c", "set -m; sleep 300 & sleep 301"},
                      .terminal = TestChild::Terminal{}}};
    const pid_t pid_ = shell_.pid();
    // Drops the five characters of "/dev/", so "/dev/pts/3" becomes "pts/3". Both constants read
    // shell_ and must be declared after it.
    const std::string name_ = shell_.terminalPath().substr(5);
};

TEST_F(TerminalJobs, ForegroundArgumentsAreTheForegroundJobs) {
    std::int32_t tty = device();
    ASSERT_NE(tty, 0);
    // Three processes are the shell and its two sleeps; only sleep 301 holds the foreground.
    ASSERT_TRUE(eventually([&] {
        return Processes::ttyPIDs(tty).size() == 3 &&
               Processes::foregroundArguments(tty) == Lists{{"sleep", "301"}};
    })) << ::testing::PrintToString(Processes::foregroundArguments(tty));

    auto pids = Processes::ttyPIDs(tty);
    EXPECT_TRUE(std::is_sorted(pids.begin(), pids.end()));
    EXPECT_EQ(pids.front(), pid_);
    // One reading of the table answers for every terminal.
    auto table = Processes::Table::read();
    EXPECT_EQ(table.ttyPIDs(tty), pids);
    EXPECT_EQ(table.foregroundArguments(tty), (Lists{{"sleep", "301"}}));
    // Terminal 0 stands for none and must not collect the processes that have no terminal.
    EXPECT_EQ(table.ttyPIDs(0), std::vector<std::int32_t>{});
    EXPECT_EQ(table.foregroundArguments(0), Lists{});
    EXPECT_EQ(Processes::terminalOf(pid_), tty);
    EXPECT_EQ(Processes::terminalNamed("/dev/" + name_), tty);
    EXPECT_EQ(Processes::nameOfTerminal(tty), name_);
    EXPECT_EQ(Processes::parentOf(pid_), ::getpid());
}

TEST(ProcessesTest, TerminalLookupsGiveNoneForWhatIsNoTerminal) {
    TestChild child({.arguments = {"/bin/sleep", "30"}});
    EXPECT_EQ(Processes::terminalOf(child.pid()), std::nullopt);
    child.kill();
    EXPECT_EQ(Processes::terminalOf(child.pid()), std::nullopt);
    EXPECT_EQ(Processes::ttyPIDs(0), std::vector<std::int32_t>{});

    // A regular file under /dev, and names of nothing.
    std::string file = "shm/quorvane-test-" + std::to_string(::getpid());
    // This file exists, so it is refused for its kind and not for being absent.
    std::ofstream("/dev/" + file) << "x";
    EXPECT_EQ(Processes::terminalNamed(file), std::nullopt);
    EXPECT_EQ(Processes::terminalNamed("/dev/" + file), std::nullopt);
    std::filesystem::remove("/dev/" + file);
    EXPECT_EQ(Processes::terminalNamed("pts/999999"), std::nullopt);
    EXPECT_EQ(Processes::terminalNamed(""), std::nullopt);

    EXPECT_EQ(Processes::nameOfTerminal(deviceNumber(4000, 123456)), std::nullopt);
    EXPECT_EQ(Processes::nameOfTerminal(0), std::nullopt);
    EXPECT_EQ(Processes::nameOfTerminal(*Processes::terminalNamed("null")), "null");
}

TEST(ProcessesTest, PidsNamedMatchesWholeNamesBeyondTheKernelsCut) {
    TempHome home;
    auto longName = home.path() / "quorvane-sleeper-long";
    auto shortName = home.path() / "qvsleep";
    // Copies of sleep under names of their own keep other sleeps on the machine out of the
    // results.
    std::filesystem::copy_file("/bin/sleep", longName);
    std::filesystem::copy_file("/bin/sleep", shortName);
    TestChild longChild({.arguments = {longName.string(), "30"}});
    TestChild shortChild({.arguments = {shortName.string(), "30"}});
    ASSERT_TRUE(eventually([&] {
        return Processes::pidsNamed("qvsleep") == std::vector<std::int32_t>{shortChild.pid()};
    }));
    struct Case {
        std::string name;
        std::vector<std::int32_t> found;
    };
    // The kernel keeps 15 bytes of a name, here "quorvane-sleepe", so a match on that alone would
    // take both long names for one. Case counts, a prefix is no match, and an empty name finds
    // nothing.
    const Case cases[] = {
        {"quorvane-sleeper-long", {longChild.pid()}},
        {"quorvane-sleeper-lo", {}}, // same first 15 bytes, other name
        {"QVSLEEP", {}},
        {"qvslee", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Processes::pidsNamed(c.name), c.found) << c.name;
    }
}

} // namespace
} // namespace quorvane
