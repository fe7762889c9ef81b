/*
 * Compares agent processes by pid and start time, so reused pids stay distinct.
 */
#include "AgentHooks/AgentProcess.h"

#include "Desktop/ProcessStartTime.h"

namespace quorvane {

bool AgentProcess::operator==(const AgentProcess& other) const {
    return pid == other.pid && sameStartTime(started, other.started);
}

} // namespace quorvane
