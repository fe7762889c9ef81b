/*
 * Runs coroutines on an event loop to pin down how tasks, streams and blocking calls hand on
 * values, errors and cancellation. Most tests give one coroutine to runLoop, which hands back what
 * it co_returns, and check either inside the coroutine or on that result. A task is spawned first
 * and joined later; a stream's producer pushes into its sink while the consumer awaits next until
 * it comes back empty. The last test drives an io_context by hand, because it has to destroy it
 * midway.
 */
#include "Async/Blocking.h"
#include "Async/Sleep.h"
#include "Async/Stream.h"
#include "Async/Task.h"
#include "Support/RunLoop.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace quorvane;
using namespace std::chrono_literals;
using quorvane::testing::runLoop;

TEST(Task, JoinGivesValueOrErrorAndIdsDiffer) {
    auto result = runLoop([]() -> Awaitable<int> {
        auto ex = co_await asio::this_coro::executor;
        // The lambda is invoked on the spot and its closure is gone after this statement, while
        // the coroutine runs on. It must capture nothing, because a coroutine reaches captures
        // through the closure.
        auto a = Task<int>::spawn(ex, []() -> Awaitable<int> {
            co_await sleep(1ms);
            co_return 7;
        }());
        auto b = Task<void>::spawn(ex, []() -> Awaitable<void> {
            co_await sleep(1ms);
            throw std::runtime_error("boom");
        }());
        EXPECT_NE(a.id(), b.id());
        int value = co_await a.join();
        try {
            co_await b.join();
            ADD_FAILURE() << "join did not rethrow";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "boom");
        }
        EXPECT_TRUE(a.done());
        // Joining a finished task again yields the same value, so the sum is 7 + 7 = 14.
        co_return value + co_await a.join();
    }());
    EXPECT_EQ(result, 14);
}

