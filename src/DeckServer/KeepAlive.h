#pragma once

#include <chrono>

namespace quorvane {

// How soon a phone that vanished (its Wi-Fi dropped) is noticed, so that its held keys are
// cancelled: by keep-alive probes while the link is idle, and by the user timeout while sent
// data goes unacknowledged (keep-alive probes are not sent then). The defaults notice it within
// about half a minute.
struct KeepAlive {
    // Idle time before the first probe, and between probes (whole seconds).
    std::chrono::seconds idle{10};
    std::chrono::seconds interval{5};
    // Unanswered probes before the connection is dropped.
    int probes = 3;
    // How long sent data may go unacknowledged.
    std::chrono::milliseconds unacknowledged{25000};
};

} // namespace quorvane
