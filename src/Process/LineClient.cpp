/*
 * Carries a request line from a coroutine to a blocking socket and brings the reply back.
 * roundtrip posts an item to the serial queue; on the queue's thread the item runs Core::exchange,
 * which opens or reuses the connection, and then posts the result to the caller's executor, where
 * the coroutine resumes. Items hold Core through a shared pointer, so they can outlive the client.
 * Cancelling a request or destroying the client only sets an atomic flag, which exchange reads
 * before its first attempt and between attempts.
 */
#include "Process/LineClient.h"

#include "Process/LineSocket.h"
#include "Process/SerialQueue.h"
#include "Process/SocketError.h"

#include <atomic>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <exception>

namespace quorvane {

// The state that the queue's work items share with the client; `socket` is touched on the
// queue only.
struct LineClient::Core {
    std::string path;
    int timeoutSeconds;
    std::unique_ptr<LineSocket> socket;
    std::atomic<bool> closed = false;

    // One exchange, on the queue. Throws SocketError or the cancellation error.
    std::string exchange(const std::string& request, Effect effect,
                         const std::atomic<bool>& cancelled) {
        if (cancelled || closed) {
            throw cancellationError();
        }
        // Runs at most twice: a failure on a kept connection resets socket, so the second pass has
        // reused false and a SocketError there is final.
        for (;;) {
            bool reused = socket != nullptr;
            if (!reused) {
                socket = std::make_unique<LineSocket>(path, timeoutSeconds);
            }
            bool retry = false;
            try {
                socket->writeLine(request);
            } catch (const SocketError&) {
                socket.reset();
                if (!reused) {
                    throw;
                }
                retry = true;
            }
            if (!retry) {
                try {
                    std::optional<std::string> line = socket->readLine();
                    // A closed peer becomes a SocketError inside the try, so the catch below
                    // treats it like a failed read.
                    if (!line) {
                        throw SocketError("the app closed the connection");
                    }
                    return std::move(*line);
                } catch (const SocketError&) {
                    // Dropped even when the error is final: after a timeout, a late reply on this
                    // connection would be taken for the answer to the next request.
                    socket.reset();
                    if (!reused || effect != Effect::readOnly) {
                        throw;
                    }
                }
            }
            // A retry runs on a fresh connection, so its failures are final.
            if (cancelled || closed) {
                throw cancellationError();
            }
        }
    }
};

LineClient::LineClient(std::string path, int timeoutSeconds)
    : core_(std::make_shared<Core>()),
      queue_(std::make_unique<SerialQueue>("quorvane.line-client")) {
    core_->path = std::move(path);
    core_->timeoutSeconds = timeoutSeconds;
}

LineClient::~LineClient() {
    // Items still queued fail with the cancellation error; the queue's thread ends by itself.
    core_->closed = true;
}

const std::string& LineClient::path() const {
    return core_->path;
}

Awaitable<std::string> LineClient::roundtrip(std::string request, Effect effect) {
    auto state = co_await asio::this_coro::cancellation_state;
    // A cancellation that came before the slot is assigned below would not reach it, so it is
    // checked here.
    if (state.cancelled() != asio::cancellation_type::none) {
        throw cancellationError();
    }
    auto executor = co_await asio::this_coro::executor;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto initiate = [core = core_, queue = queue_.get(), executor, cancelled,
                     request = std::move(request), effect](auto handler) mutable {
        // Fetched before the handler is moved into Pending.
        auto slot = asio::get_associated_cancellation_slot(handler);
        if (slot.is_connected()) {
            // The flag does not interrupt a blocked send or receive; the caller resumes only once
            // the queue's item has ended.
            slot.assign([cancelled](asio::cancellation_type) { *cancelled = true; });
        }
        // The queue takes copyable items: the handler and the work guard are shared.
        using Handler = decltype(handler);
        struct Pending {
            Handler handler;
            // Counts as outstanding work on the caller's executor while the request is still on
            // the queue's thread.
            asio::executor_work_guard<Executor> guard;
        };
        auto pending =
            std::make_shared<Pending>(Pending{std::move(handler), asio::make_work_guard(executor)});
        queue->post([core, cancelled, request = std::move(request), effect, pending] {
            std::exception_ptr error;
            std::string reply;
            try {
                reply = core->exchange(request, effect, *cancelled);
            } catch (...) {
                error = std::current_exception();
            }
            auto target = pending->guard.get_executor();
            asio::post(target, [pending, cancelled, error, reply = std::move(reply)]() mutable {
                // The operation is over, so a later cancellation must not reach this slot's
                // callback.
                asio::get_associated_cancellation_slot(pending->handler).clear();
                auto handler = std::move(pending->handler);
                pending->guard.reset();
                if (*cancelled) {
                    // Cancelled while the work ran: the reply is dropped.
                    handler(std::make_exception_ptr(cancellationError()), std::string());
                } else {
                    // A null error makes the co_await give the reply; a set one is rethrown there.
                    handler(error, std::move(reply));
                }
            });
        });
    };
    co_return co_await asio::async_initiate<decltype(asio::use_awaitable),
                                            void(std::exception_ptr, std::string)>(
        std::move(initiate), asio::use_awaitable);
}

} // namespace quorvane
