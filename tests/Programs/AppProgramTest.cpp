// The quorvane program itself, started as a user starts it, under a temporary HOME and with no
// display.
#include "Platform/FileBytes.h"
#include "Programs/AppFiles.h"
#include "Support/Eventually.h"
#include "Support/ProcessChecks.h"
#include "Support/RunProgram.h"
#include "Support/SmallDisk.h"
#include "Support/TempHome.h"
#include "Support/VirtualDisplay.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <tuple>

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using namespace quorvane::testing;
namespace fs = std::filesystem;
using nlohmann::json;

// Every entry under a home folder with what a write would change, but for the sockets folder
// of tmux, which the first copy's own tmux clients may still be making.
using Snapshot = std::map<std::string, std::tuple<ino_t, off_t, long, long, mode_t>>;

Snapshot snapshot(const fs::path& folder) {
    Snapshot entries;
    for (auto entry = fs::recursive_directory_iterator(folder);
         entry != fs::recursive_directory_iterator(); ++entry) {
        if (entry->path() == folder / "tmux") {
            entry.disable_recursion_pending();
            continue;
        }
        struct stat info {};
        if (::lstat(entry->path().c_str(), &info) == 0) {
            entries[entry->path().string()] = {info.st_ino, info.st_size, info.st_mtim.tv_sec,
                                               info.st_mtim.tv_nsec, info.st_mode};
        }
    }
    return entries;
}

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

std::optional<json> statusReport(const AppFiles& files) {
    auto text = readFileBytes(files.status());
    if (!text) {
        return std::nullopt;
    }
    return json::parse(*text, nullptr, false);
}

// Puts a plugin into the deck folder whose program, the shell script `script`, the app runs at
// its start and then once a minute.
void addPlugin(const AppFiles& files, const std::string& name, const std::string& script) {
    const fs::path plugin = files.deckFolder() / "plugins" / name;
    fs::create_directories(plugin);
    std::ofstream(plugin / "plugin.json5") << R"({ protocol: 1, run: ["./run.sh"], every: 60 })";
    std::ofstream(plugin / "run.sh") << "#!/bin/sh\n" << script;
    fs::permissions(plugin / "run.sh", fs::perms::owner_all);
}

// Runs the real hook helper as an agent runs it, with the event's JSON on its input; says how
// it ended.
std::string sendHook(const fs::path& home, const std::string& event) {
    return runProgram({"/bin/sh", "-c", "printf %s \"$1\" | \"$2\" claude UserPromptSubmit", "sh",
                       event, QUORVANE_HOOK_PROGRAM},
                      {"HOME=" + home.string()})
        .ended;
}

TEST(AppProgram, RunsHeadlessAloneAndEndsCleanlyOnSignal) {
    TempHome home;
    AppFiles files{home.path()};
    const std::vector<std::string> environment = appEnvironment(home.path());

    for (int endSignal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(endSignal == SIGTERM ? "SIGTERM" : "SIGINT");
        TestChild app({.arguments = {QUORVANE_PROGRAM}, .environment = environment});
        ASSERT_GT(app.pid(), 0);
        ASSERT_TRUE(eventually([&] { return isSocket(files.socket()); }, 10s))
            << "the hook socket did not appear";
        ASSERT_TRUE(eventually([&] { return statusReport(files).has_value(); }, 10s))
            << "deck.status.json was not written";

        EXPECT_EQ(modeOf(files.support()), 0700u);
        EXPECT_EQ(modeOf(files.socket()), 0600u);
        EXPECT_FALSE(statusReport(files)->is_discarded());
        EXPECT_TRUE(fs::is_regular_file(files.deck()));

        // A second copy, started while the first one and its children hold still, ends at once and
        // changes nothing: not the socket, not the lock, not a file.
        app.pause();
        Snapshot before = snapshot(home.path());
        {
            TestChild second({.arguments = {QUORVANE_PROGRAM}, .environment = environment});
            EXPECT_EQ(second.wait(5s), "exit 0");
        }
        EXPECT_EQ(snapshot(home.path()), before);
        app.resume();

        // A hook event through the real helper reaches the status report.
        std::string session = "session-" + std::to_string(endSignal);
        json event = {{"session_id", session}, {"cwd", home.path().string()}};
        ASSERT_EQ(sendHook(home.path(), event.dump()), "exit 0");
        bool reported = eventually(
            [&] {
                auto report = statusReport(files);
                if (!report || report->is_discarded()) {
                    return false;
                }
                const json agents = report->value("agents", json::object());
                for (const auto& note : agents.value("unplaced", json::array())) {
                    if (note.get<std::string>().find(session) != std::string::npos) {
                        return true;
                    }
                }
                for (const auto& row : agents.value("sessions", json::array())) {
                    if (row.dump().find(session) != std::string::npos) {
                        return true;
                    }
                }
                return false;
            },
            10s);
        EXPECT_TRUE(reported) << readFileBytes(files.status()).value_or("no deck.status.json");

        app.signal(endSignal);
        EXPECT_EQ(app.wait(10s), "exit 0");
        EXPECT_FALSE(fs::exists(fs::symlink_status(files.socket())));
        auto report = statusReport(files);
        ASSERT_TRUE(report.has_value());
        EXPECT_FALSE(report->is_discarded());
        EXPECT_TRUE(fs::is_regular_file(files.deck()));
    }
}

