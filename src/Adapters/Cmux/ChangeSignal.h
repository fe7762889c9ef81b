#pragma once

#include "Async/Asio.h"

namespace quorvane {

// Wakes the readings loop. Fires fold into the wake-up they follow until the loop clears
// `pending`, so a burst of events makes one refresh, and a fire while a refresh runs makes
// exactly one more. Used on one executor.
class ChangeSignal {
public:
    explicit ChangeSignal(Executor executor);

    // Asks for a refresh.
    void fire();

    // Waits for the next wake-up (at once when one is waiting). Throws the cancellation error.
    Awaitable<void> wakeup();

    // Lets the next fire make a new wake-up.
    void clearPending() { pending_ = false; }

private:
    asio::steady_timer timer_;
    bool pending_ = false;
    bool woken_ = false;
};

} // namespace quorvane