TEST(Task, CancelEndsAPendingSleepWithTheCancellationError) {
    runLoop([]() -> Awaitable<void> {
        auto ex = co_await asio::this_coro::executor;
        auto start = std::chrono::steady_clock::now();
        auto task = Task<void>::spawn(ex, sleep(60s));
        // Gives the loop time to start the task, so that cancel meets a timer that is already
        // waiting.
        co_await sleep(5ms);
        task.cancel();
        try {
            co_await task.join();
            ADD_FAILURE() << "a cancelled sleep ended normally";
        } catch (const std::exception& e) {
            EXPECT_TRUE(isCancellation(e));
        }
        // The bound lies far above the 5 ms waited and far below the 60 s asked for, so only a
        // cancelled sleep can meet it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    }());
}

TEST(Task, SleepUnlessCancelledTellsACancelledSleepFromAFinishedOne) {
    runLoop([]() -> Awaitable<void> {
        auto ex = co_await asio::this_coro::executor;
        EXPECT_TRUE(co_await sleepUnlessCancelled(1ms));
        auto cancelled = Task<bool>::spawn(ex, sleepUnlessCancelled(60s));
        co_await sleep(5ms);
        cancelled.cancel();
        // Here cancellation is a result and not an error: the task ends with false, and join
        // returns it without throwing.
        EXPECT_FALSE(co_await cancelled.join());
    }());
}

TEST(Task, RethrowIfCancellationPassesOnlyTheCancellationError) {
    // The parameter keeps its own type, so the throw raises exactly what was passed in. The result
    // is "handled" only if rethrowIfCancellation returns; otherwise the exception leaves the
    // lambda.
    auto handled = [](auto thrown) {
        try {
            throw thrown;
        } catch (const std::exception& error) {
            rethrowIfCancellation(error);
            return std::string("handled");
        }
    };
    EXPECT_EQ(handled(std::runtime_error("boom")), "handled");
    EXPECT_THROW(handled(cancellationError()), boost::system::system_error);
}

TEST(Stream, DeliversInOrderThenEnds) {
    auto got = runLoop([]() -> Awaitable<std::vector<int>> {
        auto ex = co_await asio::this_coro::executor;
        Stream<int> stream(ex, [](Stream<int>::Sink sink) -> Awaitable<void> {
            for (int i = 0; i < 5; ++i) {
                sink.push(i);
                // Sleeping only after even numbers puts 1 and 2, then 3 and 4, back to back with
                // no wait between them, so the stream has to queue values.
                if (i % 2 == 0) {
                    co_await sleep(1ms);
                }
            }
        });
        std::vector<int> out;
        // The loop tests whether a value is present, not what it is, so the leading 0 doesn't end
        // it.
        while (auto v = co_await stream.next()) {
            out.push_back(*v);
        }
        // The end lasts: a further next comes back empty again and doesn't wait.
        EXPECT_FALSE(co_await stream.next());
        co_return out;
    }());
    EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(Stream, ProducerStartsAtOnceAndIsCancelledWhenDropped) {
    asio::io_context io;
    bool started = false;
    bool cancelled = false;
    runLoop(io, [&]() -> Awaitable<void> {
        auto ex = co_await asio::this_coro::executor;
        {
            // The enclosing block sets the stream's lifetime; leaving it drops the stream, which
            // cancels the producer.
            Stream<int> stream(ex, [&](Stream<int>::Sink sink) -> Awaitable<void> {
                started = true;
                try {
                    for (;;) {
                        sink.push(1);
                        co_await sleep(1ms);
                    }
                } catch (...) {
                    cancelled = isCancellation(std::current_exception());
                    throw;
                }
            });
            // Nothing has called next yet, so a started producer shows that it doesn't wait for a
            // consumer.
            co_await sleep(5ms);
            EXPECT_TRUE(started);
            EXPECT_TRUE(co_await stream.next());
        }
        // Keeps the loop running so that the producer can resume with the cancellation and set the
        // flag before it is checked.
        co_await sleep(5ms);
    }());
    EXPECT_TRUE(cancelled);
}

TEST(Stream, ProducerErrorReachesTheConsumerOnce) {
    runLoop([]() -> Awaitable<void> {
        auto ex = co_await asio::this_coro::executor;
        Stream<int> stream(ex, [](Stream<int>::Sink sink) -> Awaitable<void> {
            sink.push(1);
            co_await sleep(1ms);
            throw std::runtime_error("gone");
        });
        // What was pushed before the error comes first, then the error, and after that the stream
        // is simply at its end.
        EXPECT_EQ(co_await stream.next(), 1);
        EXPECT_THROW(co_await stream.next(), std::runtime_error);
        EXPECT_FALSE(co_await stream.next());
    }());
}

TEST(Stream, PushFromAnotherThreadArrives) {
    auto got = runLoop([]() -> Awaitable<int> {
        auto ex = co_await asio::this_coro::executor;
        Stream<int> stream(ex, [](Stream<int>::Sink sink) -> Awaitable<void> {
            // The sink is captured by copy, so the worker thread pushes through a handle of its
            // own.
            auto push = [sink] { sink.push(42); };
            co_await runBlocking(std::move(push));
            co_await sleep(1ms);
        });
        co_return *co_await stream.next();
    }());
    EXPECT_EQ(got, 42);
}

TEST(RunBlocking, ResumesOnTheCallersThreadWithValueOrError) {
    runLoop([]() -> Awaitable<void> {
        auto caller = std::this_thread::get_id();
        auto worker = co_await runBlocking([] { return std::this_thread::get_id(); });
        EXPECT_NE(worker, caller);
        EXPECT_EQ(std::this_thread::get_id(), caller);
        // The explicit int matters because the lambda only throws; its return type would otherwise
        // be deduced as void.
        EXPECT_THROW(co_await runBlocking([]() -> int { throw std::runtime_error("x"); }),
                     std::runtime_error);
    }());
}

namespace {

// The flag is written from the worker thread through a reference, so it must outlive that thread.
Awaitable<void> sleepOffTheLoop(std::atomic<bool>& finished) {
    auto work = [&finished] {
        std::this_thread::sleep_for(200ms);
        finished = true;
    };
    co_await runBlocking(std::move(work));
}

} // namespace

// The app's loop can end while a blocking call runs (a signal during start-up): the thread must
// not hand its result to a context that is gone.
TEST(RunBlocking, ALoopDestroyedWhileItsThreadRunsWaitsForIt) {
    std::atomic<bool> finished{false};
    auto io = std::make_unique<asio::io_context>();
    asio::co_spawn(*io, sleepOffTheLoop(finished), asio::detached);
    // Long enough to start the blocking call and far shorter than its 200 ms. If the work had
    // already finished here, the final check would prove nothing.
    io->run_for(20ms);
    ASSERT_FALSE(finished);
    io->stop();
    // Destroying the context has to block until the worker is done, so the flag can be read
    // straight afterwards.
    io.reset();
    EXPECT_TRUE(finished);
}
