/*
 * A completion handler carries the coroutine's result or exception out of the loop; other work
 * pending on a caller's io_context also holds up the return.
 */
#pragma once

// Runs a coroutine to its end on a fresh io_context and returns its value (or rethrows).
#include "Async/Asio.h"

#include <exception>
#include <optional>
#include <type_traits>

namespace quorvane::testing {

template <class T> T runLoop(asio::io_context& io, Awaitable<T> body) {
    std::exception_ptr error;
    // An optional can't hold void, so a bool takes its place.
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    if constexpr (std::is_void_v<T>) {
        asio::co_spawn(io, std::move(body), [&](std::exception_ptr e) {
            error = e;
            value = true;
        });
    } else {
        asio::co_spawn(io, std::move(body), [&](std::exception_ptr e, T v) {
            error = e;
            if (!e) {
                value = std::move(v);
            }
        });
    }
    io.run();
    // Running out of work leaves the context stopped; without this, the caller's next run on it
    // would return at once.
    io.restart();
    if (error) {
        std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*value);
    }
}

template <class T> T runLoop(Awaitable<T> body) {
    asio::io_context io;
    return runLoop(io, std::move(body));
}

} // namespace quorvane::testing
