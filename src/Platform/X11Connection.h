#pragma once

#include <X11/Xlib.h>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// One short connection to an X11 display for a query or a request made off the main loop.
// While it is open, Xlib's protocol errors (a window that went away) and a broken connection
// are ignored on this thread instead of ending the process; on other threads they go to the
// handlers installed before.
class X11Connection {
public:
    // The display of $DISPLAY, or none without one (also under Wayland alone).
    static std::optional<std::string> defaultDisplay();

    explicit X11Connection(const std::string& name);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    // Whether the display could be opened.
    bool isOpen() const { return display_ != nullptr; }
    Display* display() const { return display_; }
    Window root() const;

    // The atom of `name` when the server knows it already (a window manager that supports it
    // made it), else None.
    Atom existingAtom(const char* name) const;

    // The 32-bit items of a window property of `type`, at most `limit` of them; none when the
    // window has no such property.
    std::vector<unsigned long> items(Window window, Atom property, Atom type, long limit = 1) const;

    // The first item of a window property of `type`, or none.
    std::optional<unsigned long> item(Window window, Atom property, Atom type) const;

    // The process id in a window's `wmPid` property (the atom of _NET_WM_PID), or none when it
    // has none that is a process id.
    std::optional<std::int32_t> windowPid(Window window, Atom wmPid) const;

private:
    Display* display_ = nullptr;
};

} // namespace quorvane
