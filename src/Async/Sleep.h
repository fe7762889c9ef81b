#pragma once

#include "Async/Asio.h"

#include <chrono>

namespace quorvane {

// Suspends the calling coroutine for a duration on the steady clock; a cancelled sleep throws
// the cancellation error.
Awaitable<void> sleep(std::chrono::steady_clock::duration duration);

// Sleeps as `sleep` does, but tells instead of throwing: false when the sleep was cancelled,
// true otherwise (a timer that fails otherwise counts as slept), so that a loop that pauses by
// it ends only when it is cancelled.
Awaitable<bool> sleepUnlessCancelled(std::chrono::steady_clock::duration duration);

// Suspends until a point on the steady clock.
Awaitable<void> sleepUntil(std::chrono::steady_clock::time_point deadline);

} // namespace quorvane
