#pragma once

#include <optional>
#include <string>

namespace quorvane {

// What the phone listener is doing, as the menu shows it.
struct ListenerState {
    enum class Kind { retrying, starting, ready, waiting };

    Kind kind = Kind::starting;
    // For retrying: whole seconds until the next attempt, and whether the port was taken.
    long seconds = 0;
    bool portInUse = false;

    static ListenerState retrying(long seconds, bool portInUse) {
        return {Kind::retrying, seconds, portInUse};
    }
    static ListenerState starting() { return {}; }
    static ListenerState ready() { return {Kind::ready}; }
    static ListenerState waiting() { return {Kind::waiting}; }

    // The menu's text; none when ready.
    std::optional<std::string> message() const;

    bool operator==(const ListenerState&) const = default;
};

} // namespace quorvane
