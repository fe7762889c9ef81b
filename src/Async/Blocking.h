#pragma once

#include "Async/Asio.h"
#include "Async/BlockingThreads.h"

#include <boost/asio/async_result.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <exception>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

namespace quorvane {

// g++ 12 destroys an aggregate or lambda temporary passed by value to a coroutine twice: name
// the function object first and move it in.
//
// Runs `work` on a thread of its own and resumes the calling coroutine on its executor with
// the result (or the exception). For blocking calls that must never stall the loop. The thread
// runs to its end even when the caller is cancelled; the result is then dropped. The loop's
// context, when destroyed, waits for the threads that it still has running.
template <class F, class R = std::invoke_result_t<F>> Awaitable<R> runBlocking(F work) {
    using Value = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    auto executor = co_await asio::this_coro::executor;
    auto initiate = [executor, work = std::move(work)](auto handler) mutable {
        auto guard = asio::make_work_guard(executor);
        auto& threads =
            asio::use_service<BlockingThreads>(asio::query(executor, asio::execution::context));
        threads.started();
        auto run = [&threads, work = std::move(work), handler = std::move(handler),
                    guard = std::move(guard)]() mutable {
            std::exception_ptr error;
            Value value{};
            {
                // Gone before the context may be: nothing of the work outlives the result.
                F job = std::move(work);
                try {
                    if constexpr (std::is_void_v<R>) {
                        job();
                    } else {
                        value = job();
                    }
                } catch (...) {
                    error = std::current_exception();
                }
            }
            auto target = guard.get_executor();
            asio::post(target,
                       [handler = std::move(handler), error, value = std::move(value),
                        guard = std::move(guard)]() mutable { handler(error, std::move(value)); });
            threads.ended();
        };
        try {
            std::thread(std::move(run)).detach();
        } catch (...) {
            threads.ended();
            throw;
        }
    };
    Value result = co_await asio::async_initiate<decltype(asio::use_awaitable),
                                                 void(std::exception_ptr, Value)>(
        std::move(initiate), asio::use_awaitable);
    if constexpr (!std::is_void_v<R>) {
        co_return result;
    }
}

} // namespace quorvane
