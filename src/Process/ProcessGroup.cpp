#include "Process/ProcessGroup.h"

#include <chrono>
#include <csignal>
#include <memory>

namespace quorvane {

namespace {

// Sends SIGKILL to the group when the last holder lets go: when the timer fires, or at once
// when the loop is torn down first.
class KillOnRelease {
public:
    explicit KillOnRelease(pid_t group) : group_(group) {}
    KillOnRelease(const KillOnRelease&) = delete;
    KillOnRelease& operator=(const KillOnRelease&) = delete;
    ~KillOnRelease() { ::kill(-group_, SIGKILL); }

private:
    pid_t group_;
};

} // namespace

void stopProcessGroup(const Executor& executor, pid_t group) {
    ::kill(-group, SIGTERM);
    auto timer = std::make_shared<asio::steady_timer>(executor, std::chrono::seconds(1));
    auto kill = std::make_shared<KillOnRelease>(group);
    timer->async_wait([timer, kill](const boost::system::error_code&) {});
}

} // namespace quorvane
