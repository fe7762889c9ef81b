/*
 * Dates a process by adding its start ticks, counted from boot, to a boot time worked out from two
 * clocks, then uses that date to tell a process from a later one with the same id.
 */
#include "Desktop/ProcessStartTime.h"

#include "Platform/ProcessStatus.h"

#include <cmath>
#include <ctime>
#include <unistd.h>

namespace quorvane {

namespace {

double seconds(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

std::optional<double> processStartTime(std::int32_t pid) {
    auto status = ProcessStatus::read(pid);
    if (!status || !status->startTicks) {
        return std::nullopt;
    }
    static const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (ticksPerSecond <= 0) {
        return std::nullopt;
    }
    double bootTime = seconds(CLOCK_REALTIME) - seconds(CLOCK_BOOTTIME);
    // With 100 ticks a second, 12345 ticks give 123.45 seconds after boot; the casts keep the
    // fraction.
    return bootTime +
           static_cast<double>(*status->startTicks) / static_cast<double>(ticksPerSecond);
}

bool sameStartTime(double first, double second) {
    return std::fabs(first - second) < startTimeTolerance;
}

bool isProcessAlive(std::int32_t pid, double started) {
    auto actual = processStartTime(pid);
    return actual && sameStartTime(*actual, started);
}

} // namespace quorvane
