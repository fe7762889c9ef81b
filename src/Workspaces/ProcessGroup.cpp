#include "Workspaces/ProcessGroup.h"

#include <chrono>
#include <csignal>
#include <memory>

namespace quorvane {

namespace {

// Sends SIGKILL to the group when the last holder lets go: when the timer fires, or at once
// when the loop is torn down first.
struct KillOnRelease {
    pid_t group;
    ~KillOnRelease() { ::kill(-group, SIGKILL); }
};

} // namespace

void stopProcessGroup(const Executor& executor, pid_t group) {
    ::kill(-group, SIGTERM);
    auto timer = std::make_shared<asio::steady_timer>(executor, std::chrono::seconds(1));
    auto kill = std::make_shared<KillOnRelease>(KillOnRelease{group});
    timer->async_wait([timer, kill](const boost::system::error_code&) {});
}

} // namespace quorvane
