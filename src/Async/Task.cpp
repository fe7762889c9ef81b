/*
 * Hands out task ids counting up from 1, which leaves 0 for an empty Task.
 */
#include "Async/Task.h"

namespace quorvane::detail {

std::uint64_t nextTaskId() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

} // namespace quorvane::detail
