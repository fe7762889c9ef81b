/*
 * Answers desktop questions through the caller's functions where they are set and through
 * TerminalApp's own otherwise; each call chooses anew.
 */
#include "Desktop/DesktopAnswers.h"

namespace quorvane {

Awaitable<std::optional<std::int32_t>> DesktopAnswers::frontmostProcess() const {
    if (frontmost) {
        co_return co_await TerminalApp::frontmost(frontmost);
    }
    co_return co_await TerminalApp::frontmost();
}

Awaitable<void> DesktopAnswers::bringForward(DesktopApp app) const {
    if (bringToFront) {
        co_await bringToFront(std::move(app));
    } else {
        co_await TerminalApp::bringToFront(app);
    }
}

} // namespace quorvane
