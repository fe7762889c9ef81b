#pragma once

#include "Async/Asio.h"
#include "Platform/DesktopApps.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

class Opener;

// The desktop application behind a process or a terminal, the frontmost application, and
// bringing an application to the front. The lookups never fail: what cannot be read gives
// none. The desktop's answers can be handed in (tests run without a desktop).
struct TerminalApp {
    // Whether a process is a desktop application, and which.
    using Lookup = std::function<std::optional<DesktopApp>(std::int32_t pid)>;
    // The process of the frontmost application.
    using FrontmostSource = std::function<std::optional<std::int32_t>()>;

    // The desktop's own answer, from the installed applications (InstalledApps) as they are
    // when it is first asked.
    static Lookup systemLookup();

    // The process and at most this many ancestors minus one are examined.
    static constexpr int maxExamined = 64;

    // The desktop application that the process belongs to: the process itself or its nearest
    // ancestor that is one (the first process, id 1, is never examined as a parent).
    static std::optional<DesktopApp> hosting(std::int32_t pid);
    static std::optional<DesktopApp> hosting(std::int32_t pid, const Lookup& lookup);

    // The desktop application hosting the first process of the terminal (a name such as
    // "pts/3", with or without "/dev/") that has one.
    static std::optional<DesktopApp> hostingTerminal(const std::string& name);
    static std::optional<DesktopApp> hostingTerminal(const std::string& name, const Lookup& lookup);

    // The process of the frontmost application (the active X11 window's), or none. The
    // display is read off the caller's loop.
    static Awaitable<std::optional<std::int32_t>> frontmost();
    static Awaitable<std::optional<std::int32_t>> frontmost(FrontmostSource source);

    // Brings the running application to the front: asks the window manager to activate its
    // topmost window (activateTopmostWindow). Nothing happens when it shows no window, without
    // an X11 display or under Wayland alone; it is never launched again. Never fails.
    static Awaitable<void> bringToFront(const DesktopApp& app);

    // The processes that `lookup` takes for the application of a desktop-entry id.
    static std::vector<std::int32_t> processesOf(const std::string& applicationId,
                                                 const Lookup& lookup);

    // Brings the application of a desktop-entry id to the front when any of its processes runs
    // (as bringToFront does), else launches it with the opener. Throws Command::Failure when
    // the launch fails.
    static Awaitable<void> activate(std::string applicationId, const Opener& opener);
    static Awaitable<void> activate(std::string applicationId, const Opener& opener, Lookup lookup);
};

} // namespace quorvane
