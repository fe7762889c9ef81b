// The quorvane-hook program itself, run as an agent runs it, against a real listening socket.
#include "HookLine/HookLine.h"
#include "Support/LineListener.h"
#include "Support/TempHome.h"
#include "Support/TestChild.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvane {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using testing::LineListener;

struct HookRun {
    int status = -1; // the exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
    // Measured from just before the spawn until the program has been reaped, so process start-up
    // is included.
    Clock::duration took{};
};

// The defaults start the program with no arguments, an empty input that is closed at once, and
// HOME as its whole environment.
struct Invocation {
    std::vector<std::string> arguments{};
    std::string input{};
    std::vector<std::string> environment{}; // besides HOME
    bool holdInputOpen = false;             // never close the program's standard input
    // How the program starts with SIGALRM, as its agent leaves it.
    enum class Alarm { asUsual, blocked, ignored, blockedAndIgnored } alarm = Alarm::asUsual;
};

// One write may take only part of the bytes, so the loop drops what went out and goes on with the
// rest.
void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count <= 0) {
            return; // the program stopped reading
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

// Spawns the program with its standard streams on pipes, feeds it from a thread and gathers both
// outputs through poll until each reaches end of file; only then is it reaped. Reading the two
// outputs together matters: if the test waited on one alone, the program could block on a full
// pipe for the other.
HookRun runHook(const Invocation& invocation) {
    std::vector<std::string> argv{QUORVANE_HOOK_PROGRAM};
    argv.insert(argv.end(), invocation.arguments.begin(), invocation.arguments.end());
    // The environment is built afresh, so nothing else set for the test process reaches the
    // program. HOME must be set here, because a std::string can't be made from a null pointer.
    std::vector<std::string> envp{"HOME=" + std::string(std::getenv("HOME"))};
    envp.insert(envp.end(), invocation.environment.begin(), invocation.environment.end());
    auto argp = testing::cStrings(argv);
    auto envpp = testing::cStrings(envp);
    int in[2], out[2], err[2];
    // Close-on-exec keeps the test's own pipe ends out of the program; with a copy of in[1] it
    // would never see its input end. The dup2 actions below make copies on 0, 1 and 2 that do
    // survive the exec.
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // A mask and an ignored signal pass through exec; the ignored one only for the spawn.
    using Alarm = Invocation::Alarm;
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t mask;
    sigemptyset(&mask);
    if (invocation.alarm == Alarm::blocked || invocation.alarm == Alarm::blockedAndIgnored) {
        sigaddset(&mask, SIGALRM);
    }
    // The mask is set even when it is empty, or the program would inherit whatever signals the
    // calling thread blocks.
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    bool ignored =
        invocation.alarm == Alarm::ignored || invocation.alarm == Alarm::blockedAndIgnored;
    struct sigaction previous {};
    // A spawn attribute can reset a signal to its default but not ignore it, so the test process
    // itself ignores SIGALRM across the spawn and then restores the earlier action.
    if (ignored) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGALRM, &ignore, &previous);
    }
    HookRun run;
    auto start = Clock::now();
    pid_t pid = -1;
    int spawned = ::posix_spawn(&pid, argp[0], &actions, &attributes, argp.data(), envpp.data());
    if (ignored) {
        ::sigaction(SIGALRM, &previous, nullptr);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The program's pipe ends are closed in the test by now. If the test still held out[1] or
    // err[1], the reads below would never reach end of file.
    EXPECT_EQ(spawned, 0);
    // Feed the input on a thread so that a program that stops reading cannot block the test.
    std::thread feeder([&] {
        writeAll(in[1], invocation.input);
        if (!invocation.holdInputOpen) {
            ::close(in[1]);
        }
    });
    // A program that hangs is killed after 5 s, so that the test fails instead of hanging.
    pollfd outputs[] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    // Parallel to outputs: texts[i] collects what outputs[i] delivers.
    std::string* texts[] = {&run.out, &run.err};
    auto deadline = start + 5s;
    // open counts the outputs that have not reached end of file yet.
    for (int open = 2; open > 0;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Time left is clamped to 0, since a negative timeout would make poll wait without limit.
        if (::poll(outputs, 2, static_cast<int>(std::max<long>(left.count(), 0))) == 0) {
            ::kill(pid, SIGKILL);
            // The kill closes the program's ends of the pipes, so the loop goes on to drain them.
            // The far deadline keeps it from timing out again at once.
            deadline = Clock::now() + 1h;
            continue;
        }
        for (std::size_t i = 0; i < 2; ++i) {
            // poll ignores a negative descriptor and reports no events for it, which is how a
            // finished output drops out.
            if (outputs[i].fd < 0 || outputs[i].revents == 0) {
                continue;
            }
            char block[4096];
            // A hang-up sets revents as well, so read takes any bytes still in the pipe first and
            // returns 0 after them.
            ssize_t count = ::read(outputs[i].fd, block, sizeof block);
            if (count > 0) {
                texts[i]->append(block, static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                ::close(outputs[i].fd);
                outputs[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.took = Clock::now() - start;
    feeder.join();
    // Held open until the program has been reaped, so that it can't have seen its input end. The
    // feeder left this end alone for the same reason.
    if (invocation.holdInputOpen) {
        ::close(in[1]);
    }
    // An end by a signal, the SIGKILL above included, gives -1 and so fails a test that expects 0.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class HookProgram : public ::testing::Test {
protected:
    // A socket file can be bound only in a directory that exists.
    void SetUp() override {
        std::filesystem::create_directories(
            std::filesystem::path(HookLine::socketPath()).parent_path());
    }

    testing::TempHome home_;
};

// A JSON array of equal strings: list(2, 3) gives ["rrr","rrr"].
std::string list(int items, std::size_t length) {
    std::string out = "[";
    for (int i = 0; i < items; ++i) {
        out += (i > 0 ? ",\"" : "\"") + std::string(length, 'r') + "\"";
    }
    return out + "]";
}

// Compares the decoded line with what each case expects. The cases at 50 and 51 items, and at 2000
// and 2001 characters, hold both sides of a limit: at the limit the value is sent whole, and one
// past it the key is gone and the event is {}. Input that isn't JSON still sends a line, with an
// empty event.
TEST_F(HookProgram, SendsTheExactLineForEachInput) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string input;
        std::string out;
        std::string expectedEvent; // the line's "event" as compact JSON
    };
    const Case cases[] = {
        {"generic",
         {},
         R"({"session":"s1","state":"working"})",
         "",
         R"({"session":"s1","state":"working"})"},
        {"cursor answer",
         {"cursor", "beforeSubmitPrompt"},
         R"({"conversation_id":"c"})",
         "{\"continue\":true}\n",
         R"({"conversation_id":"c"})"},
        {"cursor without event",
         {"cursor"},
         R"({"conversation_id":"c"})",
         "",
         R"({"conversation_id":"c"})"},
        {"unknown keys",
         {"claude", "Stop", "extra"},
         R"({"prompt":"secret","session_id":"s","tool_input":{"x":1},"fullyIdle":true,"status":null})",
         "",
         R"({"fullyIdle":true,"session_id":"s"})"},
        {"50 items",
         {"cursor", "stop"},
         R"({"workspace_roots":)" + list(50, 1) + "}",
         "",
         R"({"workspace_roots":)" + list(50, 1) + "}"},
        {"51 items", {"cursor", "stop"}, R"({"workspace_roots":)" + list(51, 1) + "}", "", "{}"},
        {"2000 characters",
         {"codex", "Stop"},
         R"({"cwd":")" + std::string(2000, 'c') + "\"}",
         "",
         R"({"cwd":")" + std::string(2000, 'c') + "\"}"},
        {"2001 characters",
         {"codex", "Stop"},
         R"({"cwd":")" + std::string(2001, 'c') + "\"}",
         "",
         "{}"},
        {"not JSON", {"codex", "Stop"}, "session_id=s", "", "{}"},
        {"empty input", {"codex", "Stop"}, "", "", "{}"},
    };
    for (const auto& c : cases) {
        // A new listener for each case, so that the single line counted below can only come from
        // this run.
        LineListener listener(HookLine::socketPath());
        // The wall clock as seconds with a fraction, to bracket the time the line carries; the
        // steady clock that measures took has no relation to it.
        double before = static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                std::chrono::system_clock::now().time_since_epoch())
                                                .count()) /
                        1e6;
        HookRun run = runHook({.arguments = c.arguments,
                               .input = c.input,
                               .environment = {"TERM_PROGRAM=tmux", "PATH=/bin"}});
        EXPECT_EQ(run.status, 0) << c.what;
        EXPECT_EQ(run.out, c.out) << c.what;
        EXPECT_EQ(run.err, "") << c.what;
        auto received = listener.received();
        ASSERT_EQ(received.size(), 1u) << c.what;
        ASSERT_TRUE(received[0].ends_with("\n")) << c.what;
        auto line = HookLine::decode(received[0].substr(0, received[0].size() - 1));
        ASSERT_TRUE(line) << c.what;
        EXPECT_EQ(line->agent, c.arguments.empty() ? "generic" : c.arguments[0]) << c.what;
        EXPECT_EQ(line->name, c.arguments.size() > 1 ? std::optional(c.arguments[1]) : std::nullopt)
            << c.what;
        ASSERT_FALSE(line->pids.empty());
        // The test spawns the program directly, so the nearest parent is the test process itself.
        EXPECT_EQ(line->pids[0], getpid()) << c.what;
        // PATH was passed too, so this also checks that it is left out.
        EXPECT_EQ(line->env, (std::map<std::string, std::string>{{"TERM_PROGRAM", "tmux"}}));
        // The expected event goes through the same decoder, inside an otherwise empty line, so
        // that both sides are compared in decoded form.
        auto expected =
            HookLine::decode(R"({"agent":"","pids":[],"env":{},"event":)" + c.expectedEvent + "}");
        ASSERT_TRUE(expected);
        EXPECT_EQ(line->event, expected->event) << c.what;
        ASSERT_TRUE(line->time) << c.what;
        EXPECT_GE(*line->time, before - 0.01) << c.what;
        EXPECT_LE(*line->time, before + 5) << c.what;
    }
}

