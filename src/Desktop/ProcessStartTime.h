#pragma once

#include <cstdint>
#include <optional>

namespace quorvane {

// A process's start time, seconds since 1970: the boot time (the wall clock minus the time
// since boot, read now) plus the process's start ticks. It rounds to the clock tick and moves
// when the wall clock is stepped, so two readings of one process can differ by a fraction of
// a second; compare them with `sameStartTime`. None when there is no such process.
std::optional<double> processStartTime(std::int32_t pid);

// Start times closer than this count as the same process start.
inline constexpr double startTimeTolerance = 0.5;

// Whether two start times (seconds since 1970) are those of one process start.
bool sameStartTime(double first, double second);

// Whether a process `pid` runs and started at `started`.
bool isProcessAlive(std::int32_t pid, double started);

} // namespace quorvane
