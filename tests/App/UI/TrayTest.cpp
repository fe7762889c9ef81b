/*
 * Runs the tray icon, its menu and the windows on a virtual display, using two processes that
 * share one test body. The parent starts the display, a tray host and a second copy of the test
 * binary, which finds childFolder in its environment and goes to runTrayChild. The two talk
 * through files in one folder: the child writes the icon's position, the parent clicks there, and
 * the child notes that the menu opened, saves three screenshots in turn and exits with 0.
 */
#include "App/UI/PairingWindow.h"
#include "App/UI/QtApp.h"
#include "App/UI/SettingsWindow.h"
#include "App/UI/StatusMenu.h"
#include "App/UI/Windows.h"
#include "DeckModel/PairingLink.h"
#include "Support/TempHome.h"
#include "Support/TestChild.h"
#include "Support/VirtualDisplay.h"

#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace quorvane;
using namespace quorvane::ui;
namespace fs = std::filesystem;

namespace {

// This environment variable does two jobs: its presence tells the process that it is the child,
// and its value is the folder to write to.
const char* childFolder = "QUORVANE_TRAY_TEST_FOLDER";

// A state with something in every part of the menu and the windows.
BridgeState sampleState() {
    BridgeState s;
    s.tools = {{"tmux", "tmux", 3, std::nullopt}, {"herdr", "herdr", std::nullopt, std::nullopt}};
    s.selectedTool = s.tools[0];
    s.listenerState = ListenerState::ready();
    s.pairedPhones = {{"p1", "Pixel", std::nullopt, true},
                      {"p2", "iPad", std::chrono::system_clock::from_time_t(1'767'000'000), false}};
    s.pluginLines = {"weather: ran 12 s ago"};
    s.deckLayout = DeckLayout::grid(5, 3);
    s.homeKeyCount = 9;
    s.connections = {{"claude", "Claude Code", true, std::chrono::system_clock::now()},
                     {"codex", "Codex", false, std::nullopt}};
    PairingLink link{.host = "192.168.1.20",
                     .port = 47101,
                     .code = "0123456789abcdef0123456789abcdef",
                     .macID = "3F2504E0-4F89-11D3-9A0C-0305E82C3301",
                     .fingerprint = "x4WmWQ0VvEz0t6UjJrp7Rr_Ka-Vw8hHbkCk4qy5pN2E"};
    s.pairing = PairingState::waiting(link.url());
    return s;
}

// Window id 0 means the whole screen, so a popup menu is captured as well as a window. The file's
// suffix picks the image format.
void grab(const fs::path& file) {
    QApplication::screens().front()->grabWindow(0).save(QString::fromStdString(file.string()));
}

// The child's side, on the virtual display: the tray icon with the menu; once the menu is
// opened from outside, screenshots of it and of the two windows, then the end.
int runTrayChild(const fs::path& folder) {
    auto& app = quorvane::testing::qtApp();
    // The tray host is started just before this process and may not be ready, so this waits up to
    // 100 × 100 ms = 10 s. Handling events lets Qt notice the tray when it arrives.
    for (int i = 0; i < 100 && !QSystemTrayIcon::isSystemTrayAvailable(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        QApplication::processEvents();
    }
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        return 2;
    }
    quorvane::testing::TempHome home;
    Windows windows({.actions = {}, .home = home.path(), .quit = [] {}});
    windows.show(sampleState());
    QSystemTrayIcon tray(menuBarIcon());
    tray.setContextMenu(windows.menu().menu());
    tray.show();
    // Tell the parent where the icon is, once it has a place.
    QTimer where;
    QObject::connect(&where, &QTimer::timeout, [&] {
        // The geometry is empty until the tray has given the icon a place, so the timer asks again
        // every 100 ms.
        auto box = tray.geometry();
        if (box.isEmpty()) {
            return;
        }
        where.stop();
        std::ofstream(folder / "icon") << box.center().x() << " " << box.center().y() << "\n";
    });
    where.start(100);
    // aboutToShow comes before the menu is on screen, hence the half second before the first
    // screenshot. Each later step is started from inside the previous one, which keeps the order
    // menu, pairing, settings. The lambdas refer to locals of this function, which stay alive
    // until exec returns.
    QObject::connect(windows.menu().menu(), &QMenu::aboutToShow, [&] {
        std::ofstream(folder / "menu-opened").put('\n');
        QTimer::singleShot(500, [&] {
            grab(folder / "menu.png");
            // The open menu would cover part of the next screenshot and holds mouse and keyboard
            // input, so it is hidden before the window opens.
            windows.menu().menu()->hide();
            windows.openPairing();
            QTimer::singleShot(500, [&] {
                grab(folder / "pairing.png");
                windows.pairing().close();
                windows.openSettings();
                QTimer::singleShot(500, [&] {
                    grab(folder / "settings.png");
                    app.quit();
                });
            });
        });
    });
    // Ends the child after 20 s with its own code if no click ever arrives; without it the event
    // loop would run on.
    QTimer::singleShot(20000, [&] { app.exit(3); });
    return app.exec();
}

bool found(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null").c_str()) == 0;
}

} // namespace

// Under Xvfb with trayer as the tray host: the icon shows in the tray and a click opens its
// menu. Screenshots of the menu, the pairing window and the settings window go to the build
// folder's "screenshots".
TEST(TrayTest, TheIconShowsInATrayAndItsMenuOpens) {
    // This must stay the first step: a child that went further would start a display and another
    // child of its own.
    if (const char* folder = std::getenv(childFolder)) {
        ASSERT_EQ(runTrayChild(folder), 0);
        return;
    }
    if (!found("trayer") || !found("xdotool")) {
        GTEST_SKIP() << "trayer or xdotool is not installed";
    }
    quorvane::testing::VirtualDisplay display("1024x768x24");
    if (display.name().empty()) {
        GTEST_SKIP() << "Xvfb is not available";
    }
    fs::path folder = fs::path(QUORVANE_BINARY_DIR) / "screenshots";
    fs::create_directories(folder);
    // Files from an earlier run would satisfy the waits below at once, with an old icon position.
    for (const char* name : {"icon", "menu-opened", "menu.png", "pairing.png", "settings.png"}) {
        fs::remove(folder / name);
    }
    std::vector<std::string> environment;
    // Copies the environment without the two variables that are set afresh below, so each appears
    // only once. The xcb platform makes the child draw on the virtual display whatever platform
    // this process uses.
    for (char** each = environ; *each; ++each) {
        std::string variable = *each;
        if (variable.rfind("DISPLAY=", 0) != 0 && variable.rfind("QT_QPA_PLATFORM=", 0) != 0) {
            environment.push_back(variable);
        }
    }
    environment.push_back("DISPLAY=" + display.name());
    environment.push_back("QT_QPA_PLATFORM=xcb");
    auto trayerPath = QStandardPaths::findExecutable("trayer").toStdString();
    quorvane::testing::TestChild trayer(
        {.arguments = {trayerPath, "--edge", "top", "--align", "right", "--widthtype", "request",
                       "--height", "32", "--transparent", "false", "--tint", "0xdddddd"},
         .environment = environment});
    // Added only after the tray host has started, so the test child alone receives it.
    environment.push_back(std::string(childFolder) + "=" + folder.string());
    // /proc/self/exe links to the running test binary, and the filter limits the copy to this one
    // test.
    quorvane::testing::TestChild child(
        {.arguments = {fs::read_symlink("/proc/self/exe").string(),
                       "--gtest_filter=TrayTest.TheIconShowsInATrayAndItsMenuOpens"},
         .environment = environment});

    // Looks every 100 ms, so 15 seconds means up to 150 tries, and returns whether the file is
    // there in the end.
    auto waitFor = [&](const fs::path& file, int seconds) {
        for (int i = 0; i < seconds * 10 && !fs::exists(file); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return fs::exists(file);
    };
    ASSERT_TRUE(waitFor(folder / "icon", 15)) << "the tray icon never got a place in the tray";
    int x = 0, y = 0;
    std::ifstream(folder / "icon") >> x >> y;
    auto xdotool = QStandardPaths::findExecutable("xdotool").toStdString();
    // Button 3 is the right one, which opens a tray icon's context menu.
    std::string click = "DISPLAY=" + display.name() + " '" + xdotool + "' mousemove " +
                        std::to_string(x) + " " + std::to_string(y) + " click 3";
    // A click may come before the icon responds, so there are up to five, two seconds apart. The
    // file is checked before each one because another click could close a menu that is already
    // open.
    for (int attempt = 0; attempt < 5 && !fs::exists(folder / "menu-opened"); ++attempt) {
        ASSERT_EQ(std::system(click.c_str()), 0);
        waitFor(folder / "menu-opened", 2);
    }
    EXPECT_TRUE(fs::exists(folder / "menu-opened")) << "a click on the icon opened no menu";
    int status = 0;
    // With WNOHANG, waitpid returns 0 at once while the child is still running, so this waits up
    // to 200 × 100 ms = 20 s.
    for (int i = 0; i < 200 && ::waitpid(child.pid(), &status, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const char* name : {"menu.png", "pairing.png", "settings.png"}) {
        EXPECT_TRUE(fs::exists(folder / name)) << name;
    }
}
