#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane {

// Asks the window manager to activate the topmost top-level window of any of the processes
// (the windows of _NET_CLIENT_LIST_STACKING whose _NET_WM_PID is one of them): an EWMH
// _NET_ACTIVE_WINDOW request to the root window, as a pager makes it (source indication 2, the
// current server time), which also shows a minimised window and switches to its desktop.
// Blocking (it opens a display connection); call it off the main loop.
//
// Returns whether a window was asked for; false without a display, under Wayland alone,
// without an EWMH window manager, and when none of the processes shows a window.
bool activateTopmostWindow(const std::vector<std::int32_t>& pids);

// The same on the display named `display` (":1").
bool activateTopmostWindow(const std::vector<std::int32_t>& pids, const std::string& display);

} // namespace quorvane
