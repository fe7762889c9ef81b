#pragma once

#include <string>

namespace quorvane {

// What the pairing window shows.
struct PairingState {
    enum class Kind {
        waiting,    // a pairing link is shown; `text` is its URL
        paired,     // a phone has just paired; `text` is its name
        idle,       // no pairing in progress
        connecting, // pairing was asked for but the listener is not ready
        noNetwork,  // no address could be found for the link
    };

    Kind kind = Kind::idle;
    std::string text;

    static PairingState waiting(std::string url) { return {Kind::waiting, std::move(url)}; }
    static PairingState paired(std::string name) { return {Kind::paired, std::move(name)}; }
    static PairingState idle() { return {}; }
    static PairingState connecting() { return {Kind::connecting, {}}; }
    static PairingState noNetwork() { return {Kind::noNetwork, {}}; }

    bool operator==(const PairingState&) const = default;
};

} // namespace quorvane
