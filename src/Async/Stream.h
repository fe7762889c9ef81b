#pragma once

#include "Async/Task.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

// An unbounded asynchronous stream of values. Its producer, a coroutine given a Sink, starts
// when the stream is made and is cancelled when the stream (its one consumer) is dropped.
// The stream ends when the producer returns; a producer that fails passes its error to the
// consumer once, then the stream ends.
template <class T> class Stream {
    struct State {
        explicit State(Executor e)
            : executor(e), wakeup(e, asio::steady_timer::time_point::max()) {}
        Executor executor;
        asio::steady_timer wakeup;
        std::deque<T> items;
        bool finished = false;
        std::exception_ptr error;

        void notify() { wakeup.cancel(); }
    };

public:
    // The producer's end: push values, in order. It may be used from any thread; values are
    // handed to the stream's executor.
    class Sink {
    public:
        void push(T value) const {
            auto state = state_;
            asio::dispatch(state->executor, [state, value = std::move(value)]() mutable {
                if (!state->finished) {
                    state->items.push_back(std::move(value));
                    state->notify();
                }
            });
        }
        // Pushes a value in place of every value not read yet: a slow reader sees only the
        // newest.
        void replace(T value) const {
            auto state = state_;
            asio::dispatch(state->executor, [state, value = std::move(value)]() mutable {
                if (!state->finished) {
                    state->items.clear();
                    state->items.push_back(std::move(value));
                    state->notify();
                }
            });
        }

    private:
        friend class Stream;
        explicit Sink(std::shared_ptr<State> state) : state_(std::move(state)) {}
        std::shared_ptr<State> state_;
    };

    using Producer = std::function<Awaitable<void>(Sink)>;

    Stream(Executor executor, Producer producer) : state_(std::make_shared<State>(executor)) {
        auto state = state_;
        producer_ = Task<void>::spawn(executor, run(state, std::move(producer)));
    }

    // A stream that yields the given values, then ends.
    static Stream of(Executor executor, std::vector<T> values) {
        return Stream(executor, [values = std::move(values)](Sink sink) -> Awaitable<void> {
            for (const auto& value : values) {
                sink.push(value);
            }
            co_return;
        });
    }

    Stream(Stream&&) noexcept = default;
    Stream& operator=(Stream&& other) noexcept {
        if (this != &other) {
            producer_.cancel();
            state_ = std::move(other.state_);
            producer_ = std::move(other.producer_);
        }
        return *this;
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    ~Stream() { producer_.cancel(); }

    // The next value, or none once the stream has ended. A cancelled consumer gets the
    // cancellation error; the stream stays usable.
    Awaitable<std::optional<T>> next() {
        auto state = state_;
        for (;;) {
            if (!state->items.empty()) {
                T value = std::move(state->items.front());
                state->items.pop_front();
                co_return value;
            }
            if (state->finished) {
                if (state->error) {
                    auto error = std::exchange(state->error, nullptr);
                    std::rethrow_exception(error);
                }
                co_return std::nullopt;
            }
            state->wakeup.expires_at(asio::steady_timer::time_point::max());
            boost::system::error_code ignored;
            co_await state->wakeup.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
            co_await throwIfCancelled();
        }
    }

private:
    static Awaitable<void> run(std::shared_ptr<State> state, Producer producer) {
        // The sink is named: g++ 12 destroys a temporary passed to a coroutine twice.
        Sink sink(state);
        try {
            co_await producer(sink);
        } catch (...) {
            if (!isCancellation(std::current_exception())) {
                state->error = std::current_exception();
            }
        }
        state->finished = true;
        state->notify();
    }

    std::shared_ptr<State> state_;
    Task<void> producer_;
};

} // namespace quorvane
