/*
 * Walks up the process tree one parent at a time, reading each status as it goes.
 */
#include "HookLine/HookLine.h"
#include "Platform/ProcessStatus.h"

namespace quorvane {

std::vector<std::int32_t> HookLine::ancestors(std::int32_t start) {
    constexpr std::size_t maxAncestors = 64;
    std::vector<std::int32_t> pids;
    std::int32_t current = start;
    while (current > 1 && pids.size() < maxAncestors) {
        pids.push_back(current);
        auto status = ProcessStatus::read(current);
        if (!status) {
            // The unreadable process stays in the list as its last entry.
            break;
        }
        current = status->parent;
    }
    return pids;
}

} // namespace quorvane
