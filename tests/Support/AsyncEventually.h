#pragma once

// Waits inside a coroutine, letting the loop run, until a condition holds or a time passes.
#include "Async/Sleep.h"

#include <chrono>
#include <functional>

namespace quorvane::testing {

inline Awaitable<bool> eventuallyAsync(std::function<bool()> condition,
                                       std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            co_return false;
        }
        co_await sleep(std::chrono::milliseconds(5));
    }
    co_return true;
}

} // namespace quorvane::testing
