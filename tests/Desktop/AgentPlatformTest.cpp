/*
 * Checks what the desktop code learns from the running system: when a process started, which
 * application it belongs to, and which stored session record continues a given session. Real child
 * processes and small files in temporary folders supply the data. A process is identified by its
 * pid together with its start time, because the system may give a pid to another process later.
 */
#include "Desktop/Ancestor.h"
#include "Desktop/AppRef.h"
#include "Desktop/DesktopSession.h"
#include "Desktop/ProcessStartTime.h"
#include "Support/Eventually.h"
#include "Support/TempHome.h"
#include "Support/TestChild.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quorvane {
namespace {

using testing::TempHome;
using testing::TestChild;

// Seconds since 1970, the scale on which the start times are compared below.
double secondsNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TEST(ProcessStartTimeTest, LiveProcessesMatchWithinATolerance) {
    auto started = processStartTime(::getpid());
    ASSERT_TRUE(started);
    EXPECT_LE(*started, secondsNow() + 1);
    // Only a rough bound: it catches a wrong epoch or unit, such as a time counted from boot.
    EXPECT_GT(*started, secondsNow() - 24 * 3600 * 365.0);
    // A second reading may differ by the tick and by clock adjustments in between.
    EXPECT_TRUE(sameStartTime(*processStartTime(::getpid()), *started));

    EXPECT_TRUE(isProcessAlive(::getpid(), *started));
    // A difference of 0.3 seconds either way still counts as the same process and 2 seconds does
    // not; the exact limit between them is not fixed here.
    EXPECT_TRUE(isProcessAlive(::getpid(), *started + 0.3));
    EXPECT_TRUE(isProcessAlive(::getpid(), *started - 0.3));
    EXPECT_FALSE(isProcessAlive(::getpid(), *started + 2));
    EXPECT_FALSE(isProcessAlive(::getpid(), *started - 2));

    TestChild child({.arguments = {"/bin/sleep", "30"}});
    ASSERT_GT(child.pid(), 0);
    auto childStart = processStartTime(child.pid());
    ASSERT_TRUE(childStart);
    EXPECT_TRUE(isProcessAlive(child.pid(), *childStart));
    // Copied before the kill, so the checks below don't depend on what the child object reports
    // afterwards.
    pid_t pid = child.pid();
    child.kill(); // killed and reaped
    EXPECT_EQ(processStartTime(pid), std::nullopt);
    EXPECT_FALSE(isProcessAlive(pid, *childStart));
    EXPECT_EQ(processStartTime(0), std::nullopt);
}

TEST(AncestorTest, ReadsPathStartAndApplication) {
    TempHome home;
    auto folder = home.path() / "applications";
    std::filesystem::create_directories(folder);
    // Made from an empty folder, so no application can be matched and app must stay empty.
    DesktopApps none({folder});
    Ancestor self = ancestorForPid(::getpid(), none);
    EXPECT_EQ(self.pid, ::getpid());
    EXPECT_EQ(self.path, std::filesystem::read_symlink("/proc/self/exe").string());
    ASSERT_TRUE(self.started);
    EXPECT_TRUE(sameStartTime(*self.started, *processStartTime(::getpid())));
    EXPECT_EQ(self.app, std::nullopt);

    // A process started from an entry's desktop file is that application.
    std::ofstream(folder / "org.example.Sleeper.desktop")
        << "[Desktop Entry]\nType=Application\nName=Sleeper\nExec=sleep 30\n";
    // Created after the entry was written, so that the entry is there to be found.
    DesktopApps apps({folder});
    // The shell replaces itself with sleep, which keeps the pid and the environment but changes
    // the executable. Until then the path is still the shell's, so the test waits for it.
    TestChild child(
        {.arguments = {"/bin/sh", "-c", "exec /bin/sleep 30"},
         .environment = std::vector<std::string>{
             "GIO_LAUNCHED_DESKTOP_FILE=" + (folder / "org.example.Sleeper.desktop").string(),
             "GIO_LAUNCHED_DESKTOP_FILE_PID=0"}});
    ASSERT_GT(child.pid(), 0);
    // The pid is known only after the spawn, so the process is matched by its executable.
    ASSERT_TRUE(testing::eventually([&] {
        auto path = ancestorForPid(child.pid(), apps).path;
        return path && path->ends_with("sleep");
    }));
    EXPECT_EQ(ancestorForPid(child.pid(), apps).app, (AppRef{"org.example.Sleeper", "Sleeper"}));

    // For a pid without a readable process, every field keeps its default value, the pid included.
    Ancestor gone = ancestorForPid(0, apps);
    EXPECT_EQ(gone, Ancestor{});
}

TEST(AppRefTest, BundleIdsNameInstalledEntries) {
    TempHome home;
    auto folder = home.path() / "applications";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "org.example.Editor.desktop")
        << "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\n";
    DesktopApps apps({folder});
    EXPECT_EQ(appNameForBundleID("org.example.Editor", apps),
              (AppRef{"org.example.Editor", "Editor"}));
    EXPECT_EQ(appNameForBundleID("org.example.Missing", apps), std::nullopt);
    EXPECT_EQ(appNameForBundleID("", apps), std::nullopt);
}

TEST(DesktopSessionTest, FindsTheRecordThatContinuesASession) {
    TempHome home;
    auto folder = desktopSessionsFolder();
    EXPECT_EQ(folder, home.path() / ".config/Claude/claude-code-sessions");
    EXPECT_EQ(desktopSessionID("cli-1"), std::nullopt); // no folder

    // Creates the parent folders too, so records can lie at several depths.
    auto write = [](const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    };
    write(folder / "a" / "local_zzz.json", R"({"cliSessionId": "cli-1"})");
    // Comes before "a/local_zzz.json" although it lies deeper, because paths are compared part by
    // part and "b" sorts before "local_zzz.json".
    write(folder / "a" / "b" / "local_abc.json", R"({"cliSessionId": "cli-1", "other": 1})");
    write(folder / "local_number.json", R"({"cliSessionId": 7})");
    // The closing brace is missing, so the text is not valid JSON even though the id can be read
    // in it.
    write(folder / "local_broken.json", R"({"cliSessionId": "cli-2")");
    write(folder / "session_x.json", R"({"cliSessionId": "cli-3"})");
    write(folder / "local_y.txt", R"({"cliSessionId": "cli-3"})");
    write(folder / "local_null.json", R"({"cliSessionId": null})");
    write(folder / "c" / "local_two.json", R"({"cliSessionId": "cli-2"})");

    // The first of two matches in path order.
    EXPECT_EQ(desktopSessionID("cli-1"), "local_abc");
    // A broken file with the same id is skipped.
    EXPECT_EQ(desktopSessionID("cli-2"), "local_two");
    // Only "local_*.json" files count.
    EXPECT_EQ(desktopSessionID("cli-3"), std::nullopt);
    // One record holds the number 7; an id must be a JSON string to match, so the text "7" finds
    // nothing.
    EXPECT_EQ(desktopSessionID("7"), std::nullopt);
    EXPECT_EQ(desktopSessionID("cli-1", home.path() / "missing"), std::nullopt);
}

} // namespace
} // namespace quorvane
