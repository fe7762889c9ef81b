#pragma once

#include "Async/Asio.h"
#include "Platform/DesktopApps.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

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

    // Brings the application to the front with the opener (launching it when it does not
    // run), within 5 seconds. An application without an id is left alone. Throws
    // Command::Failure.
    static Awaitable<void> bringToFront(const DesktopApp& app);
    static Awaitable<void> bringToFront(const DesktopApp& app, const Opener& opener);
};

} // namespace quorvane
