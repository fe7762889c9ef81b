/*
 * Recognises cancellation by one error code, `operation_aborted` in a `system_error`, for
 * exceptions being handled and stored ones alike.
 */
#include "Async/Asio.h"

namespace quorvane {

bool isCancellation(const std::exception& error) {
    auto* system = dynamic_cast<const boost::system::system_error*>(&error);
    return system != nullptr && system->code() == asio::error::operation_aborted;
}

void rethrowIfCancellation(const std::exception& error) {
    if (isCancellation(error)) {
        // A bare `throw` passes on the exception being handled with its full type, so this must
        // run inside a catch block.
        throw;
    }
}

bool isCancellation(const std::exception_ptr& error) {
    if (!error) {
        return false;
    }
    try {
        // A stored exception can be inspected only by rethrowing it.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return isCancellation(e);
    } catch (...) {
        return false;
    }
}

Awaitable<void> throwIfCancelled() {
    auto state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() != asio::cancellation_type::none) {
        throw cancellationError();
    }
}

} // namespace quorvane
