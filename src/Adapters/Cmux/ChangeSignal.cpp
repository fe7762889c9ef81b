/*
 * Makes an awaitable flag from a timer set never to expire: fire() sets woken_ and cancels the
 * wait, and wakeup() tests the flag first, so a fire with nobody waiting is kept.
 */
#include "Adapters/Cmux/ChangeSignal.h"

namespace quorvane {

ChangeSignal::ChangeSignal(Executor executor)
    : timer_(std::move(executor), asio::steady_timer::time_point::max()) {}

void ChangeSignal::fire() {
    if (std::exchange(pending_, true)) {
        return;
    }
    woken_ = true;
    timer_.cancel();
}

Awaitable<void> ChangeSignal::wakeup() {
    while (!woken_) {
        timer_.expires_at(asio::steady_timer::time_point::max());
        boost::system::error_code ignored;
        co_await timer_.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
        co_await throwIfCancelled();
    }
    woken_ = false;
}

} // namespace quorvane
