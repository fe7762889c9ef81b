#include "Platform/Frontmost.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace quorvane {

namespace {

// Xlib's default handlers end the process on a protocol error (a window that went away) and on
// a broken connection. While this thread reads the active window, both are ignored; on other
// threads they go to the handlers installed before.
thread_local bool readingActiveWindow = false;
std::atomic<XErrorHandler> previousHandler = nullptr;
std::atomic<XIOErrorHandler> previousIOHandler = nullptr;

int ignoreOwnErrors(Display* display, XErrorEvent* event) {
    if (readingActiveWindow) {
        return 0;
    }
    XErrorHandler previous = previousHandler.load();
    return previous != nullptr ? previous(display, event) : 0;
}

int ignoreOwnIOErrors(Display* display) {
    if (readingActiveWindow) {
        return 0;
    }
    XIOErrorHandler previous = previousIOHandler.load();
    return previous != nullptr ? previous(display) : 0;
}

// Called after the I/O error handler; returning leaves the broken connection failing every
// call instead of ending the process.
void keepRunning(Display*, void*) {}

void installErrorHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        previousHandler = XSetErrorHandler(ignoreOwnErrors);
        previousIOHandler = XSetIOErrorHandler(ignoreOwnIOErrors);
    });
}

// The first 32-bit item of a window property of `type`, or none.
std::optional<unsigned long> cardinalProperty(Display* display, Window window, Atom property,
                                              Atom type) {
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(display, window, property, 0, 1, False, type, &actualType,
                                    &actualFormat, &items, &remaining, &data);
    std::optional<unsigned long> value;
    if (status == Success && data != nullptr && actualType == type && actualFormat == 32 &&
        items >= 1) {
        // Xlib hands 32-bit items out as longs.
        value = reinterpret_cast<unsigned long*>(data)[0];
    }
    if (data != nullptr) {
        XFree(data);
    }
    return value;
}

struct ReadingFlag {
    ReadingFlag() { readingActiveWindow = true; }
    ~ReadingFlag() { readingActiveWindow = false; }
};

} // namespace

std::optional<std::int32_t> activeWindowPid() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') {
        return std::nullopt;
    }
    return activeWindowPid(display);
}

std::optional<std::int32_t> activeWindowPid(const std::string& name) {
    installErrorHandlers();
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr) {
        return std::nullopt;
    }
    XSetIOErrorExitHandler(display, keepRunning, nullptr);
    ReadingFlag flag;
    std::optional<std::int32_t> pid;
    Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", True);
    Atom wmPid = XInternAtom(display, "_NET_WM_PID", True);
    if (active != None && wmPid != None) {
        auto window = cardinalProperty(display, DefaultRootWindow(display), active, XA_WINDOW);
        if (window && *window != None) {
            auto value =
                cardinalProperty(display, static_cast<Window>(*window), wmPid, XA_CARDINAL);
            if (value && *value > 0 && *value <= 0x7fffffffUL) {
                pid = static_cast<std::int32_t>(*value);
            }
        }
    }
    XSync(display, False);
    XCloseDisplay(display);
    return pid;
}

} // namespace quorvane
