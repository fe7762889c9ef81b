#pragma once

// The Asio names that the core uses, in one place.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

namespace quorvane {

namespace asio = boost::asio;
using Executor = asio::any_io_executor;

template <class T = void> using Awaitable = asio::awaitable<T>;

// The error that a cancelled operation ends with.
inline boost::system::system_error cancellationError() {
    return boost::system::system_error(asio::error::operation_aborted);
}

// Whether an exception is the cancellation error.
bool isCancellation(const std::exception_ptr& error);
bool isCancellation(const std::exception& error);

// Called in a handler of `error`: rethrows it when it is the cancellation error, so that a
// handler that takes failures lets cancellation pass.
void rethrowIfCancellation(const std::exception& error);

// Throws the cancellation error when the calling coroutine has been cancelled.
Awaitable<void> throwIfCancelled();

} // namespace quorvane
