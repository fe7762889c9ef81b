#pragma once

#include "DeckModel/DeckHaptics.h"
#include "DeckModel/DeckLayout.h"

#include <functional>
#include <optional>
#include <string>

namespace quorvane {

// What the windows and the menu ask of the core. The program wires each to a call posted onto
// the core's loop; a result comes back through its callback on the windows' thread.
struct BridgeActions {
    using Done = std::function<void(bool saved)>;

    std::function<void(std::optional<std::string> tool)> choose;
    std::function<void(std::string phone)> forgetPhone;
    std::function<void()> retryPairingSave;
    std::function<void()> startPairing;
    std::function<void()> stopPairing;
    std::function<void(std::string agent, bool on)> setHooks;
    std::function<void(DeckLayout layout, Done done)> setDeckLayout;
    std::function<void(DeckHaptics haptics, Done done)> setDeckHaptics;
    std::function<void(bool shows, Done done)> setShowsElsewhere;
    std::function<void(std::optional<DeckLayout> layout)> previewLayout;
    std::function<void(std::function<void(std::string text)> done)> diagnostics;
    std::function<void()> quit;
};

} // namespace quorvane