// The app's own files are read only when they are regular files: a named pipe or a link to an
// endless device in their place neither stalls the start nor grows the app; they count as
// unreadable and are set aside when the file is next written.
TEST(AppProgram, StartsWhenItsFilesArePipesOrDevices) {
    for (bool pipes : {true, false}) {
        SCOPED_TRACE(pipes ? "named pipes" : "links to /dev/zero");
        TempHome home;
        AppFiles files{home.path()};
        fs::create_directories(files.support());
        for (const fs::path& file : {files.sessions(), files.phones(), files.defaults()}) {
            if (pipes) {
                ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
            } else {
                fs::create_symlink("/dev/zero", file);
            }
        }
        TestChild app(
            {.arguments = {QUORVANE_PROGRAM}, .environment = appEnvironment(home.path())});
        ASSERT_TRUE(eventually([&] { return statusReport(files).has_value(); }, 10s))
            << "the app did not get to its main loop";
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(files.defaults())))
            << "defaults.json was not set aside and written";
        EXPECT_FALSE(fs::exists(fs::symlink_status(files.phones())))
            << "phones.json was not set aside";
        app.signal(SIGTERM);
        EXPECT_EQ(app.wait(10s), "exit 0");
    }
}

// What the app started ends with it, however it ends: a SIGKILL while a plugin sleeps leaves
// neither the plugin nor the child it started running.
TEST(AppProgram, ItsChildrenEndWhenItIsKilled) {
    TempHome home;
    AppFiles files{home.path()};
    const std::string pids = (home.path() / "pids").string();
    addPlugin(files, "sleeper",
              "echo $$ > '" + pids + ".part'\nsleep 60 &\necho $! >> '" + pids + ".part'\nmv '" +
                  pids + ".part' '" + pids + "'\nwait\n");
    TestChild app({.arguments = {QUORVANE_PROGRAM}, .environment = appEnvironment(home.path())});
    ASSERT_TRUE(eventually([&] { return fs::exists(pids); }, 10s)) << "the plugin did not run";
    std::vector<pid_t> started;
    std::istringstream listed(readFileBytes(pids).value_or(""));
    for (pid_t pid = 0; listed >> pid;) {
        started.push_back(pid);
    }
    ASSERT_EQ(started.size(), 2u);
    for (pid_t pid : started) {
        ASSERT_TRUE(processRuns(pid));
    }
    app.signal(SIGKILL);
    EXPECT_EQ(app.wait(5s), "signal 9");
    for (pid_t pid : started) {
        EXPECT_TRUE(eventually([&] { return !processRuns(pid); }, 1s))
            << "process " << pid << " runs on without the app";
    }
}

// Without a session bus the app keeps D-Bus from starting one for itself alone: its plugins get
// the environment as it was.
TEST(AppProgram, ItsChildrenGetTheSessionBusAddressAsItWas) {
    TempHome home;
    AppFiles files{home.path()};
    const std::string seen = (home.path() / "seen").string();
    addPlugin(files, "environment",
              "printf %s \"${DBUS_SESSION_BUS_ADDRESS-unset}\" > '" + seen + ".part'\nmv '" + seen +
                  ".part' '" + seen + "'\necho '{}'\n");
    std::vector<std::string> environment = appEnvironment(home.path());
    std::erase_if(environment, [](const std::string& entry) {
        return entry.starts_with("DBUS_SESSION_BUS_ADDRESS=") ||
               entry.starts_with("XDG_RUNTIME_DIR=");
    });
    TestChild app({.arguments = {QUORVANE_PROGRAM}, .environment = environment});
    ASSERT_TRUE(eventually([&] { return fs::exists(seen); }, 10s)) << "the plugin did not run";
    EXPECT_EQ(readFileBytes(seen), "unset");
}

