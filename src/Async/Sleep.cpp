/*
 * Builds the pauses on one another: `sleepUnlessCancelled` awaits `sleep`, which turns its
 * duration into a deadline for `sleepUntil`.
 */
#include "Async/Sleep.h"

namespace quorvane {

Awaitable<void> sleepUntil(std::chrono::steady_clock::time_point deadline) {
    // The timer lives in the coroutine's frame, so it lasts until the wait ends.
    asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
    co_await timer.async_wait(asio::use_awaitable);
}

Awaitable<void> sleep(std::chrono::steady_clock::duration duration) {
    co_await sleepUntil(std::chrono::steady_clock::now() + duration);
}

Awaitable<bool> sleepUnlessCancelled(std::chrono::steady_clock::duration duration) {
    try {
        co_await sleep(duration);
    } catch (...) {
        co_return !isCancellation(std::current_exception());
    }
    co_return true;
}

} // namespace quorvane
