#pragma once

// Runs an adapter's readings and actions on a test's loop: a stream read in the background
// until the test stops it, the first reads of a new stream, the error text of an action.
#include "Async/Stream.h"
#include "Async/Task.h"
#include "Process/Command.h"
#include "Support/AsyncEventually.h"
#include "Support/RunLoop.h"

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quorvane::testing {

// Reads a source's readings stream into a list until stopped.
template <class T> class ReadingsCollector {
public:
    template <class Source>
    ReadingsCollector(Executor executor, Source& source)
        : stream_(source.readings()), task_(Task<void>::spawn(executor, collect())) {}

    const std::vector<T>& got() const { return got_; }

    // Whether `n` readings came within `limit`.
    Awaitable<bool> count(std::size_t n,
                          std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        co_return co_await eventuallyAsync([this, n] { return got_.size() >= n; }, limit);
    }

    Awaitable<void> stop() {
        task_.cancel();
        try {
            co_await task_.join();
        } catch (...) {
        }
    }

private:
    Awaitable<void> collect() {
        while (auto reading = co_await stream_.next()) {
            got_.push_back(std::move(*reading));
        }
    }

    Stream<T> stream_;
    std::vector<T> got_;
    Task<void> task_;
};

// The first `count` reads of a new readings stream of `source` (fewer when it ends);
// `between` runs after each read.
template <class T, class Source>
std::vector<T> firstReads(asio::io_context& io, Source& source, std::size_t count,
                          const std::function<void(std::size_t)>& between = {}) {
    auto body = [&]() -> Awaitable<std::vector<T>> {
        auto stream = source.readings();
        std::vector<T> out;
        while (out.size() < count) {
            auto read = co_await stream.next();
            if (!read) {
                break;
            }
            out.push_back(std::move(*read));
            if (between) {
                between(out.size());
            }
        }
        co_return out;
    };
    return runLoop(io, body());
}

// The error text of an action, or "" when it succeeded.
inline std::string attemptError(asio::io_context& io, std::function<Awaitable<void>()> action) {
    auto body = [&]() -> Awaitable<std::string> {
        try {
            co_await action();
        } catch (const std::exception& error) {
            co_return error.what();
        }
        co_return "";
    };
    return runLoop(io, body());
}

// The text of the Command::Failure that the action ends with, or "" when it succeeded; any
// other error goes to the caller.
inline std::string commandFailure(asio::io_context& io, Awaitable<void> action) {
    try {
        runLoop(io, std::move(action));
        return "";
    } catch (const Command::Failure& error) {
        return error.description();
    }
}

} // namespace quorvane::testing
