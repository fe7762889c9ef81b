/*
 * Runs real child processes, mostly short sh scripts, through Command and compares status, output,
 * errors and failure sentences with exact values; the last two tests call the tilde expansion and
 * the executable lookup directly. The helpers drive each awaitable to its end on a run loop, so a
 * test reads as plain sequential code. Some tests change environment variables or the current
 * folder, which the whole process shares, so they must not run beside other tests on threads of
 * one process.
 */
#include "Process/Command.h"

#include "Process/ChildEnvironment.h"
#include "Process/ExecutableLookup.h"
#include "Support/RunLoop.h"
#include "Support/TempHome.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

using namespace quorvane;
using namespace std::chrono_literals;
using quorvane::testing::runLoop;
using quorvane::testing::TempHome;

namespace {

using Environment = std::map<std::string, std::string>;

// A non-zero exit comes back as a status here and does not throw; a program that is not found or
// cannot be launched does throw.
Command::Result outcome(std::string executable, std::vector<std::string> arguments,
                        std::optional<std::string> input = std::nullopt,
                        Environment environment = {},
                        std::optional<std::filesystem::path> in = std::nullopt) {
    return runLoop(Command::outcome({.executable = std::move(executable),
                                     .arguments = std::move(arguments),
                                     .folder = std::move(in),
                                     .input = std::move(input),
                                     .environment = std::move(environment),
                                     .timeout = 10s}));
}

// Drops the status and the error stream, so a script that fails shows up only as unexpected
// output.
std::string shell(const std::string& script, std::optional<std::string> input = std::nullopt,
                  Environment environment = {}) {
    return outcome("sh", {"-c", script}, std::move(input), std::move(environment)).output;
}

// Catches Command::Failure alone, so an exception of another type leaves the helper and fails the
// test. When nothing is thrown, it records a failure and returns an empty string, which lets the
// caller's comparison still run.
std::string failureOf(std::function<void()> body) {
    try {
        body();
    } catch (const Command::Failure& failure) {
        EXPECT_STREQ(failure.what(), failure.description().c_str());
        return failure.description();
    }
    ADD_FAILURE() << "no Command::Failure";
    return {};
}

void writeScript(const std::filesystem::path& path, const std::string& body,
                 std::filesystem::perms mode = std::filesystem::perms::owner_all) {
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement. The script is therefore complete,
    // and no longer open for writing, before its mode changes and a test executes it; Linux
    // refuses to execute a file that is open for writing.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path, mode);
}

std::string joined(const std::vector<std::string>& pieces) {
    std::string text;
    for (const auto& piece : pieces) {
        // {"/usr/bin", "/bin"} becomes "/usr/bin:/bin", the form PATH has in the child.
        text += (text.empty() ? "" : ":") + piece;
    }
    return text;
}

} // namespace

TEST(CommandResult, CheckedSentences) {
    struct Case {
        std::string executable;
        std::vector<std::string> arguments;
        std::int32_t status;
        std::string errors;
        std::string expected;
    };
    // Only the first argument enters the sentence: "-b" is named, "org.example.App" is not. Error
    // text is trimmed first, so the blank text of the second row counts as none and the sentence
    // falls back to "exit 3", while the third row keeps "no server running".
    const std::vector<Case> cases{
        {"/usr/bin/open", {"-b", "org.example.App"}, 1, "", "/usr/bin/open -b: exit 1"},
        {"tmux", {"list-panes", "-a"}, 3, " \n\t\n ", "tmux list-panes: exit 3"},
        {"tool", {}, 2, "\n  no server running \n", "tool: no server running"},
        {"~/bin/x", {"a"}, 9, "", "~/bin/x a: exit 9"},
    };
    for (const auto& c : cases) {
        Command::Result result{c.status, "out", c.errors};
        EXPECT_EQ(failureOf([&] { result.checked(c.executable, c.arguments); }), c.expected);
    }
    // Text on the error stream is no failure while the status is 0. checked then hands the result
    // on, so its output can be read in the same expression.
    Command::Result fine{0, "out", "warning"};
    EXPECT_EQ(fine.checked("tool", {"a"}).output, "out");
}

TEST(Command, ReturnsStatusAndBothStreams) {
    auto result = outcome("sh", {"-c", "printf out; printf err >&2; exit 7"});
    EXPECT_EQ(result.status, 7);
    EXPECT_EQ(result.output, "out");
    EXPECT_EQ(result.errors, "err");

    // Unlike outcome, run yields the output alone and turns a non-zero status into a
    // Command::Failure. Errors written by a child that exits with 0 are not mixed into the output.
    auto output = runLoop(Command::run(
        {.executable = "sh", .arguments = {"-c", "printf 'only errors' >&2"}, .timeout = 10s}));
    EXPECT_EQ(output, "");
    EXPECT_EQ(failureOf([] {
                  runLoop(Command::run({.executable = "sh",
                                        .arguments = {"-c", "echo 'bad thing' >&2; exit 2"},
                                        .timeout = 10s}));
              }),
              "sh -c: bad thing");
}

