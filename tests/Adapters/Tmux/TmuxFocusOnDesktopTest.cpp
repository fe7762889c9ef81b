// The tmux adapter's focus on a real X11 desktop: Xvfb, openbox and two xterm windows, one of
// them showing a tmux client of a private server.
#include "Adapters/Tmux/TmuxAdapter.h"
#include "Platform/DesktopApps.h"
#include "Platform/Frontmost.h"
#include "Support/AdapterRuns.h"
#include "Support/Eventually.h"
#include "Support/ScopedVariable.h"
#include "Support/TempHome.h"
#include "Support/TestChild.h"
#include "Support/TmuxServer.h"
#include "Support/VirtualDisplay.h"
#include "Support/WindowManager.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::ScopedVariable;
using testing::TestChild;
using testing::TmuxServer;

constexpr const char* xterm = "/usr/bin/xterm";

TEST(TmuxFocusOnDesktopTest, RaisesTheWindowThatShowsTmuxAndOpensNone) {
    testing::VirtualDisplay server("800x600x24");
    if (server.name().empty() || !std::filesystem::exists(xterm)) {
        GTEST_SKIP() << "Xvfb or xterm is not available";
    }
    testing::WindowManager manager(server.name());
    if (!manager.running()) {
        GTEST_SKIP() << "openbox is not available";
    }
    testing::TempHome home;
    TmuxServer tmux;
    // Set before the xterm children start: with no -display argument, xterm opens on the display
    // that DISPLAY names.
    ScopedVariable display("DISPLAY", server.name());
    tmux.tmux({"new-session", "-d", "-s", "main", "sleep 100000"});
    // A new window becomes the current one, so window 0 is selected again. The pane to focus then
    // sits in a window that the client does not show, and the later check on list-clients can only
    // pass if focus really switched it.
    tmux.tmux({"new-window", "-t", "main:1", "sleep 100000"});
    tmux.tmux({"select-window", "-t", "main:0"});
    const std::string window = tmux.display("main:1", "#{window_id}");
    const std::string pane = tmux.display("main:1", "#{pane_id}");

    // The desktop knows xterm by its entry; the windows are real.
    auto applications = home.path() / "applications";
    std::filesystem::create_directories(applications);
    std::ofstream(applications / "org.test.XTerm.desktop")
        << "[Desktop Entry]\nType=Application\nName=XTerm\nExec=xterm\n";
    DesktopApps apps({applications});

    TestChild showing({.arguments = {xterm, "-e", "tmux", "-u", "attach-session", "-t", "main"}});
    // Both conditions are needed: xterm can have its window on the desktop before the tmux inside
    // it has attached, and the checks below need an attached client.
    ASSERT_TRUE(eventually([&] {
        return !manager.clientsOf(showing.pid()).empty() &&
               !tmux.tmux({"list-clients", "-F", "#{client_pid}"}).empty();
    }));
    TestChild other({.arguments = {xterm, "-e", "sleep", "100000"}});
    // The second xterm must be active first; otherwise the tmux window could already be in front
    // and the final check would prove nothing.
    ASSERT_TRUE(eventually([&] { return activeWindowPid() == other.pid(); }));
    ASSERT_EQ(manager.clients().size(), 2u);

    TmuxAdapter::Options options;
    options.pause = 20ms;
    options.desktop.application = [&](std::int32_t pid) { return apps.application(pid); };
    asio::io_context io;
    TmuxAdapter adapter(io.get_executor(), options);
    testing::firstReads<ToolRead>(io, adapter, 1);
    EXPECT_EQ(testing::commandFailure(io, adapter.focus(window, pane)), "");

    // Comparing the whole output also shows that only one client is attached.
    EXPECT_EQ(tmux.tmux({"list-clients", "-F", "#{window_id} #{pane_id}"}),
              window + " " + pane + "\n");
    EXPECT_TRUE(eventually([&] { return activeWindowPid() == showing.pid(); }));
    // A count that is already two cannot be polled for, as the poll would succeed at once; a fixed
    // wait gives an unwanted third window time to appear.
    std::this_thread::sleep_for(300ms); // a window that would open takes less than this
    EXPECT_EQ(manager.clients().size(), 2u);
}

} // namespace
} // namespace quorvane
