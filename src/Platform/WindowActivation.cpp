#include "Platform/WindowActivation.h"

#include "Platform/X11Connection.h"

#include <X11/Xatom.h>
#include <algorithm>
#include <optional>

namespace quorvane {

namespace {

// The longest client list read: more windows than any desktop shows.
constexpr long maxClients = 65536;

// The topmost client window of one of the processes: the list runs from bottom to top.
std::optional<Window> topmostWindow(const X11Connection& connection,
                                    const std::vector<std::int32_t>& pids) {
    Atom stacking = connection.existingAtom("_NET_CLIENT_LIST_STACKING");
    Atom wmPid = connection.existingAtom("_NET_WM_PID");
    if (stacking == None || wmPid == None) {
        return std::nullopt;
    }
    auto windows = connection.items(connection.root(), stacking, XA_WINDOW, maxClients);
    for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
        auto pid = connection.windowPid(static_cast<Window>(*window), wmPid);
        if (pid && std::find(pids.begin(), pids.end(), *pid) != pids.end()) {
            return static_cast<Window>(*window);
        }
    }
    return std::nullopt;
}

// The server's current time: the time stamp of a property change on a window of our own.
Time serverTime(const X11Connection& connection) {
    Display* display = connection.display();
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    Window probe = XCreateWindow(display, connection.root(), -1, -1, 1, 1, 0, 0, InputOnly,
                                 CopyFromParent, CWEventMask, &attributes);
    XChangeProperty(display, probe, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XSync(display, False);
    XEvent event{};
    Time time = CurrentTime;
    if (XCheckTypedWindowEvent(display, probe, PropertyNotify, &event)) {
        time = event.xproperty.time;
    }
    XDestroyWindow(display, probe);
    return time;
}

} // namespace

bool activateTopmostWindow(const std::vector<std::int32_t>& pids) {
    auto display = X11Connection::defaultDisplay();
    return display && activateTopmostWindow(pids, *display);
}

bool activateTopmostWindow(const std::vector<std::int32_t>& pids, const std::string& name) {
    if (pids.empty()) {
        return false;
    }
    X11Connection connection(name);
    if (!connection.isOpen()) {
        return false;
    }
    Atom active = connection.existingAtom("_NET_ACTIVE_WINDOW");
    auto window = active != None ? topmostWindow(connection, pids) : std::nullopt;
    if (!window) {
        return false;
    }
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = *window;
    request.xclient.message_type = active;
    request.xclient.format = 32;
    request.xclient.data.l[0] = 2; // a pager's request: the user asked for it
    request.xclient.data.l[1] = static_cast<long>(serverTime(connection));
    request.xclient.data.l[2] = None;
    XSendEvent(connection.display(), connection.root(), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XSync(connection.display(), False);
    return true;
}

} // namespace quorvane
