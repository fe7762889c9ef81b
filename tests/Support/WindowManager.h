#pragma once

// openbox, a real EWMH window manager, on a test's display, with what a test reads of the
// windows it manages.
// gtest comes before Xlib, whose macros (None, Bool) clash with its names.
#include "Support/Eventually.h"
#include "Support/TestChild.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
// clang-format on

namespace quorvane::testing {

class WindowManager {
public:
    // Starts openbox on `display` and waits until it manages it; running() tells whether it
    // does.
    explicit WindowManager(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
        // A window that went away between two reads is no reason to end the test program.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        if (display_ == nullptr || !std::filesystem::exists(program)) {
            return;
        }
        child_.emplace(
            TestChild::Spec{.arguments = {"/bin/sh", "-c",
                                          "DISPLAY=\"$1\" exec \"$2\" --sm-disable >/dev/null 2>&1",
                                          "sh", display, program}});
        // It is ready once it manages a window (it announces itself before it is).
        Window probe =
            XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XMapWindow(display_, probe);
        XSync(display_, False);
        running_ = eventually([&] { return clients() == std::vector<Window>{probe}; });
        XDestroyWindow(display_, probe);
        XSync(display_, False);
        running_ = running_ && eventually([&] { return clients().empty(); });
    }
    ~WindowManager() {
        child_.reset();
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    static constexpr const char* program = "/usr/bin/openbox";

    bool running() const { return running_; }
    Display* display() const { return display_; }

    // The managed windows, from the bottom of the stack to its top.
    std::vector<Window> clients() const {
        return windows(DefaultRootWindow(display_), "_NET_CLIENT_LIST_STACKING", 4096);
    }

    // The active window, or none.
    std::optional<Window> active() const { return rootWindow("_NET_ACTIVE_WINDOW"); }

    // The process that a window names (_NET_WM_PID), or none.
    std::optional<std::int32_t> pidOf(Window window) const {
        auto values = items(window, "_NET_WM_PID", XA_CARDINAL, 1);
        if (values.empty()) {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(values.front());
    }

    // The windows of a process that the window manager manages.
    std::vector<Window> clientsOf(std::int32_t pid) const {
        std::vector<Window> found;
        for (Window window : clients()) {
            if (pidOf(window) == pid) {
                found.push_back(window);
            }
        }
        return found;
    }

    // Whether the window is minimised (its ICCCM state is iconic).
    bool isMinimised(Window window) const {
        Atom state = XInternAtom(display_, "WM_STATE", False);
        auto values = items(window, "WM_STATE", state, 1);
        return !values.empty() && values.front() == IconicState;
    }

private:
    std::optional<Window> rootWindow(const char* property) const {
        auto values = windows(DefaultRootWindow(display_), property, 1);
        if (values.empty() || values.front() == 0) {
            return std::nullopt;
        }
        return values.front();
    }

    std::vector<Window> windows(Window window, const char* property, long limit) const {
        auto values = items(window, property, XA_WINDOW, limit);
        return {values.begin(), values.end()};
    }

    std::vector<unsigned long> items(Window window, const char* property, Atom type,
                                     long limit) const {
        Atom atom = XInternAtom(display_, property, False);
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> values;
        XSync(display_, False);
        if (XGetWindowProperty(display_, window, atom, 0, limit, False, type, &actualType, &format,
                               &count, &remaining, &data) == Success &&
            data != nullptr && format == 32) {
            auto* first = reinterpret_cast<unsigned long*>(data);
            values.assign(first, first + count);
        }
        if (data != nullptr) {
            XFree(data);
        }
        return values;
    }

    Display* display_;
    std::optional<TestChild> child_;
    bool running_ = false;
};

} // namespace quorvane::testing
