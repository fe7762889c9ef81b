#include "Platform/X11Connection.h"

#include <X11/Xatom.h>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace quorvane {

namespace {

// Xlib's default handlers end the process on a protocol error and on a broken connection.
thread_local int openConnections = 0;
std::atomic<XErrorHandler> previousHandler = nullptr;
std::atomic<XIOErrorHandler> previousIOHandler = nullptr;

int ignoreOwnErrors(Display* display, XErrorEvent* event) {
    if (openConnections > 0) {
        return 0;
    }
    XErrorHandler previous = previousHandler.load();
    return previous != nullptr ? previous(display, event) : 0;
}

int ignoreOwnIOErrors(Display* display) {
    if (openConnections > 0) {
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

} // namespace

std::optional<std::string> X11Connection::defaultDisplay() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') {
        return std::nullopt;
    }
    return display;
}

X11Connection::X11Connection(const std::string& name) {
    installErrorHandlers();
    display_ = XOpenDisplay(name.c_str());
    if (display_ != nullptr) {
        XSetIOErrorExitHandler(display_, keepRunning, nullptr);
        ++openConnections;
    }
}

X11Connection::~X11Connection() {
    if (display_ != nullptr) {
        XSync(display_, False);
        XCloseDisplay(display_);
        --openConnections;
    }
}

Window X11Connection::root() const {
    return DefaultRootWindow(display_);
}

Atom X11Connection::existingAtom(const char* name) const {
    return XInternAtom(display_, name, True);
}

std::vector<unsigned long> X11Connection::items(Window window, Atom property, Atom type,
                                                long limit) const {
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(display_, window, property, 0, limit, False, type, &actualType,
                                    &actualFormat, &count, &remaining, &data);
    std::vector<unsigned long> values;
    if (status == Success && data != nullptr && actualType == type && actualFormat == 32) {
        // Xlib hands 32-bit items out as longs.
        auto* first = reinterpret_cast<unsigned long*>(data);
        values.assign(first, first + count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return values;
}

std::optional<unsigned long> X11Connection::item(Window window, Atom property, Atom type) const {
    auto values = items(window, property, type);
    if (values.empty()) {
        return std::nullopt;
    }
    return values.front();
}

std::optional<std::int32_t> X11Connection::windowPid(Window window, Atom wmPid) const {
    auto value = item(window, wmPid, XA_CARDINAL);
    if (!value || *value == 0 || *value > 0x7fffffffUL) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*value);
}

} // namespace quorvane
