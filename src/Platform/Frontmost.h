#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorvane {

// The process of the active window of an X11 display, from the window manager's
// _NET_ACTIVE_WINDOW and the window's _NET_WM_PID. Blocking (it opens a display connection);
// call it off the main loop.
//
// Gives none without a display, under Wayland alone (WAYLAND_DISPLAY set, DISPLAY unset), when
// no window is active or when the window names no process.
std::optional<std::int32_t> activeWindowPid();

// The same on the display named `display` (":1").
std::optional<std::int32_t> activeWindowPid(const std::string& display);

} // namespace quorvane
