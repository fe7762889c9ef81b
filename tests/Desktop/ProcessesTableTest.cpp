// A process table kept from poll to poll answers as a fresh reading of every process would.
#include "Desktop/Processes.h"
#include "Support/Eventually.h"
#include "Support/TestChild.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvane {
namespace {

using testing::eventually;
using testing::TestChild;
using Lists = std::vector<std::vector<std::string>>;

// An interactive shell on a fresh pseudo-terminal, with job control, that is typed into.
class InteractiveShell : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GT(shell_.pid(), 0);
        tty_ = Processes::terminalNamed(shell_.terminalPath()).value_or(0);
        ASSERT_NE(tty_, 0);
    }
    void TearDown() override {
        for (pid_t pid : Processes::ttyPIDs(tty_)) {
            ::kill(pid, SIGKILL);
        }
    }
    void type(const std::string& text) { ASSERT_TRUE(shell_.type(text)); }
    // Whether, after an update, the kept table and a fresh reading both come to `expected`.
    bool foregroundComesTo(const Lists& expected) {
        return eventually([&] {
            table_.update();
            return table_.foregroundArguments(tty_) == expected &&
                   Processes::foregroundArguments(tty_) == expected;
        });
    }

    TestChild shell_{{.arguments = {"sh", "-i"}, .terminal = TestChild::Terminal{}}};
    std::int32_t tty_ = 0;
    Processes::Table table_;
};

TEST_F(InteractiveShell, AKeptTableFollowsTheForegroundWhenNoProcessStarts) {
    ASSERT_TRUE(foregroundComesTo({{"sh", "-i"}}));
    type("sleep 301\n");
    ASSERT_TRUE(foregroundComesTo({{"sleep", "301"}}));
    table_.update(); // every process has now been read in more than one update

    // Suspended, the job keeps its process and the shell takes the terminal back; resumed,
    // it has it again.
    type("\x1a");
    EXPECT_TRUE(foregroundComesTo({{"sh", "-i"}}));
    type("fg\n");
    EXPECT_TRUE(foregroundComesTo({{"sleep", "301"}}));
    EXPECT_EQ(table_.ttyPIDs(tty_), Processes::ttyPIDs(tty_));
    EXPECT_EQ(table_.ttyPIDs(tty_).size(), 2u);
    EXPECT_EQ(table_.ttyPIDs(0), std::vector<std::int32_t>{});
}

TEST(ProcessesTableTest, FindsAProcessThatTookATerminalJustAfterItsFirstReading) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    std::string slave = ::ptsname(master);
    int go[2], ready[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(ready), 0);
    // As a terminal's first process is made: forked, then a session of its own that opens
    // the terminal.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char byte = 0;
        if (::read(go[0], &byte, 1) == 1 && ::setsid() > 0 && ::open(slave.c_str(), O_RDWR) >= 0) {
            (void)::write(ready[1], &byte, 1);
            ::pause();
        }
        ::_exit(1);
    }
    std::int32_t tty = Processes::terminalNamed(slave).value_or(0);
    Processes::Table table;
    table.update();
    EXPECT_EQ(table.ttyPIDs(tty), std::vector<std::int32_t>{});

    char byte = 'x';
    ASSERT_EQ(::write(go[1], &byte, 1), 1);
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    table.update();
    EXPECT_EQ(table.ttyPIDs(tty), std::vector<std::int32_t>{child});

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    table.update();
    EXPECT_EQ(table.ttyPIDs(tty), std::vector<std::int32_t>{});
    for (int fd : {go[0], go[1], ready[0], ready[1], master}) {
        ::close(fd);
    }
}

} // namespace
} // namespace quorvane
