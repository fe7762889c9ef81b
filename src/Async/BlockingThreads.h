#pragma once

#include <boost/asio/execution_context.hpp>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace quorvane {

// The threads of `runBlocking` that an execution context has running. Each hands its result
// to the context when it ends, so the context's destruction waits for them: a thread must not
// post to a context that is gone.
class BlockingThreads : public boost::asio::execution_context::service {
public:
    using key_type = BlockingThreads;
    static inline boost::asio::execution_context::id id;

    explicit BlockingThreads(boost::asio::execution_context& context);

    void started();
    void ended();

private:
    void shutdown() override;

    std::mutex mutex_;
    std::condition_variable none_;
    std::size_t running_ = 0;
};

} // namespace quorvane
