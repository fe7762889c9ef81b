#pragma once

#include "Async/Asio.h"

#include <chrono>

namespace quorvane {

// Suspends the calling coroutine for a duration on the steady clock; a cancelled sleep throws
// the cancellation error.
Awaitable<void> sleep(std::chrono::steady_clock::duration duration);

// Suspends until a point on the steady clock.
Awaitable<void> sleepUntil(std::chrono::steady_clock::time_point deadline);

} // namespace quorvane
