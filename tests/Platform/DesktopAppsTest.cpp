/*
 * Checks how desktop entries are parsed and gathered from folders, and how a running process is
 * traced to the application it belongs to. Entry files are written into a temporary home with
 * writeEntry and read back through DesktopEntry, readDesktopEntries or DesktopApps. The last test
 * starts real processes, so it waits for each to reach its final state before asking about it.
 */
#include "Platform/DesktopApps.h"

#include "Support/Eventually.h"
#include "Support/ProcessChecks.h"
#include "Support/TempHome.h"
#include "Support/TestChild.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace quorvane {
namespace {

using testing::eventually;
using testing::TempHome;
using testing::TestChild;

// Creates missing parent folders and replaces an existing file. The stream is a temporary, closed
// at the end of the statement, so the full text can be read as soon as this returns.
void writeEntry(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

TEST(DesktopEntryTest, ParsesTheMainGroupOfApplications) {
    auto entry = DesktopEntry::parse("org.example.Editor", R"([Desktop Entry]
# a comment
Type=Application
Name=Editor
Name[de]=Bearbeiter
Exec="/opt/My Editor/editor" --new-window %U
TryExec=editor-bin

[Desktop Action new]
Exec=other-program
Name=New
)");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "Editor");
    // `programs` holds bare file names, from Exec first and then TryExec, while `exec` keeps the
    // full path. The quotes hold a path with a space together, and the arguments after it are
    // dropped. Neither the translated name nor the action group further down replaces the main
    // values.
    EXPECT_EQ(entry->programs, (std::vector<std::string>{"editor", "editor-bin"}));
    EXPECT_EQ(entry->exec, "/opt/My Editor/editor");
    EXPECT_TRUE(entry->shown);

    struct Case {
        const char* text;
        bool application;
        bool shown;
    };
    // Being an application and being shown are separate results: Terminal=true or NoDisplay=true
    // still parses but is not shown, whereas a link, or a file without the main group, gives no
    // entry at all.
    const Case cases[] = {
        {"[Desktop Entry]\nType=Link\nName=L\nURL=https://example.org\n", false, false},
        {"[Other]\nType=Application\n", false, false},
        {"[Desktop Entry]\nType=Application\nExec=vim %F\nTerminal=true\n", true, false},
        {"[Desktop Entry]\nType=Application\nExec=helper\nNoDisplay=true\n", true, false},
        {"[Desktop Entry]\nType=Application\nExec=app\nNoDisplay=false\n", true, true},
    };
    for (const auto& c : cases) {
        auto parsed = DesktopEntry::parse("x", c.text);
        EXPECT_EQ(parsed.has_value(), c.application) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->shown, c.shown) << c.text;
            EXPECT_EQ(parsed->name, "x") << "an entry without a name is named by its id";
        }
    }
}

TEST(DesktopEntryTest, EarlierFoldersWinAndHiddenEntriesRemoveTheirId) {
    TempHome home;
    auto user = home.path() / "user/applications";
    auto system = home.path() / "system/applications";
    writeEntry(user / "org.example.Mail.desktop",
               "[Desktop Entry]\nType=Application\nName=Own Mail\nExec=mail\n");
    writeEntry(system / "org.example.Mail.desktop",
               "[Desktop Entry]\nType=Application\nName=Mail\nExec=mail\n");
    // This entry has neither name nor program; it exists to hide the system entry of the same id,
    // which must then be missing from the result.
    writeEntry(user / "org.example.Gone.desktop",
               "[Desktop Entry]\nType=Application\nHidden=true\n");
    writeEntry(system / "org.example.Gone.desktop",
               "[Desktop Entry]\nType=Application\nName=Gone\nExec=gone\n");
    writeEntry(system / "kde/konsole.desktop",
               "[Desktop Entry]\nType=Application\nName=Konsole\nExec=konsole\n");
    writeEntry(system / "notes.txt", "[Desktop Entry]\nType=Application\nName=Notes\n");

    // The folders are given in order of precedence. One that does not exist is passed over, and
    // notes.txt is ignored for its extension although its content would parse.
    auto entries = readDesktopEntries({user, system, home.path() / "missing"});
    std::map<std::string, std::string> names;
    for (const auto& entry : entries) {
        names[entry.id] = entry.name;
    }
    EXPECT_EQ(names, (std::map<std::string, std::string>{{"org.example.Mail", "Own Mail"},
                                                         {"kde-konsole", "Konsole"}}));
    // The id is the path below the folder, with slashes turned into dashes and the suffix removed.
    // For a file outside all given folders, the next check expects the file name alone.
    EXPECT_EQ(DesktopEntry::idOf(system / "kde/konsole.desktop", {user, system}), "kde-konsole");
    EXPECT_EQ(DesktopEntry::idOf("/elsewhere/org.example.App.desktop", {user}), "org.example.App");
    // Only regular files are read: a device would never end.
    EXPECT_EQ(DesktopEntry::read("/dev/zero", "zero"), std::nullopt);
    EXPECT_EQ(DesktopEntry::read(user / "org.example.Mail.desktop", "mail")->name, "Own Mail");
}

TEST(DesktopEntryTest, ApplicationFoldersFollowTheXdgVariables) {
    TempHome home;
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("XDG_DATA_DIRS", "/opt/share::relative:/usr/share", 1);
    // The empty and the relative item of XDG_DATA_DIRS are left out, and the user's own folder
    // comes before the system ones.
    EXPECT_EQ(applicationFolders(), (std::vector<std::filesystem::path>{
                                        home.path() / ".local/share/applications",
                                        "/opt/share/applications", "/usr/share/applications"}));
    ::setenv("XDG_DATA_HOME", "/data", 1);
    ::unsetenv("XDG_DATA_DIRS");
    // With XDG_DATA_DIRS unset, the two standard system folders take its place, in this order.
    EXPECT_EQ(applicationFolders(), (std::vector<std::filesystem::path>{
                                        "/data/applications", "/usr/local/share/applications",
                                        "/usr/share/applications"}));
    ::unsetenv("XDG_DATA_HOME");
}

