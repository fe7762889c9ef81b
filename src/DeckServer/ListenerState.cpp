/*
 * Turns the listener's state into the menu's text; only retrying reads `seconds` and `portInUse`,
 * so retrying(4, true) gives "The phone port is busy. Retrying in 4s."
 */
#include "DeckServer/ListenerState.h"

namespace quorvane {

std::optional<std::string> ListenerState::message() const {
    switch (kind) {
    case Kind::starting:
        return "Starting the phone connection\u2026";
    case Kind::ready:
        return std::nullopt;
    case Kind::waiting:
        return "Waiting for the local network\u2026";
    case Kind::retrying:
        return std::string(portInUse ? "The phone port is busy."
                                     : "Can\u2019t listen for phones.") +
               " Retrying in " + std::to_string(seconds) + "s.";
    }
    // Reached only if `kind` holds none of the enumerators.
    return std::nullopt;
}

} // namespace quorvane