TEST(Command, InvalidUtf8IsRepairedAndSignalsAreStatuses) {
    // Octal 377 and 300 are the bytes FF and C0, which never occur in valid UTF-8; each becomes
    // U+FFFD, encoded EF BF BD. The expected literal is split because a hex escape takes every hex
    // digit that follows, so the "b" would otherwise be read as part of it.
    EXPECT_EQ(shell("printf 'a\\377b\\300'"), "a\xEF\xBF\xBD"
                                              "b\xEF\xBF\xBD");
    // The shell kills itself. The status is the bare signal number 9, not the 137 (128 + 9) a
    // shell would report, so it looks the same as a plain exit 9.
    auto killed = outcome("sh", {"-c", "kill -9 $$"});
    EXPECT_EQ(killed.status, 9);
    EXPECT_EQ(failureOf([&] { killed.checked("sh", {"-c"}); }), "sh -c: exit 9");
}

TEST(Command, NotFoundAndLaunchErrors) {
    EXPECT_EQ(failureOf([] { outcome("quorvane-no-such-program", {"x"}); }),
              "quorvane-no-such-program: not found");
    // An empty name is reported like one that is not found, with nothing before the colon.
    EXPECT_EQ(failureOf([] { outcome("", {}); }), ": not found");

    TempHome home;
    // Without any execute bit the file exists but cannot be launched, even by root.
    writeScript(home.path() / "plain", "echo hi", std::filesystem::perms::owner_read);
    const std::vector<std::string> paths{"/nonexistent/program", (home.path() / "plain").string()};
    for (const auto& path : paths) {
        // A path that cannot be launched must surface as std::system_error naming that path,
        // whereas a bare name missing from the search path is a Command::Failure.
        try {
            outcome(path, {});
            ADD_FAILURE() << path << " launched";
        } catch (const Command::Failure& failure) {
            ADD_FAILURE() << "a launch error became " << failure.what();
        } catch (const std::system_error& error) {
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        }
    }
}

TEST(Command, RefusesArgumentsAndVariablesThatCannotBePassed) {
    EXPECT_EQ(failureOf([] {
                  // The explicit length 8 keeps the NUL and the "b" after it; without it the
                  // string would end at "echo a" and the test would check an ordinary argument. A
                  // program's arguments are NUL-terminated, so the rest could not reach the child.
                  outcome("sh", {"-c", std::string("echo a\0b", 8)});
              }),
              "sh: an argument contains a NUL character");
    // The environment is passed as NAME=value strings, so the name "A=B" with the value "c" would
    // be read by the child as A holding "B=c".
    EXPECT_EQ(failureOf([] {
                  outcome("sh", {"-c", "true"}, std::nullopt, {{"A=B", "c"}});
              }),
              "sh: the environment variable \"A=B\" is not valid");
}

TEST(Command, ChildEnvironment) {
    ::setenv("TMUX", "/tmp/tmux-1/default,1,0", 1);
    ::setenv("TMUX_PANE", "%1", 1);
    ::setenv("QUORVANE_TEST_VALUE", "app", 1);
    // The form ${TMUX-none} prints "none" only when the variable is unset, so a variable passed on
    // as empty would be noticed.
    const std::string show = "printf '%s|%s|%s|%s' \"${TMUX-none}\" \"${TMUX_PANE-none}\" "
                             "\"$QUORVANE_TEST_VALUE\" \"$PATH\"";
    // The application's TMUX and TMUX_PANE are withheld, its other variables are inherited, and
    // PATH is the search path that Command itself uses.
    EXPECT_EQ(shell(show), "none|none|app|" + joined(Command::searchPath()));
    // The caller's variables win over both the withheld and the replaced ones. TMUX_PANE stays
    // unset because the caller gave only TMUX.
    EXPECT_EQ(shell(show, std::nullopt,
                    {{"TMUX", "mine"}, {"QUORVANE_TEST_VALUE", "caller"}, {"PATH", "/custom"}}),
              "mine|none|caller|/custom");
    ::unsetenv("TMUX");
    ::unsetenv("TMUX_PANE");
    ::unsetenv("QUORVANE_TEST_VALUE");
}

TEST(Command, VariablesSetForTheApplicationAloneReachChildrenAsTheyWere) {
    ::setenv("QUORVANE_TEST_BEFORE", "before", 1);
    ::unsetenv("QUORVANE_TEST_UNSET");
    // The first call for a name fixes what children see, either the earlier value or the absence
    // of the variable; later calls change only the application's own value.
    setForApplicationOnly("QUORVANE_TEST_BEFORE", "own");
    setForApplicationOnly("QUORVANE_TEST_UNSET", "own");
    setForApplicationOnly("QUORVANE_TEST_BEFORE", "again"); // still "before" for the children
    EXPECT_STREQ(std::getenv("QUORVANE_TEST_BEFORE"), "again");
    EXPECT_STREQ(std::getenv("QUORVANE_TEST_UNSET"), "own");
    const std::string show =
        "printf '%s|%s' \"${QUORVANE_TEST_BEFORE-unset}\" \"${QUORVANE_TEST_UNSET-unset}\"";
    EXPECT_EQ(shell(show), "before|unset");
    // A variable the caller names for one child still overrides what was kept for children.
    EXPECT_EQ(shell(show, std::nullopt, {{"QUORVANE_TEST_UNSET", "caller"}}), "before|caller");
}