TEST(DesktopAppsTest, ApplicationIdOfCgroupUnits) {
    // The id comes from the last part of the path. For app-gnome-org.gnome.Terminal-1234.scope the
    // app- prefix, the launcher name and the trailing number are removed, leaving
    // org.gnome.Terminal. A service may carry an @ suffix in place of the number. The escape \x2d
    // becomes a dash only after the name has been split at its real dashes; decoded earlier,
    // my-term would come apart. Units without the app- prefix, or with nothing after it, give no
    // id.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"/user.slice/user-1000.slice/user@1000.service/app.slice/"
         "app-gnome-org.gnome.Terminal-1234.scope",
         "org.gnome.Terminal"},
        {"/user.slice/app-org.kde.konsole-5678.scope", "org.kde.konsole"},
        {"/app.slice/app-flatpak-org.mozilla.firefox-99.scope", "org.mozilla.firefox"},
        {"/app.slice/app-gnome-my\\x2dterm@abc123.service", "my-term"},
        {"/app.slice/app-org.example.Tool.service", "org.example.Tool"},
        {"/app.slice/vte-spawn-0a1b.scope", std::nullopt},
        {"/app.slice/app-.scope", std::nullopt},
        {"/user.slice/session-2.scope", std::nullopt},
        {"/", std::nullopt},
    };
    for (const auto& [path, id] : cases) {
        EXPECT_EQ(DesktopApps::applicationIdOfCgroup(path), id) << path;
    }
}

// Real processes told apart by their launch environment and their executables.
TEST(DesktopAppsTest, ApplicationOfALiveProcess) {
    TempHome home;
    auto folder = home.path() / "applications";
    auto launched = folder / "org.example.Launched.desktop";
    writeEntry(launched, "[Desktop Entry]\nType=Application\nName=Launched\nExec=launched\n");
    writeEntry(folder / "org.example.Sleeper.desktop",
               "[Desktop Entry]\nType=Application\nName=Sleeper\nExec=sleep 10\n");
    DesktopApps apps({folder});

    // Launched through its desktop file; a child inherits the variables but is not the app.
    std::string env = "GIO_LAUNCHED_DESKTOP_FILE=" + launched.string();
    // The inner shell writes its child's pid to a .tmp file and then renames it, so this file
    // never appears half written. Its closing `wait` keeps that shell alive while the child runs.
    auto childFile = home.path() / "child";
    // The launcher sets the pid variable before it runs the program, as exec keeps the id.
    std::string inner = "tail -f /dev/null & echo $! > " + childFile.string() + ".tmp; mv " +
                        childFile.string() + ".tmp " + childFile.string() + "; wait";
    // The $$ stands outside the single quotes, so the outer shell expands it to its own pid. The
    // exec, and env running the next program, keep that pid, so the variable names the final
    // shell, which is also shell.pid(). The $! is inside the quotes and is left to the inner
    // shell.
    TestChild shell(
        {.arguments = {"/bin/sh", "-c",
                       "exec env GIO_LAUNCHED_DESKTOP_FILE_PID=$$ /bin/sh -c '" + inner + "'"},
         .environment = std::vector<std::string>{env, "PATH=/usr/bin:/bin"}});
    std::int32_t child = 0;
    // Only the inner shell writes this file, so once a pid can be read the exec is over and
    // shell.pid() has its final environment.
    ASSERT_TRUE(eventually([&] { return (child = testing::pidIn(childFile)) > 0; }));
    EXPECT_EQ(apps.application(shell.pid()),
              (DesktopApp{shell.pid(), "org.example.Launched", "Launched"}));
    // The child has the same desktop file variable, but the pid variable names its parent, so the
    // launch does not count for it.
    EXPECT_EQ(apps.application(child), std::nullopt);

    // Matched by its executable to a shown entry.
    TestChild sleeper({.arguments = {"/bin/sleep", "30"}});
    // Right after the start, the link may still name the program that forked the child. Waiting
    // until it names sleep keeps the lookup from running before the exec.
    ASSERT_TRUE(eventually([&] {
        return std::filesystem::read_symlink("/proc/" + std::to_string(sleeper.pid()) + "/exe")
                   .filename() == "sleep";
    }));
    // The entry says sleep 10 and the process runs sleep 30: the program is matched, not its
    // arguments.
    EXPECT_EQ(apps.application(sleeper.pid()),
              (DesktopApp{sleeper.pid(), "org.example.Sleeper", "Sleeper"}));
    writeEntry(folder / "org.example.Sleeper.desktop",
               "[Desktop Entry]\nType=Application\nName=Sleeper\nExec=sleep\nTerminal=true\n");
    // Rewritten with Terminal=true, the entry is no longer shown, so the same running process has
    // no application.
    EXPECT_EQ(DesktopApps({folder}).application(sleeper.pid()), std::nullopt);

    sleeper.kill();
    // This pid had a match before the kill, so the answer must depend on the process as it is now,
    // not on an earlier lookup.
    EXPECT_EQ(apps.application(sleeper.pid()), std::nullopt);
    EXPECT_EQ(apps.application(0), std::nullopt);
}

} // namespace
} // namespace quorvane
