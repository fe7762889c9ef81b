/*
 * Bridges a blocking socket to a coroutine stream of event frames. cmuxEventStream prepares the
 * subscription request, and runReader starts a detached thread that connects, sends it and pushes
 * decoded frames into the sink. The awaiting coroutine resumes on its executor once that thread's
 * reading has ended. A shared, locked Subscription lets a cancellation reach the thread while it
 * is blocked in a read.
 */
#include "Adapters/Cmux/EventFrame.h"

#include "Adapters/Cmux/CmuxError.h"
#include "Process/LineSocket.h"
#include "Process/SocketError.h"

#include "Json/JsonReading.h"
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

namespace quorvane {

namespace {

// The socket of one subscription, shared by its reader thread and whoever stops it.
struct Subscription {
    // Guards the pointer and the flag, not the reads and writes on the socket: holding it during a
    // blocked read would keep stop() waiting.
    std::mutex lock;
    std::unique_ptr<LineSocket> socket;
    // Remembers a stop that came before the socket was stored, when there was nothing to shut down
    // yet.
    bool stopped = false;

    void stop() {
        std::lock_guard guard(lock);
        stopped = true;
        if (socket) {
            // Shut down but not destroyed, because the reader thread may still be inside a call on
            // this object.
            socket->shutdown();
        }
    }
};

// The reader thread's work: connect, subscribe, hand over each event frame. Returns at the
// end of the stream; throws CmuxError.
void readEvents(Subscription& subscription, const std::string& path, int timeoutSeconds,
                const std::string& request, const Stream<EventFrame>::Sink& sink) {
    try {
        // Created outside the lock, so that a slow connection attempt does not hold up stop().
        auto socket = std::make_unique<LineSocket>(path, timeoutSeconds);
        // Stays valid for the whole read loop, since the owning pointer is reset only after
        // readEvents has returned.
        LineSocket* connected = socket.get();
        {
            std::lock_guard guard(subscription.lock);
            // Checked under the same lock that stores the socket: a stop either is seen here or
            // finds the socket to shut down.
            if (subscription.stopped) {
                return;
            }
            subscription.socket = std::move(socket);
        }
        connected->writeLine(request);
        while (auto line = connected->readLine()) {
            EventFrame frame = EventFrame::decode(*line);
            // Only an explicit false is a refusal. A frame without "ok" compares unequal to false
            // and goes on.
            if (frame.ok == false) {
                throw CmuxError("events.stream: " +
                                (frame.error ? frame.error->description() : "failed"));
            }
            // Lines of another type or of none, such as a plain "ok" reply, are passed over
            // without ending the stream.
            if (frame.type == "event") {
                sink.push(std::move(frame));
            }
        }
    } catch (const CmuxError&) {
        // Rethrown as it is, so that the refusal above does not get the prefix that the last
        // handler adds.
        throw;
    } catch (const SocketError& error) {
        throw CmuxError("cmux event stream: " + error.description(), error.nobodyListens());
    } catch (const std::exception& error) {
        throw CmuxError(std::string("cmux event stream: ") + error.what());
    }
}

// Runs the reader thread and resumes when it has ended. Cancelling the awaiting coroutine
// shuts the socket down, so that a blocked read returns.
Awaitable<void> runReader(std::string path, int timeoutSeconds, std::string request,
                          Stream<EventFrame>::Sink sink) {
    auto executor = co_await asio::this_coro::executor;
    // Shared by the reader thread and the cancellation handler, either of which may be the last to
    // need it.
    auto subscription = std::make_shared<Subscription>();
    auto initiate = [executor, subscription, path = std::move(path), timeoutSeconds,
                     request = std::move(request), sink](auto handler) mutable {
        auto slot = asio::get_associated_cancellation_slot(handler);
        auto cancelled = std::make_shared<std::atomic<bool>>(false);
        if (slot.is_connected()) {
            // The flag is set before the shutdown, so by the time the blocked read fails because
            // of it, the completion below already sees a cancellation.
            slot.assign([subscription, cancelled](asio::cancellation_type) {
                *cancelled = true;
                subscription->stop();
            });
        }
        // Keeps the executor's context from running out of work while the only thing outstanding
        // is a thread that it does not know about.
        auto guard = asio::make_work_guard(executor);
        std::thread([subscription, cancelled, path = std::move(path), timeoutSeconds,
                     request = std::move(request), sink, handler = std::move(handler),
                     guard = std::move(guard)]() mutable {
            std::exception_ptr error;
            try {
                readEvents(*subscription, path, timeoutSeconds, request, sink);
            } catch (...) {
                // An exception leaving a thread's function would terminate the process, so it is
                // carried to the coroutine as a pointer.
                error = std::current_exception();
            }
            {
                // Destroyed under the lock, so stop() sees either a live socket or none.
                std::lock_guard lock(subscription->lock);
                subscription->socket.reset();
            }
            // Taken out first, because the guard is moved into the posted function.
            auto target = guard.get_executor();
            // The coroutine has to resume on its own executor and not on the reader thread.
            asio::post(target, [handler = std::move(handler), cancelled, error,
                                guard = std::move(guard)]() mutable {
                // Detaches the cancellation handler before the coroutine goes on, so that a later
                // cancellation no longer reaches this finished subscription.
                asio::get_associated_cancellation_slot(handler).clear();
                guard.reset();
                // Cancellation wins over whatever error the shutdown caused in the read. A null
                // pointer resumes the coroutine normally, which is the plain end of the stream.
                handler(*cancelled ? std::make_exception_ptr(cancellationError()) : error);
            });
        }).detach();
    };
    co_await asio::async_initiate<decltype(asio::use_awaitable), void(std::exception_ptr)>(
        std::move(initiate), asio::use_awaitable);
}

} // namespace

EventFrame EventFrame::decode(std::string_view line) {
    nlohmann::json json = decoding::parse(line);
    decoding::expectObject(json, "The event");
    EventFrame frame;
    frame.type = decoding::optionalString(json, "type");
    frame.name = decoding::optionalString(json, "name");
    frame.ok = decoding::optionalFlag(json, "ok");
    const auto* error = decoding::member(json, "error");
    if (error != nullptr && !error->is_null()) {
        frame.error = CmuxClient::RPCError::decode(*error);
    }
    frame.workspaceID = decoding::optionalString(json, "workspace_id");
    frame.surfaceID = decoding::optionalString(json, "surface_id");
    // Payloads of other events may have any shape; decoding them here could throw and end the
    // whole stream.
    if (frame.name == "program_status.changed") {
        const auto* payload = decoding::member(json, "payload");
        if (payload != nullptr && !payload->is_null()) {
            frame.payload = ProgramStatusPayload::decode(*payload);
        }
    }
    return frame;
}

std::vector<std::string> cmuxEventCategories() {
    return {"window", "workspace", "sidebar", "terminal", "notification"};
}

Stream<EventFrame> cmuxEventStream(Executor executor, std::string socketPath,
                                   std::vector<std::string> categories,
                                   std::optional<std::int64_t> afterSeq, int timeoutSeconds) {
    nlohmann::json params = {{"categories", categories}};
    // Zero is a value like any other and is sent; only an empty optional leaves the member out.
    if (afterSeq) {
        params["after_seq"] = *afterSeq;
    }
    // A fixed id is enough, because this connection carries a single request and does not use the
    // client's counter.
    std::string request = CmuxClient::encodeRequest("events", "events.stream", params);
    return Stream<EventFrame>(
        executor,
        [path = std::move(socketPath), timeoutSeconds,
         request = std::move(request)](Stream<EventFrame>::Sink sink) -> Awaitable<void> {
            co_await runReader(path, timeoutSeconds, request, sink);
        });
}

} // namespace quorvane
