/*
 * Checks how the folders searched for programs are found: parsing PATH out of an environment
 * listing, falling back to defaults when the login shell gives none, and running a real shell
 * under a time limit. The LoginShellPath tests write small sh scripts into a temporary home and
 * pass them as the shell. Those that reach the limit then check that no process, zombie or
 * descriptor is left behind, so they rely on /proc and on the test program having no other
 * children.
 */
#include "Workspaces/SearchPath.h"

#include "Support/TempHome.h"
#include "Workspaces/Command.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>

using namespace quorvane;
using namespace std::chrono_literals;
using quorvane::testing::TempHome;
using Clock = std::chrono::steady_clock;
using Directories = std::vector<std::string>;

namespace {

std::filesystem::path writeShell(const std::filesystem::path& folder, const std::string& name,
                                 const std::string& body) {
    auto path = folder / name;
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it is made executable and run.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

// Looks at the state letter in /proc/<pid>/stat; a zombie (Z) or dead (X) process does not count
// as running.
bool processRuns(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (pid <= 0 || !std::getline(stat, line) || line.rfind(')') == std::string::npos) {
        return false;
    }
    // The name in parentheses may itself contain spaces or ")", so the last ")" is the one to
    // count from. In "42 (sh) S 1" it is at index 6 and the state at 8.
    char state = line[line.rfind(')') + 2];
    return state != 'Z' && state != 'X';
}

// The count includes the descriptor that the listing itself opens. Two counts taken this way can
// still be compared, as both include it.
std::size_t openDescriptors() {
    auto entries = std::filesystem::directory_iterator("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

// Gives 0 when the file is missing or holds no number.
pid_t pidIn(const std::filesystem::path& file) {
    std::ifstream in(file);
    pid_t pid = 0;
    in >> pid;
    return pid;
}

} // namespace

TEST(SearchPath, PathFromListing) {
    struct Case {
        std::string listing;
        std::optional<Directories> expected;
    };
    // The last PATH line wins, even when it is empty and an earlier one was good. Empty entries
    // are dropped, so "/second::/third:" gives two folders, and a PATH with nothing left gives no
    // value. The name must start its line: neither "MANPATH=" nor " XPATH=" counts.
    const std::vector<Case> cases{
        {"HOME=/h\nPATH=/a:/b\nSHELL=/bin/zsh\n", Directories{"/a", "/b"}},
        {"PATH=/first\nX=1\nPATH=/second::/third:\n", Directories{"/second", "/third"}},
        {"Welcome!\nPATH=/x\nbye\n\n\n", Directories{"/x"}},
        {"PATH=:::\n", std::nullopt},
        {"PATH=/good\nPATH=\n", std::nullopt},
        {"MANPATH=/man\n XPATH=/x\n", std::nullopt},
        {"", std::nullopt},
        {"PATH=/no/newline", Directories{"/no/newline"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pathFromListing(c.listing), c.expected) << c.listing;
    }
}

TEST(SearchPath, DefaultsAndTheLoginShell) {
    std::vector<std::string> probed;
    auto probe = [&](std::optional<Directories> answer) {
        return [&probed, answer](const std::string& shell) {
            probed.push_back(shell);
            return answer;
        };
    };
    SearchPathSources sources{std::nullopt, "/home/u", "/bin/zsh"};
    EXPECT_EQ(searchPathFrom(sources, probe(std::nullopt)),
              (Directories{"/usr/local/bin", "/home/u/.local/bin", "/usr/bin", "/bin", "/usr/sbin",
                           "/sbin"}));
    // An empty application path is not the same as an unset one: it adds nothing, while the unset
    // one above brings in the system folders.
    sources.applicationPath = "";
    EXPECT_EQ(searchPathFrom(sources, probe(std::nullopt)),
              (Directories{"/usr/local/bin", "/home/u/.local/bin"}));
    // Empty entries go but duplicates stay, so /usr/local/bin appears twice.
    sources.applicationPath = "/usr/local/bin::/opt/x:";
    EXPECT_EQ(searchPathFrom(sources, probe(std::nullopt)),
              (Directories{"/usr/local/bin", "/home/u/.local/bin", "/usr/local/bin", "/opt/x"}));
    // An answer from the shell replaces the whole list, defaults included.
    EXPECT_EQ(searchPathFrom(sources, probe(Directories{"/from/shell"})),
              Directories{"/from/shell"});
    EXPECT_EQ(probed, (std::vector<std::string>{"/bin/zsh", "/bin/zsh", "/bin/zsh", "/bin/zsh"}));

    probed.clear();
    // Without a login shell, or with an empty name, the probe must not be called at all, though it
    // has an answer ready.
    for (auto shell : {std::optional<std::string>(), std::optional<std::string>("")}) {
        sources.loginShell = shell;
        EXPECT_EQ(searchPathFrom(sources, probe(Directories{"/from/shell"})).front(),
                  "/usr/local/bin");
    }
    EXPECT_TRUE(probed.empty());
}

TEST(LoginShellPath, ReadsTheListingOfAnInteractiveLoginShell) {
    TempHome home;
    // The shell is called as "<shell> -ilc /usr/bin/env"; greetings before the listing do no
    // harm, and its standard error goes nowhere.
    auto shell = writeShell(home.path(), "shell",
                            "[ \"$1\" = -ilc ] && [ \"$2\" = /usr/bin/env ] || exit 1\n"
                            "echo 'Welcome'; echo 'noise' >&2\n"
                            "PATH=/from/shell::/second exec \"$2\"");
    EXPECT_EQ(loginShellPath(shell.string()), (Directories{"/from/shell", "/second"}));

    // A listing without a PATH line and a shell that does not exist both give no value.
    auto silent = writeShell(home.path(), "silent", "echo HOME=/x");
    EXPECT_EQ(loginShellPath(silent.string()), std::nullopt);
    EXPECT_EQ(loginShellPath((home.path() / "missing").string()), std::nullopt);
}

TEST(LoginShellPath, AHangingShellIsKilledWithItsGroupAfterFiveSeconds) {
    TempHome home;
    auto pidFile = home.path() / "pid";
    // PATH is printed at once, but the listing never ends, so it must not be used. The file gets
    // the pid of the background sleep, not of the shell: its end shows that the whole group was
    // killed.
    auto shell =
        writeShell(home.path(), "hanging",
                   "echo PATH=/too/late\nsleep 30 & echo $! > " + pidFile.string() + "\nwait");
    auto descriptors = openDescriptors();
    auto start = Clock::now();
    EXPECT_EQ(loginShellPath(shell.string()), std::nullopt);
    EXPECT_EQ(openDescriptors(), descriptors);
    auto took = Clock::now() - start;
    EXPECT_GE(took, 5s);
    EXPECT_LT(took, 7s);
    EXPECT_FALSE(processRuns(pidIn(pidFile)));
    // waitpid fails only when no child is left; 0 would mean one still running, and a positive
    // result one that was not reaped.
    EXPECT_LT(::waitpid(-1, nullptr, WNOHANG), 0);
}

TEST(LoginShellPath, AShellThatClosesItsOutputAndLingersIsKilledAtTheLimit) {
    TempHome home;
    auto pidFile = home.path() / "pid";
    // Here the shell closes its output, so the listing is complete and is accepted, yet the
    // process lives on. The call still waits for it until the limit of one second, then kills it.
    auto shell =
        writeShell(home.path(), "lingering",
                   "echo $$ > " + pidFile.string() + "\necho PATH=/listed\nexec >&-\nsleep 30");
    auto descriptors = openDescriptors();
    auto start = Clock::now();
    EXPECT_EQ(loginShellPath(shell.string(), 1s), Directories{"/listed"});
    EXPECT_EQ(openDescriptors(), descriptors);
    auto took = Clock::now() - start;
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 3s);
    EXPECT_FALSE(processRuns(pidIn(pidFile)));
    EXPECT_LT(::waitpid(-1, nullptr, WNOHANG), 0);
}

TEST(SearchPath, ComputedOnceAndShared) {
    const auto& first = Command::searchPath();
    EXPECT_FALSE(first.empty());
    // The same address shows that both calls give one shared list, not equal copies.
    EXPECT_EQ(&Command::searchPath(), &first);
}
