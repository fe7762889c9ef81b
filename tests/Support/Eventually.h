#pragma once

// Waits, polling, for something that another process or thread brings about.
#include <chrono>
#include <functional>
#include <thread>

namespace quorvane::testing {

// Polls `condition` every 10 ms until it holds or `limit` passes; gives its last answer.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

} // namespace quorvane::testing
