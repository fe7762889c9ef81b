#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace quorvane {

// A paired phone as the menus list it.
struct PairedPhone {
    std::string id;
    std::string name;
    std::optional<std::chrono::system_clock::time_point> paired;
    bool connected = false; // a logged-in session of this phone is open

    bool operator==(const PairedPhone&) const = default;
};

} // namespace quorvane
