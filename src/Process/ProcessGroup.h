#pragma once

#include "Async/Asio.h"

#include <sys/types.h>

namespace quorvane {

// Sends SIGTERM to the process group `group` and, 1 second later on a timer of `executor`,
// SIGKILL, whether or not the group has ended meanwhile.
void stopProcessGroup(const Executor& executor, pid_t group);

} // namespace quorvane