TEST(Command, StandardInput) {
    EXPECT_EQ(shell("cat", "hello\nworld"), "hello\nworld");
    // Empty input is an input that ends at once, so cat finishes; with no input at all, as in the
    // next check, the child reads /dev/null and not the application's own standard input.
    EXPECT_EQ(shell("cat; echo end", ""), "end\n");
    EXPECT_EQ(shell("readlink /proc/self/fd/0"), "/dev/null\n");
    // The child stops reading early: the rest of the input is dropped and nothing breaks.
    std::string large(4 << 20, 'x');
    // 4 MiB is far more than a pipe holds by default on Linux (64 KiB), so input is still
    // unwritten when head exits.
    EXPECT_EQ(shell("head -c 3", large), "xxx");
    // Here the child closes its input but lives on for a moment, so the broken pipe can be met
    // while the child is still running.
    EXPECT_EQ(shell("exec 0<&-; sleep 0.1; echo closed", large), "closed\n");
}

TEST(Command, PathsAndWorkingFolders) {
    TempHome home;
    auto folder = home.path() / "project";
    writeScript(folder / "bin" / "where", "pwd; echo \"$0\"");
    writeScript(home.path() / "tools" / "hello", "echo hello");

    // A relative path with a slash counts from the child's folder, and the script sees the joined
    // path as $0 with its "./" kept.
    auto relative = outcome("./bin/where", {}, std::nullopt, {}, folder).output;
    EXPECT_EQ(relative, folder.string() + "\n" + (folder / "./bin/where").string() + "\n");
    EXPECT_EQ(outcome("~/tools/hello", {}).output, "hello\n");
    EXPECT_EQ(outcome((home.path() / "tools/hello").string(), {}, std::nullopt, {}, folder).output,
              "hello\n");
    // A relative working folder counts from the application's working folder, once.
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(home.path());
    // "project" must be applied a single time: joined twice, the program would be sought in
    // project/project/bin.
    auto fromRelative = outcome("./bin/where", {}, std::nullopt, {}, "project").output;
    std::filesystem::current_path(previous);
    EXPECT_EQ(fromRelative.substr(0, fromRelative.find('\n')), folder.string());
    // A bare name is looked up on the search path only, never in the working folder.
    EXPECT_EQ(failureOf([&] { outcome("where", {}, std::nullopt, {}, folder / "bin"); }),
              "where: not found");
}

TEST(ExecutableLookup, TildeExpansion) {
    TempHome home;
    // The entry for user 0 supplies a real name and home folder to compare with, so the test does
    // not depend on a particular account name.
    const passwd* root = ::getpwuid(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(expandTilde("~"), home.path().string());
    EXPECT_EQ(expandTilde("~/bin/x"), home.path().string() + "/bin/x");
    EXPECT_EQ(expandTilde(std::string("~") + root->pw_name + "/x"),
              std::string(root->pw_dir) + "/x");
    // An unknown user leaves the text unchanged, and so does a tilde that is not at the start.
    EXPECT_EQ(expandTilde("~quorvane-nobody-such/x"), "~quorvane-nobody-such/x");
    EXPECT_EQ(expandTilde("a/~/b"), "a/~/b");
}

TEST(ExecutableLookup, BareNamesTakeTheFirstExecutableFile) {
    TempHome home;
    auto first = home.path() / "first";
    auto second = home.path() / "second";
    auto third = home.path() / "third";
    std::filesystem::create_directories(first / "tool"); // a folder, not a program
    writeScript(second / "tool", "true", std::filesystem::perms::owner_read); // not executable
    writeScript(third / "tool", "true");
    // The lookup has to pass over a missing folder, a folder named like the tool and a file
    // without execute permission before it reaches the third entry.
    std::vector<std::string> path{(home.path() / "missing").string(), first.string(),
                                  second.string(), third.string(), third.string()};
    EXPECT_EQ(resolveExecutable("tool", std::nullopt, path), third / "tool");
    EXPECT_EQ(resolveExecutable("tool", std::nullopt, {}), std::nullopt);
    EXPECT_EQ(resolveExecutable("other", std::nullopt, path), std::nullopt);
    // A name with a slash skips the search path and is returned without a check that it exists; an
    // absolute one also ignores the working folder.
    EXPECT_EQ(resolveExecutable("/abs/tool", std::filesystem::path("/work"), path), "/abs/tool");
    EXPECT_EQ(resolveExecutable("rel/tool", std::nullopt, path), "rel/tool");
}
