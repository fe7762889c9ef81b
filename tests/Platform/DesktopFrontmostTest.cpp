#include "Platform/Frontmost.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Xlib's macros (None) clash with gtest's names, so it comes last.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
// clang-format on

extern char** environ;

namespace quorvane {
namespace {

// Restores an environment variable when it goes.
class SavedVariable {
public:
    explicit SavedVariable(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) {
            value_ = value;
        }
    }
    ~SavedVariable() {
        if (value_) {
            ::setenv(name_, value_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> value_;
};

TEST(DesktopFrontmostTest, NoneWithoutAnX11Display) {
    SavedVariable display("DISPLAY"), wayland("WAYLAND_DISPLAY");
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(activeWindowPid(), std::nullopt);
    ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    EXPECT_EQ(activeWindowPid(), std::nullopt);
    EXPECT_EQ(activeWindowPid(":4095"), std::nullopt);
}

// A private Xvfb server on a display number it picks itself.
class VirtualDisplay {
public:
    VirtualDisplay() {
        const char* program = "/usr/bin/Xvfb";
        if (!std::filesystem::exists(program)) {
            return;
        }
        int channel[2];
        if (::pipe(channel) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, channel[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {program,   "-displayfd", "3",          "-nolisten", "tcp",
                              "-screen", "0",          "320x240x24", nullptr};
        if (::posix_spawn(&pid_, program, &actions, nullptr, const_cast<char**>(argv), environ) !=
            0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(channel[1]);
        std::string number;
        pollfd wait{channel[0], POLLIN, 0};
        char byte;
        while (pid_ > 0 && ::poll(&wait, 1, 10000) == 1 && ::read(channel[0], &byte, 1) == 1 &&
               byte != '\n') {
            number.push_back(byte);
        }
        ::close(channel[0]);
        if (!number.empty()) {
            name_ = ":" + number;
        }
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

void setCardinal(Display* display, Window window, const char* property, Atom type,
                 unsigned long value) {
    Atom atom = XInternAtom(display, property, False);
    XChangeProperty(display, window, atom, type, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&value), 1);
    XSync(display, False);
}

TEST(DesktopFrontmostTest, ReadsTheActiveWindowsProcess) {
    VirtualDisplay server;
    if (server.name().empty()) {
        GTEST_SKIP() << "Xvfb is not available";
    }
    Display* display = XOpenDisplay(server.name().c_str());
    ASSERT_NE(display, nullptr);
    Window root = DefaultRootWindow(display);
    EXPECT_EQ(activeWindowPid(server.name()), std::nullopt) << "no window is active yet";

    Window window = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
    setCardinal(display, root, "_NET_ACTIVE_WINDOW", XA_WINDOW, window);
    EXPECT_EQ(activeWindowPid(server.name()), std::nullopt) << "the window names no process";

    setCardinal(display, window, "_NET_WM_PID", XA_CARDINAL, 4242);
    EXPECT_EQ(activeWindowPid(server.name()), 4242);

    // An active window that is gone is an X error, which must not end the process.
    XDestroyWindow(display, window);
    XSync(display, False);
    EXPECT_EQ(activeWindowPid(server.name()), std::nullopt);

    SavedVariable saved("DISPLAY");
    Window other = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
    setCardinal(display, other, "_NET_WM_PID", XA_CARDINAL, static_cast<unsigned long>(::getpid()));
    setCardinal(display, root, "_NET_ACTIVE_WINDOW", XA_WINDOW, other);
    ::setenv("DISPLAY", server.name().c_str(), 1);
    EXPECT_EQ(activeWindowPid(), ::getpid());
    XCloseDisplay(display);
}

} // namespace
} // namespace quorvane