// No listener is made here, so there is nothing for the program to connect to.
TEST_F(HookProgram, WithoutTheAppExitsAtOnceAndSilently) {
    HookRun run = runHook({.arguments = {"claude", "Stop"}, .input = R"({"session_id":"s"})"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_LT(run.took, 500ms);
}

TEST_F(HookProgram, GivesUpOnAnAppThatNeverReads) {
    LineListener stalled(HookLine::socketPath(), LineListener::Mode::neverRead);
    // Four kept keys holding lists at their bounds, of four-byte characters, make a line of
    // 1.6 MB, far more than the socket's buffers hold.
    std::string item;
    // Each item is 2000 characters of four bytes, 8000 bytes; 50 of them make 400,000 bytes for
    // one key, and the four keys 1.6 million.
    for (int i = 0; i < 2000; ++i) {
        item += "\xF0\x9F\x98\x80";
    }
    std::string items = "[";
    for (int i = 0; i < 50; ++i) {
        items += (i > 0 ? ",\"" : "\"") + item + "\"";
    }
    items += "]";
    std::string input = "{";
    for (std::string_view key : {"workspace_roots", "workspacePaths", "session_id", "cwd"}) {
        // Before the first key input holds only the opening brace, so a size above 1 means that a
        // comma is due.
        input += (input.size() > 1 ? ",\"" : "\"") + std::string(key) + "\":" + items;
    }
    input += "}";
    HookRun run = runHook({.arguments = {"cursor", "stop"}, .input = input});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // The lower bound shows that the program did wait for the reader and did not drop the line at
    // once.
    EXPECT_GE(run.took, 150ms);
    EXPECT_LT(run.took, 1500ms); // the send gives up at 0.2 s; the alarm bounds the rest
}

TEST_F(HookProgram, EndsAtOneSecondWhileItsInputStaysOpen) {
    // However its agent left SIGALRM (Python's subprocess blocks it, for one).
    using Alarm = Invocation::Alarm;
    for (Alarm alarm : {Alarm::asUsual, Alarm::blocked, Alarm::ignored, Alarm::blockedAndIgnored}) {
        SCOPED_TRACE(static_cast<int>(alarm));
        LineListener listener(HookLine::socketPath());
        // The input stops after the colon and is never closed, so the program can't tell that no
        // more will come. It must still print its answer and end with status 0, but send no line.
        HookRun run = runHook({.arguments = {"cursor", "beforeSubmitPrompt"},
                               .input = R"({"conversation_id":)",
                               .holdInputOpen = true,
                               .alarm = alarm});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "{\"continue\":true}\n");
        EXPECT_EQ(run.err, "");
        EXPECT_GE(run.took, 900ms);
        EXPECT_LT(run.took, 1900ms);
        EXPECT_TRUE(listener.received(1, 100ms).empty());
    }
}

TEST_F(HookProgram, ExitsZeroAndSilentlyWhateverItGets) {
    LineListener listener(HookLine::socketPath());
    // A fixed seed repeats the same inputs on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(16);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 300);
    const char* pieces[] = {
        "{",          "}",   "[",     "]",    "\"",   ":",       ",",
        "session_id", "cwd", "1e999", "true", "null", "\\u0000", "\xF0\x9F\x98\x80",
        "\xFF",       "-0"};
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    for (int round = 0; round < 60; ++round) {
        std::string input;
        for (int i = length(random); i > 0; --i) {
            // About half the steps add a random byte and the rest a fragment of JSON, so that some
            // inputs get further into a parser than noise would.
            if (byte(random) % 2 == 0) {
                input.push_back(static_cast<char>(byte(random)));
            } else {
                input += pieces[piece(random)];
            }
        }
        std::vector<std::string> arguments;
        // Zero to three arguments, each of 0 to 11 bytes.
        for (int i = byte(random) % 4; i > 0; --i) {
            std::string argument;
            for (int j = byte(random) % 12; j > 0; --j) {
                // Gives 1 to 255: arguments are passed as C strings, so a zero byte would cut one
                // short.
                argument.push_back(static_cast<char>(1 + byte(random) % 255));
            }
            arguments.push_back(argument);
        }
        HookRun run = runHook({.arguments = arguments, .input = input});
        ASSERT_EQ(run.status, 0) << input;
        ASSERT_EQ(run.err, "") << input;
        bool answers = arguments.size() >= 2 && arguments[0] == "cursor" &&
                       arguments[1] == "beforeSubmitPrompt";
        ASSERT_EQ(run.out, answers ? "{\"continue\":true}\n" : "") << input;
    }
    // Each round must deliver a line however broken its input was, so 60 rounds make 60 lines.
    EXPECT_EQ(listener.received(60).size(), 60u);
}

} // namespace
} // namespace quorvane
