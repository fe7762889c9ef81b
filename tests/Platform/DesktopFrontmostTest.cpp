/*
 * Checks how activeWindowPid finds the process behind the active X11 window: the root window's
 * _NET_ACTIVE_WINDOW property names a window, and that window's _NET_WM_PID names the process. The
 * tests play the window manager's part by writing both properties through setCardinal on a virtual
 * display. BreakingDisplay stands between the query and that server to cut the connection partway.
 * Tests that need the virtual server skip when its name is empty.
 */
#include "Platform/Frontmost.h"
#include "Support/ScopedVariable.h"
#include "Support/VirtualDisplay.h"

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Xlib's macros (None) clash with gtest's names, so it comes last.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
// clang-format on

extern char** environ;

namespace quorvane {
namespace {

using testing::ScopedVariable;

TEST(DesktopFrontmostTest, NoneWithoutAnX11Display) {
    ScopedVariable display("DISPLAY", std::nullopt);
    {
        ScopedVariable wayland("WAYLAND_DISPLAY", std::nullopt);
        EXPECT_EQ(activeWindowPid(), std::nullopt);
    }
    ScopedVariable wayland("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_EQ(activeWindowPid(), std::nullopt);
    // An explicit name is used instead of DISPLAY, and a server that can't be reached gives the
    // same empty answer as no name.
    EXPECT_EQ(activeWindowPid(":4095"), std::nullopt);
}

// A display that relays its one client to a real server and breaks the connection when the
// client asks for the active window: the client then meets a broken connection mid-query.
class BreakingDisplay {
public:
    explicit BreakingDisplay(const std::string& server) {
        const std::string folder = "/tmp/.X11-unix/X";
        // The first number tried depends on the process id, so tests running at once tend to start
        // apart: pid 1234 gives 600 + 34 = 634. The search goes up to 999 and stops once name_ is
        // set.
        for (int number = 600 + ::getpid() % 300; number < 1000 && name_.empty(); ++number) {
            std::string path = folder + std::to_string(number);
            if (std::filesystem::exists(path)) {
                continue;
            }
            listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address = addressOf(path);
            // The socket listens before the name is given out, so a client may connect before the
            // relay thread reaches accept4; the kernel queues it.
            if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                ::listen(listener_, 1) == 0) {
                path_ = path;
                name_ = ":" + std::to_string(number);
            } else {
                ::close(listener_);
                listener_ = -1;
            }
        }
        if (!name_.empty()) {
            // substr(1) drops the colon, so a server named ":99" gives the target
            // /tmp/.X11-unix/X99.
            relay_ = std::thread([this, target = folder + server.substr(1)] { relay(target); });
        }
    }
    ~BreakingDisplay() {
        // The shutdown wakes a thread still waiting in accept4, so the join returns even if no
        // client ever came. The descriptor is closed after the join, so the thread can't use a
        // closed or reused number.
        if (relay_.joinable()) {
            ::shutdown(listener_, SHUT_RDWR);
            relay_.join();
        }
        if (listener_ >= 0) {
            ::close(listener_);
            // Closing a Unix socket leaves its file behind, and a later search would skip that
            // number.
            std::filesystem::remove(path_);
        }
    }

    const std::string& name() const { return name_; }
    bool broke() const { return broke_; }

private:
    static sockaddr_un addressOf(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copying at most size - 1 bytes into the zeroed array keeps the path null-terminated.
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        return address;
    }

    void relay(const std::string& target) {
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            return;
        }
        int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = addressOf(target);
        if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            char block[65536];
            bool open = true;
            // The relay also ends after ten seconds without traffic, so a stuck client can't hold
            // up the join for good.
            while (open && ::poll(ends, 2, 10000) > 0) {
                for (int from = 0; from < 2 && open; ++from) {
                    // Hang-ups and errors count as events too; the read then gives 0 or -1 and
                    // ends the loop.
                    if (ends[from].revents == 0) {
                        continue;
                    }
                    ssize_t count = ::read(ends[from].fd, block, sizeof block);
                    std::string_view bytes(block, count > 0 ? static_cast<std::size_t>(count) : 0);
                    // An X client sends a property's name as plain text when it asks for the atom,
                    // so the bytes can be searched for it. The block that holds it is not passed
                    // on, and the client meets a closed socket instead of a reply.
                    broke_ = from == 0 && bytes.find("_NET_ACTIVE_WINDOW") != bytes.npos;
                    open = count > 0 && !broke_;
                    if (open) {
                        // MSG_NOSIGNAL turns a write to a closed peer into an error; SIGPIPE would
                        // end the whole test process.
                        open =
                            ::send(ends[1 - from].fd, block, bytes.size(), MSG_NOSIGNAL) == count;
                    }
                }
            }
        }
        ::close(server);
        ::close(client);
    }

    int listener_ = -1;
    std::string path_;
    std::string name_;
    // Set by the relay thread before it closes the sockets, so a client that has met the break
    // finds it true.
    std::atomic<bool> broke_ = false;
    std::thread relay_;
};

// Xlib takes 32-bit property items as unsigned long, even where that type is 64 bits wide, so the
// value must have this type. XSync waits until the server has handled the change, which makes it
// visible to a query on another connection.
void setCardinal(Display* display, Window window, const char* property, Atom type,
                 unsigned long value) {
    Atom atom = XInternAtom(display, property, False);
    XChangeProperty(display, window, atom, type, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&value), 1);
    XSync(display, False);
}

TEST(DesktopFrontmostTest, ReadsTheActiveWindowsProcess) {
    testing::VirtualDisplay server;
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

    // 0 names no process, and 0x80000000 is 2147483648, one more than a signed 32-bit pid can
    // hold.
    for (unsigned long noProcess : {0UL, 0x80000000UL}) {
        setCardinal(display, window, "_NET_WM_PID", XA_CARDINAL, noProcess);
        EXPECT_EQ(activeWindowPid(server.name()), std::nullopt) << noProcess;
    }
    setCardinal(display, window, "_NET_WM_PID", XA_CARDINAL, 4242);
    EXPECT_EQ(activeWindowPid(server.name()), 4242);

    // An active window that is gone is an X error, which must not end the process.
    XDestroyWindow(display, window);
    // After this the window is gone on the server, while the root's property still names its id.
    XSync(display, False);
    EXPECT_EQ(activeWindowPid(server.name()), std::nullopt);

    ScopedVariable saved("DISPLAY", server.name());
    Window other = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
    setCardinal(display, other, "_NET_WM_PID", XA_CARDINAL, static_cast<unsigned long>(::getpid()));
    setCardinal(display, root, "_NET_ACTIVE_WINDOW", XA_WINDOW, other);
    EXPECT_EQ(activeWindowPid(), ::getpid());
    XCloseDisplay(display);
}

TEST(DesktopFrontmostTest, ABrokenConnectionGivesNoneAndTheProcessGoesOn) {
    testing::VirtualDisplay server;
    if (server.name().empty()) {
        GTEST_SKIP() << "Xvfb is not available";
    }
    BreakingDisplay breaking(server.name());
    ASSERT_FALSE(breaking.name().empty());
    // Xlib's default handler for a lost connection exits the process, so returning from this call
    // at all is part of the check.
    EXPECT_EQ(activeWindowPid(breaking.name()), std::nullopt);
    EXPECT_TRUE(breaking.broke());
}

} // namespace
} // namespace quorvane
