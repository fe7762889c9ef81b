#pragma once

#include "Async/Asio.h"

#include <atomic>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace quorvane {

namespace detail {
std::uint64_t nextTaskId();
}

// A coroutine spawned on an executor. It runs whether or not the Task object is kept; the
// object can cancel it, await its end (join) and tell it apart from other tasks (id).
// Every member is called on the task's executor.
template <class T = void> class Task {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State {
        Executor executor;
        std::uint64_t id = detail::nextTaskId();
        asio::cancellation_signal signal;
        bool done = false;
        std::optional<Stored> value;
        std::exception_ptr error;
        std::vector<std::shared_ptr<asio::steady_timer>> joiners;

        explicit State(Executor e) : executor(std::move(e)) {}

        void finish(std::exception_ptr e, std::optional<Stored> v) {
            done = true;
            error = std::move(e);
            value = std::move(v);
            for (auto& joiner : joiners) {
                joiner->cancel();
            }
            joiners.clear();
        }
    };

public:
    Task() = default;

    // Starts `body` on `executor` at once (it first runs when the executor next gets to it).
    static Task spawn(Executor executor, Awaitable<T> body) {
        Task task;
        task.state_ = std::make_shared<State>(executor);
        auto state = task.state_;
        auto slot = state->signal.slot();
        if constexpr (std::is_void_v<T>) {
            asio::co_spawn(executor, std::move(body),
                           asio::bind_cancellation_slot(slot, [state](std::exception_ptr e) {
                               state->finish(std::move(e),
                                             e ? std::nullopt : std::optional<Stored>(Stored{}));
                           }));
        } else {
            asio::co_spawn(executor, std::move(body),
                           asio::bind_cancellation_slot(slot, [state](std::exception_ptr e, T v) {
                               if (e) {
                                   state->finish(std::move(e), std::nullopt);
                               } else {
                                   state->finish(nullptr, std::move(v));
                               }
                           }));
        }
        return task;
    }

    explicit operator bool() const { return state_ != nullptr; }

    // The task's identity, unique for the life of the program (0 for an empty Task).
    std::uint64_t id() const { return state_ ? state_->id : 0; }

    bool done() const { return state_ && state_->done; }

    // Asks the task to stop: its pending and next asynchronous operations end with the
    // cancellation error. Does nothing once it has ended.
    void cancel() {
        if (!state_ || state_->done) {
            return;
        }
        auto state = state_;
        asio::dispatch(state->executor, [state] {
            if (!state->done) {
                state->signal.emit(asio::cancellation_type::terminal);
            }
        });
    }

    // Waits for the task to end; returns its value or rethrows its error. Cancelling the
    // joining coroutine stops the wait (not the task) with the cancellation error.
    Awaitable<T> join() {
        auto state = state_;
        if (!state) {
            throw std::logic_error("join on an empty task");
        }
        if (!state->done) {
            auto timer = std::make_shared<asio::steady_timer>(
                co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
            state->joiners.push_back(timer);
            boost::system::error_code ignored;
            co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
            if (!state->done) {
                std::erase(state->joiners, timer);
                throw cancellationError();
            }
        }
        if (state->error) {
            std::rethrow_exception(state->error);
        }
        if constexpr (!std::is_void_v<T>) {
            co_return *state->value;
        }
    }

private:
    std::shared_ptr<State> state_;
};

} // namespace quorvane
