#include "Async/BlockingThreads.h"

namespace quorvane {

BlockingThreads::BlockingThreads(boost::asio::execution_context& context) : service(context) {}

void BlockingThreads::started() {
    std::lock_guard lock(mutex_);
    ++running_;
}

void BlockingThreads::ended() {
    // Notified under the lock: once the waiter holds it again, this thread touches nothing of
    // the service any more.
    std::lock_guard lock(mutex_);
    --running_;
    none_.notify_all();
}

void BlockingThreads::shutdown() {
    std::unique_lock lock(mutex_);
    none_.wait(lock, [this] { return running_ == 0; });
}

} // namespace quorvane
