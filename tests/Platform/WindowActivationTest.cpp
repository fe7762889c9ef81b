/*
 * Tests activateTopmostWindow, which asks for the topmost window of the given processes to be made
 * active and returns whether there was one it could ask for. The windows carry made-up process ids
 * such as 4001 in _NET_WM_PID, so no such processes have to run. Activation is carried out by a
 * window manager in its own time, so a true result is followed by a wait with eventually.
 */
#include "Platform/WindowActivation.h"

#include "Support/ScopedVariable.h"
#include "Support/VirtualDisplay.h"
#include "Support/WindowManager.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace quorvane {
namespace {

using testing::eventually;
using testing::ScopedVariable;
using testing::VirtualDisplay;
using testing::WindowManager;

// A top-level window that names `pid` as its process, shown.
Window showWindow(Display* display, std::int32_t pid) {
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 60, 40, 0, 0, 0);
    // Xlib reads 32-bit property items as unsigned long, so passing the address of the narrower
    // pid would make it read past the variable on 64-bit Linux.
    unsigned long value = static_cast<unsigned long>(pid);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
    XMapWindow(display, window);
    XSync(display, False);
    return window;
}

// Shows the window and waits until the window manager manages it and made it active.
Window manageWindow(const WindowManager& manager, std::int32_t pid) {
    Window window = showWindow(manager.display(), pid);
    // Waiting for each window to become active before the next is shown settles the stacking order
    // that the tests build on.
    EXPECT_TRUE(eventually([&] { return manager.active() == window; }));
    return window;
}

TEST(WindowActivationTest, NothingWithoutAnX11Display) {
    ScopedVariable display("DISPLAY", std::nullopt);
    EXPECT_FALSE(activateTopmostWindow({::getpid()}));
    EXPECT_FALSE(activateTopmostWindow({::getpid()}, ":4095"));
}

TEST(WindowActivationTest, RaisesTheTopmostWindowOfTheProcesses) {
    VirtualDisplay server("640x480x24");
    if (server.name().empty()) {
        GTEST_SKIP() << "Xvfb is not available";
    }
    WindowManager manager(server.name());
    if (!manager.running()) {
        GTEST_SKIP() << "openbox is not available";
    }
    EXPECT_FALSE(activateTopmostWindow({4001}, server.name())) << "no window of the process";

    Window lower = manageWindow(manager, 4001);
    Window upper = manageWindow(manager, 4001);
    Window other = manageWindow(manager, 4002);
    // The later steps rely on this order, so the test stops here if it differs: upper lies above
    // lower, and other above both.
    ASSERT_EQ(manager.clients(), (std::vector<Window>{lower, upper, other}));

    EXPECT_TRUE(activateTopmostWindow({4001}, server.name()));
    EXPECT_TRUE(eventually([&] { return manager.active() == upper; }));
    // 4003 has no window, so one match in the list is enough.
    EXPECT_TRUE(activateTopmostWindow({4003, 4002}, server.name()));
    EXPECT_TRUE(eventually([&] { return manager.active() == other; }));

    // A minimised window is shown again.
    XIconifyWindow(manager.display(), other, DefaultScreen(manager.display()));
    XSync(manager.display(), False);
    ASSERT_TRUE(eventually([&] { return manager.isMinimised(other); }));
    EXPECT_TRUE(activateTopmostWindow({4002}, server.name()));
    EXPECT_TRUE(
        eventually([&] { return manager.active() == other && !manager.isMinimised(other); }));

    EXPECT_FALSE(activateTopmostWindow({4003}, server.name()));
    EXPECT_FALSE(activateTopmostWindow({}, server.name()));
    // The calls that returned false have closed nothing.
    EXPECT_EQ(manager.clients().size(), 3u);

    // The active window is other at this point, so upper becoming active shows that the call
    // without a name went to the server in DISPLAY.
    ScopedVariable display("DISPLAY", server.name());
    EXPECT_TRUE(activateTopmostWindow({4001}));
    EXPECT_TRUE(eventually([&] { return manager.active() == upper; }));
}

TEST(WindowActivationTest, NothingWithoutAWindowManager) {
    VirtualDisplay server("640x480x24");
    if (server.name().empty()) {
        GTEST_SKIP() << "Xvfb is not available";
    }
    Display* display = XOpenDisplay(server.name().c_str());
    ASSERT_NE(display, nullptr);
    showWindow(display, 4001);
    // A window with the right process id is there, so the lack of a window manager alone makes the
    // answer false.
    EXPECT_FALSE(activateTopmostWindow({4001}, server.name()));
    XCloseDisplay(display);
}

} // namespace
} // namespace quorvane
