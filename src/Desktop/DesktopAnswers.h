#pragma once

#include "Async/Asio.h"
#include "Desktop/TerminalApp.h"
#include "Platform/DesktopApps.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace quorvane {

// What an adapter asks of the desktop. An empty function is the system's answer (tests hand
// in their own).
struct DesktopAnswers {
    // The process of the frontmost application.
    TerminalApp::FrontmostSource frontmost{};
    // Whether a process is a desktop application (its ancestors are asked in turn).
    TerminalApp::Lookup application{};
    std::function<Awaitable<void>(DesktopApp)> bringToFront{};

    // The process of the frontmost application, from `frontmost` or the system.
    Awaitable<std::optional<std::int32_t>> frontmostProcess() const;
    // Brings the application to the front with `bringToFront` or the system's opener.
    Awaitable<void> bringForward(DesktopApp app) const;
};

} // namespace quorvane
