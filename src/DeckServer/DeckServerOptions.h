#pragma once

#include "DeckServer/KeepAlive.h"
#include "DeckServer/NetworkInterfaces.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// What the phone server takes from its surroundings; tests replace parts of it.
struct DeckServerOptions {
    // A connection that has not logged in by then is closed.
    std::chrono::steady_clock::duration loginDeadline = std::chrono::seconds(10);
    // One second of the listener's retry back-off.
    std::chrono::steady_clock::duration retryUnit = std::chrono::seconds(1);
    // How often the listener checks that a network is there.
    std::chrono::steady_clock::duration networkCheck = std::chrono::seconds(2);
    // How soon a phone that vanished is dropped.
    KeepAlive keepAlive;
    std::function<std::vector<InterfaceAddress>()> interfaces = NetworkInterfaces::list;
    std::function<PrimaryInterfaces()> primaryInterfaces = NetworkInterfaces::primary;
    std::function<std::optional<std::string>()> localHostName = NetworkInterfaces::localHostName;
    std::function<std::chrono::system_clock::time_point()> now = std::chrono::system_clock::now;
    bool advertise = true;
};

} // namespace quorvane