// A read-only application folder is a failure of the background: the app starts, runs and
// ends cleanly all the same.
TEST(AppProgram, RunsWithAReadOnlyApplicationFolder) {
    TempHome home;
    AppFiles files{home.path()};
    SmallDisk disk(files.support(), 1 << 20);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.why();
    }
    ASSERT_TRUE(disk.makeReadOnly());
    TestChild app({.arguments = {QUORVANE_PROGRAM}, .environment = appEnvironment(home.path())});
    ASSERT_TRUE(eventually([&] { return statusReport(files).has_value(); }, 10s))
        << "deck.status.json was not written";
    EXPECT_EQ(app.wait(1s), std::nullopt) << "the app ended";
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(10s), "exit 0");
}

// A signal at any moment of the start-up, from the moment the lock file exists, still ends the
// app cleanly: status 0, no socket file left behind, and whatever was written reads back.
// Without a syslog socket the log goes to standard error, although that is no terminal.
TEST(AppProgram, LogsToStandardErrorWithoutASyslogSocket) {
    if (fs::exists("/dev/log")) {
        GTEST_SKIP() << "this machine has a syslog socket";
    }
    TempHome home;
    AppFiles files{home.path()};
    const fs::path errors = home.path() / "errors.txt";
    TestChild app({.arguments = {QUORVANE_PROGRAM},
                   .environment = appEnvironment(home.path()),
                   .errors = errors});
    ASSERT_TRUE(eventually([&] { return isSocket(files.socket()); }, 10s));
    const std::string line =
        "quorvane[app] No display: Quorvane runs without its menu and windows.";
    EXPECT_TRUE(eventually(
        [&] { return readFileBytes(errors).value_or("").find(line) != std::string::npos; }, 10s))
        << readFileBytes(errors).value_or("no standard error");
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(10s), "exit 0");
}

TEST(AppProgram, EndsCleanlyOnSignalDuringStartUp) {
    TempHome home;
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delay(0, 30);
    for (int trial = 0; trial < 12; ++trial) {
        AppFiles files{home.path() / std::to_string(trial)};
        const fs::path lock = files.support() / "quorvane.lock";
        const int wait = delay(random);
        SCOPED_TRACE("trial " + std::to_string(trial) + ", " + std::to_string(wait) + " ms");
        TestChild app({.arguments = {QUORVANE_PROGRAM}, .environment = appEnvironment(files.home)});
        ASSERT_TRUE(eventually([&] { return fs::exists(lock); }, 10s));
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        app.signal(trial % 2 == 0 ? SIGTERM : SIGINT);
        EXPECT_EQ(app.wait(10s), "exit 0");
        EXPECT_FALSE(fs::exists(fs::symlink_status(files.socket())));
        if (auto report = statusReport(files)) {
            EXPECT_FALSE(report->is_discarded());
        }
    }
}

// With a display and a tray, a signal before the tray shows ends the windows too, not only the
// core.
TEST(AppProgram, EndsCleanlyOnSignalBeforeItsTrayShows) {
    if (!fs::exists("/usr/bin/trayer")) {
        GTEST_SKIP() << "trayer is not installed";
    }
    VirtualDisplay display("640x480x24");
    if (display.name().empty()) {
        GTEST_SKIP() << "Xvfb is not available";
    }
    TempHome home;
    std::vector<std::string> withDisplay = appEnvironment(home.path());
    withDisplay.push_back("DISPLAY=" + display.name());
    withDisplay.push_back("QT_QPA_PLATFORM=xcb");
    TestChild trayer({.arguments = {"/usr/bin/trayer", "--edge", "top", "--height", "32"},
                      .environment = withDisplay});
    std::this_thread::sleep_for(300ms);
    // libdbus keeps the session bus's buffer that Qt asks for a tray to the end of the process:
    // LeakSanitizer, when built in, is told so.
    const fs::path suppressions = home.path() / "leaks.txt";
    std::ofstream(suppressions) << "leak:libdbus-1.so\nleak:libfontconfig.so\n";
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delay(0, 20);
    for (int trial = 0; trial < 10; ++trial) {
        AppFiles files{home.path() / std::to_string(trial)};
        std::vector<std::string> environment = appEnvironment(files.home);
        environment.push_back("DISPLAY=" + display.name());
        environment.push_back("QT_QPA_PLATFORM=xcb");
        environment.push_back("LSAN_OPTIONS=suppressions=" + suppressions.string());
        const int wait = delay(random);
        SCOPED_TRACE("trial " + std::to_string(trial) + ", " + std::to_string(wait) + " ms");
        TestChild app({.arguments = {QUORVANE_PROGRAM}, .environment = environment});
        ASSERT_TRUE(eventually([&] { return fs::exists(files.support() / "quorvane.lock"); }, 10s));
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        app.signal(SIGTERM);
        EXPECT_EQ(app.wait(10s), "exit 0");
        EXPECT_FALSE(fs::exists(fs::symlink_status(files.socket())));
    }
}

} // namespace
} // namespace quorvane
