#pragma once

#include <cstdint>

namespace quorvane {

// An agent's process, told apart from a later process with the same id by its start time.
struct AgentProcess {
    std::int32_t pid = 0;
    double started = 0; // seconds since 1970

    // The same pid and start times of one process start: two readings of a start time may
    // differ by a fraction of a second (sameStartTime).
    bool operator==(const AgentProcess& other) const;
};

} // namespace quorvane
