/*
 * Checks how a list of program directories is obtained, from parsing an environment listing up to
 * the shared result the program uses. The parsing and fallback tests work on plain strings and a
 * fake probe, so no process starts there. The login shell tests instead run small scripts written
 * into a temporary home, and check the returned directories along with what the call leaves
 * behind: time spent, descriptors and processes. The last test compares addresses across two
 * calls.
 */
#include "Process/SearchPath.h"

#include "Process/Command.h"
#include "Support/ProcessChecks.h"
#include "Support/TempHome.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>

using namespace quorvane;
using namespace std::chrono_literals;
using quorvane::testing::openDescriptors;
using quorvane::testing::pidIn;
using quorvane::testing::processEnds;
using quorvane::testing::TempHome;
using Clock = std::chrono::steady_clock;
using Directories = std::vector<std::string>;

namespace {

// The temporary stream closes the file at the end of its statement, before the script can be run;
// Linux refuses to execute a file that is still open for writing. The permissions call then adds
// the execute bit, which a newly created stream file lacks.
std::filesystem::path writeShell(const std::filesystem::path& folder, const std::string& name,
                                 const std::string& body) {
    auto path = folder / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

} // namespace

TEST(SearchPath, PathFromListing) {
    struct Case {
        std::string listing;
        std::optional<Directories> expected;
    };
    // The last PATH line decides, even when it is empty: "/good" followed by an empty PATH gives
    // no value, not "/good". Empty entries are dropped, so "/second::/third:" yields two
    // directories. The name must start its line, which rules out MANPATH and the indented XPATH.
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
    // The returned lambda outlives this call, so it copies the answer, while the log of probed
    // shells is shared by reference.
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
    // An empty application path differs from an unset one: it adds nothing, whereas the unset one
    // above brought in four system directories.
    sources.applicationPath = "";
    EXPECT_EQ(searchPathFrom(sources, probe(std::nullopt)),
              (Directories{"/usr/local/bin", "/home/u/.local/bin"}));
    // Empty entries vanish but duplicates stay, so /usr/local/bin appears twice.
    sources.applicationPath = "/usr/local/bin::/opt/x:";
    EXPECT_EQ(searchPathFrom(sources, probe(std::nullopt)),
              (Directories{"/usr/local/bin", "/home/u/.local/bin", "/usr/local/bin", "/opt/x"}));
    EXPECT_EQ(searchPathFrom(sources, probe(Directories{"/from/shell"})),
              Directories{"/from/shell"});
    EXPECT_EQ(probed, (std::vector<std::string>{"/bin/zsh", "/bin/zsh", "/bin/zsh", "/bin/zsh"}));

    probed.clear();
    // With the shell unset or empty the probe must not run, so its answer cannot appear at the
    // front.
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

    auto silent = writeShell(home.path(), "silent", "echo HOME=/x");
    EXPECT_EQ(loginShellPath(silent.string()), std::nullopt);
    EXPECT_EQ(loginShellPath((home.path() / "missing").string()), std::nullopt);
}

TEST(LoginShellPath, AShellStillRunningAtTheLimitIsKilledWithItsGroupAndReaped) {
    struct Case {
        std::string name;
        std::string body; // "PID" stands for the file that gets the process to watch
        std::optional<Clock::duration> limit; // none: the 5-second default
        std::optional<Directories> expected;
        Clock::duration shortest;
        Clock::duration longest;
    };
    // A shell that hangs before its listing ends gives nothing after 5 seconds, and the
    // background process it started goes with it; one that closes its output and lingers has
    // given its listing and is killed at the limit.
    const std::vector<Case> cases{
        {"hanging", "echo PATH=/too/late\nsleep 30 & echo $! > PID\nwait", std::nullopt,
         std::nullopt, 5s, 7s},
        {"lingering", "echo $$ > PID\necho PATH=/listed\nexec >&-\nsleep 30", 1s,
         Directories{"/listed"}, 900ms, 3s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        auto pidFile = home.path() / "pid";
        std::string body = c.body;
        // Replaces the first "PID" only, so each body needs exactly one; without any, find returns
        // npos and replace throws.
        body.replace(body.find("PID"), 3, pidFile.string());
        auto shell = writeShell(home.path(), c.name, body);
        auto descriptors = openDescriptors();
        auto start = Clock::now();
        auto path =
            c.limit ? loginShellPath(shell.string(), *c.limit) : loginShellPath(shell.string());
        auto took = Clock::now() - start;
        EXPECT_EQ(path, c.expected);
        EXPECT_EQ(openDescriptors(), descriptors);
        EXPECT_GE(took, c.shortest);
        EXPECT_LT(took, c.longest);
        // In the hanging case this is the background sleep, a grandchild that waitpid here could
        // not report on.
        EXPECT_TRUE(processEnds(pidIn(pidFile)));
        // With WNOHANG, 0 would mean a child still runs and a positive result an unreaped one; a
        // negative result means no child is left.
        EXPECT_LT(::waitpid(-1, nullptr, WNOHANG), 0);
    }
}

TEST(SearchPath, ComputedOnceAndShared) {
    const auto& first = Command::searchPath();
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(&Command::searchPath(), &first);
}
