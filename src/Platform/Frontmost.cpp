#include "Platform/Frontmost.h"

#include "Platform/X11Connection.h"

#include <X11/Xatom.h>

namespace quorvane {

std::optional<std::int32_t> activeWindowPid() {
    auto display = X11Connection::defaultDisplay();
    if (!display) {
        return std::nullopt;
    }
    return activeWindowPid(*display);
}

std::optional<std::int32_t> activeWindowPid(const std::string& name) {
    X11Connection connection(name);
    if (!connection.isOpen()) {
        return std::nullopt;
    }
    Atom active = connection.existingAtom("_NET_ACTIVE_WINDOW");
    Atom wmPid = connection.existingAtom("_NET_WM_PID");
    if (active == None || wmPid == None) {
        return std::nullopt;
    }
    auto window = connection.item(connection.root(), active, XA_WINDOW);
    if (!window || *window == None) {
        return std::nullopt;
    }
    return connection.windowPid(static_cast<Window>(*window), wmPid);
}

} // namespace quorvane
